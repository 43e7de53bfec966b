/*
 * Turns rows of a send-record recordset into list items in two ways. RecordItem builds one item
 * from the recordset's current row, and RecordItemSource builds items on demand from a row index.
 * The source resolves its column positions once, then reads each cell by index whenever the list
 * asks. Both give the state text, icon, a one-based "<n>K" key, the record ID as tag, then time,
 * name, number and content sub-items. LoadProgress drives a progress sink through a long load and
 * closes it in its destructor.
 */
#include "client/records/RecordItems.h"

#include "client/common/SheetExportRun.h"
#include "platform/store/Recordset.h"

namespace tavo {

QString RecordStateText(qint64 state) {
    if (state == 1) return kStateSent;
    if (state == 2) return kStateFailed;
    return {};
}

ListItem RecordItem(const Recordset& rs, int running, QStringView nameField) {
    ListItem item;
    // Null is tested first so a missing state shows empty instead of converting a null value.
    item.text = rs.isNull(u"State") ? QString() : RecordStateText(rs.integer(u"State"));
    item.icon = kRecordIcon;
    // running is the caller's one-based count: the third row gets "3K", the same spelling
    // RecordItemSource::key makes from row + 1.
    item.key = QString::number(running) + QLatin1Char('K');
    item.tag = rs.text(u"ID");
    const QDateTime sent = rs.dateTime(u"SendDate");
    // An invalid or null send date leaves the time column empty rather than formatting an invalid
    // value.
    item.subItems = {{QString(), sent.isValid() ? sent.toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString()},
                     {QString(), rs.text(nameField)},
                     {QString(), rs.text(u"RevCode")},
                     {QString(), rs.text(u"Content")}};
    return item;
}

// nameField lets the caller choose which column fills the name sub-item; the query passes
// "UserNames".
RecordItemSource::RecordItemSource(RecordsetPtr rows, QStringView nameField)
    : m_rows(std::move(rows)),
      m_id(m_rows->fieldIndex(u"ID")),
      m_state(m_rows->fieldIndex(u"State")),
      m_date(m_rows->fieldIndex(u"SendDate")),
      m_name(m_rows->fieldIndex(nameField)),
      m_number(m_rows->fieldIndex(u"RevCode")),
      m_content(m_rows->fieldIndex(u"Content")) {}

int RecordItemSource::count() const {
    return int(m_rows->recordCount());
}

QString RecordItemSource::timeText(int row) const {
    // From the stored parts: a list of a million rows is exported through here, and a
    // QDateTime per row would look its time zone up each time.
    QDate date;
    QTime time;
    // When dateTimePartsAt finds no usable date it returns false, and the time column stays empty.
    return m_rows->dateTimePartsAt(row, m_date, &date, &time) ? ExportTimeText(date, time, false) : QString();
}

// logical is the column: 0 state, 1 time, 2 name, 3 number, 4 content; any other column is empty.
QString RecordItemSource::text(int row, int logical) const {
    switch (logical) {
        case 0:
            return m_rows->isNullAt(row, m_state) ? QString()
                                                  : RecordStateText(m_rows->valueAt(row, m_state).toLongLong());
        case 1:
            return timeText(row);
        case 2:
            return m_rows->textAt(row, m_name);
        case 3:
            return m_rows->textAt(row, m_number);
        case 4:
            return m_rows->textAt(row, m_content);
        default:
            return {};
    }
}

QString RecordItemSource::key(int row) const {
    return QString::number(row + 1) + QLatin1Char('K');
}

QString RecordItemSource::tag(int row) const {
    return m_rows->textAt(row, m_id);
}

// "12K" gives 12, is in range when count is at least 12, and respells as "12K", so row 11; "+5K"
// parses but respells as "5K" and is refused.
int RecordItemSource::rowOfKey(const QString& key) const {
    if (!key.endsWith(QLatin1Char('K'))) return -1;
    bool ok = false;
    const int n = QStringView(key).chopped(1).toInt(&ok);
    // Only the canonical spelling names a row ("01K" is no key of this list).
    if (!ok || n < 1 || n > count() || QString::number(n) + QLatin1Char('K') != key) return -1;
    return n - 1;
}

ListItem RecordItemSource::item(int row) const {
    ListItem item;
    item.text = text(row, 0);
    item.icon = kRecordIcon;
    item.key = key(row);
    item.tag = tag(row);
    item.subItems = {
        {QString(), text(row, 1)}, {QString(), text(row, 2)}, {QString(), text(row, 3)}, {QString(), text(row, 4)}};
    return item;
}

LoadProgress::LoadProgress(const Sink& sink, qsizetype rows, int yieldEvery, bool shown, const QString& label)
    : m_sink(sink), m_rows(rows), m_every(yieldEvery), m_active(shown && rows > kListProgressRows) {
    if (!m_active) return;
    if (m_sink.show) m_sink.show(label);
    if (m_sink.setValue) m_sink.setValue(m_value);
}

LoadProgress::~LoadProgress() {
    if (m_active && m_sink.close) m_sink.close();
}

void LoadProgress::step(qsizetype position) {
    if (!m_active) return;
    // Position 1 to m_rows maps onto 20 to 100: with 400 rows, position 100 gives 100*80/400+20 =
    // 40.
    const int value = int(position * 80 / m_rows) + 20;
    if (value <= m_value) return;
    m_value = value;
    if (m_sink.setValue) m_sink.setValue(value);
    // With more than 300 rows each step raises the bar by at most one, so every value is reached;
    // with yieldEvery 10, yield runs nine times, at 20, 30 through 100.
    if (value % m_every == 0 && m_sink.yield) m_sink.yield();
}

}  // namespace tavo
