#include "client/records/RecordItems.h"

#include "platform/store/Recordset.h"

namespace tavo {

QString RecordStateText(qint64 state) {
    if (state == 1) return kStateSent;
    if (state == 2) return kStateFailed;
    return {};
}

ListItem RecordItem(const Recordset& rs, int running, QStringView nameField) {
    ListItem item;
    item.text = rs.isNull(u"State") ? QString() : RecordStateText(rs.integer(u"State"));
    item.icon = kRecordIcon;
    item.key = QString::number(running) + QLatin1Char('K');
    item.tag = rs.text(u"ID");
    const QDateTime sent = rs.dateTime(u"SendDate");
    item.subItems = {{QString(), sent.isValid() ? sent.toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString()},
                     {QString(), rs.text(nameField)},
                     {QString(), rs.text(u"RevCode")},
                     {QString(), rs.text(u"Content")}};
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
    const int value = int(position * 80 / m_rows) + 20;
    if (value <= m_value) return;
    m_value = value;
    if (m_sink.setValue) m_sink.setValue(value);
    if (value % m_every == 0 && m_sink.yield) m_sink.yield();
}

}  // namespace tavo
