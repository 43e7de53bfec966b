/*
 * Counts, then downloads page by page, the replies the service holds for the account in a date
 * range, optionally for one number or one contact name, and shows each with the name its number
 * has in the local address book. InitUser starts a 300 ms single-shot timer that calls loadNames,
 * which fills the number-to-name dictionary from the "CardData" set; a query clicked during that
 * read waits for it. pbQef_Click checks the fields, keeps a copy of them in m_asked, asks for the
 * count and emits downloadRequested. DealRevQef then fetches the pages with that copy. Every SQL
 * text is built by filterSql, and body() seals it before it is sent.
 */
#include "client/records/ReplyPanel.h"

#include "client/common/Ansi.h"
#include "client/common/ErrLog.h"
#include "client/common/ServiceSql.h"
#include "client/common/Session.h"
#include "client/common/TextHelpers.h"
#include "client/common/WorkScope.h"
#include "client/widgets/ListModels.h"
#include "platform/core/Clock.h"
#include "platform/core/Prompter.h"
#include "platform/store/DataSets.h"

#include <QScopeGuard>

#include <algorithm>

namespace tavo {

// Example: a page asked 4 s after the previous one gets 300 rows, after 15 s 50, after 30 s 150,
// after 100 s 100. For the first page the caller passes the seconds since midnight, so at 00:00:02
// it gets 500 and at noon (43200) 100. A negative gap gives 150.
int ReplyPageSize(qint64 d) {
    if (d < 0) return 150;
    if (d <= 2) return 500;
    if (d <= 5) return 300;
    if (d <= 8) return 200;
    if (d <= 11) return 100;
    if (d <= 22) return 50;
    if (d <= 55) return 150;
    return 100;
}

ReplyPanel::ReplyPanel(Deps deps, QObject* parent) : QObject(parent), m_deps(std::move(deps)) {
    // Without an injected sealer, body() uses SealRequest and reads its bytes as Latin-1.
    if (!m_deps.seal) m_deps.seal = [](const QString& t) { return QString::fromLatin1(SealRequest(t)); };
    m_begin = m_deps.clock.today();
    m_end = m_begin.addDays(1);
    // Single-shot, so several InitUser calls within 300 ms end in one loadNames.
    m_delay.setSingleShot(true);
    m_delay.setInterval(300);
    connect(&m_delay, &QTimer::timeout, this, &ReplyPanel::loadNames);
    GridModel& g = m_deps.vfgRev;
    // Row 0 holds the column titles; DealRevQef and vfgRev_DblClick treat rows from 1 as data.
    g.setFixedRows(1);
    g.setCols(4);
    g.setRows(1);
    const QStringList header{QStringLiteral("时间"), QStringLiteral("姓名"), QStringLiteral("手机号码"),
                             QStringLiteral("短信内容")};
    for (int c = 0; c < header.size(); ++c) g.setTextMatrix(0, c, header.at(c));
}

void ReplyPanel::setPhone(const QString& v) {
    // Non-digits are dropped before the cut, so "+86 138 0013 8000" becomes "86138001380".
    m_phone = DigitsOnly(v).left(11);
}

void ReplyPanel::setLabels(const QString& count, const QString& current) {
    m_count = count;
    m_current = current;
    emit labelsChanged();
}

// afterId chooses the tail. nullopt (the count) adds no ordering, 0 (the first page) adds only
// "Order by ID", and a positive ID also adds "ID>?". The name filter is not in the SQL; DealRevQef
// applies it to the rows it receives.
std::optional<QString> ReplyPanel::filterSql(const Filter& f, const QString& head,
                                             std::optional<qint64> afterId) const {
    const QString begin = f.begin.toString(QStringLiteral("yyyy-MM-dd"));
    const QString end = f.end.toString(QStringLiteral("yyyy-MM-dd"));
    const QString filter = QStringLiteral(
        " where rmExNum In (Select SendID from tblSendState where usID=? And Account=?) And rmTime between ? And ?");
    const QString phone = f.phone.isEmpty() ? QString() : QStringLiteral(" And rmCode=?");
    const QString tail = !afterId       ? QString()
                         : *afterId > 0 ? QStringLiteral(" And ID>? Order by ID")
                                        : QStringLiteral(" Order by ID");
    const QString pattern = head + filter + phone + tail;
    const SqlArg us = SqlArg::digits(gUsID), acc = SqlArg::text(gAccount), b = SqlArg::text(begin),
                 e = SqlArg::text(end), p = SqlArg::text(f.phone), id = SqlArg::number(afterId.value_or(0));
    // The number is a text column on the service: exactly 11 digits, quoted.
    if (!f.phone.isEmpty() && (f.phone.size() != 11 || !IsAllDigits(f.phone))) return std::nullopt;
    // Each argument list follows the order of the '?' marks in pattern, so a change to the pattern
    // needs the same change here.
    if (f.phone.isEmpty()) {
        if (afterId && *afterId > 0) return ServiceSql(pattern, {us, acc, b, e, id});
        return ServiceSql(pattern, {us, acc, b, e});
    }
    if (afterId && *afterId > 0) return ServiceSql(pattern, {us, acc, b, e, p, id});
    return ServiceSql(pattern, {us, acc, b, e, p});
}

std::optional<QString> ReplyPanel::countSql(const Filter& f) const {
    return filterSql(f, QStringLiteral("Select Count(ID) as RowNum From tblRM"), std::nullopt);
}

std::optional<QString> ReplyPanel::pageSql(const Filter& f, int top, qint64 afterId) const {
    return filterSql(f, QStringLiteral("Select Top %1 ID,rmCode,rmCt,rmTime From tblRM").arg(top), afterId);
}

std::optional<QString> ReplyPanel::GetCountSql() const {
    return countSql(fields());
}

std::optional<QString> ReplyPanel::GetPageSql(int top, qint64 afterId) const {
    return pageSql(fields(), top, afterId);
}

void ReplyPanel::InitUser() {
    m_delay.start();
}

// Stopping the timer keeps a timeout that is still pending from starting a second read. A call
// made while the names are being read, from an event-loop turn inside readNames, only sets
// m_namesAgain, and the do-while reads again.
void ReplyPanel::loadNames() {
    m_delay.stop();
    if (m_namesLoading) {
        m_namesAgain = true;
        return;
    }
    bool stopped = false;
    {
        m_namesLoading = true;
        // The guard clears the flag when this block ends, so the WorkScope is closed before the
        // waiting query runs and opens its own.
        const auto loaded = qScopeGuard([this] { m_namesLoading = false; });
        WorkScope work(m_deps.window);
        do {
            m_namesAgain = false;
            readNames(work);
        } while (m_namesAgain && !gExiting && !work.stopRequested());
        stopped = work.stopRequested();
    }
    // The query clicked during the read runs now, unless the app is quitting or the user stopped
    // the read.
    if (m_queryAfterNames) {
        m_queryAfterNames = false;
        if (!gExiting && !stopped) pbQef_Click();
    }
}

void ReplyPanel::readNames(WorkScope& work) {
    RecordsetPtr cards = m_deps.store.GetRs(QStringLiteral("CardData"));
    // Cleared first, so a missing set leaves the dictionary empty and every reply is shown without
    // a name.
    m_names.clear();
    if (!cards) return;
    m_names.reserve(cards->recordCount());
    const int phone = cards->fieldIndex(u"CellPhone"), name = cards->fieldIndex(u"Name");
    int k = 0;
    for (cards->moveFirst(); !cards->eof(); cards->moveNext()) {
        m_names.insert(cards->text(phone), cards->text(name));  // a later card with the number wins
        if (gExiting || work.stopRequested()) break;
        // Every 256 cards the loop turns the event loop, or calls yield in tests, and that lets
        // loadNames or pbQef_Click re-enter.
        if (++k % 256 == 0) m_deps.yield ? m_deps.yield() : work.turn();
    }
}

void ReplyPanel::pbQef_Click() {
    if (m_querying || m_downloading) return;
    if (m_namesLoading) {
        m_queryAfterNames = true;
        return;
    }
    setLabels(QString(), QString());
    // m_phone already holds only digits, so only the length is checked. Empty means every number.
    if (!m_phone.isEmpty() && m_phone.size() != 11) {
        m_deps.prompter.warn(kPhoneLengthText);
        emit phoneFocusRequested();
        return;
    }
    m_asked = fields();
    const std::optional<QString> sql = countSql(m_asked);
    // The phone has passed the check above, so a nullopt here comes from ServiceSql rejecting an
    // argument.
    if (!sql) {
        WriteErrorLog(QStringLiteral("KWT-ucRevSM-pbQef_Click:0 invalid account for the query"));
        return;
    }
    // The query button stays disabled until this function returns, whatever the path.
    struct Querying {
        ReplyPanel& p;
        explicit Querying(ReplyPanel& panel) : p(panel) {
            p.m_querying = true;
            emit p.queryEnabledChanged(false);
        }
        ~Querying() {
            p.m_querying = false;
            emit p.queryEnabledChanged(true);
        }
    } querying(*this);
    RecordsetPtr count;
    {
        WorkScope work(m_deps.window);
        count = m_deps.request ? m_deps.request(body(*sql), kCountWaitSecs) : nullptr;
        // A quit or a stop ends the query silently, without a box.
        if (gExiting || work.stopRequested()) return;
    }
    if (count) count->moveFirst();
    if (!count || count->eof() || count->fieldIndex(u"RowNum") < 0) {
        m_deps.prompter.warn(kNetworkBlockedText);
        return;
    }
    m_total = qint32(count->text(u"RowNum").trimmed().toLongLong());
    // With a name filter the count covers every reply in the range, not only that name's, so the
    // labels wait for the download.
    if (m_asked.name.isEmpty()) setLabels(QString::number(m_total), QString());
    // A name filter always downloads, because its matches are not counted. m_downloadDue is true
    // only while the signal is emitted, so DealRevQef runs only when a handler calls it directly.
    // Example: a total of 500 starts the progress at 5.
    if (!m_asked.name.isEmpty() || m_total != 0) {
        m_downloadDue = true;
        emit downloadRequested(m_total, int(m_total * 0.01));
        m_downloadDue = false;
    } else {
        setLabels(m_count, QStringLiteral("0"));
        m_deps.vfgRev.setRows(1);
    }
}

void ReplyPanel::DealRevQef() {
    // One download per query that asked for it.
    if (m_downloading || !m_downloadDue) return;
    m_downloadDue = false;
    m_downloading = true;
    // The progress window closes at the download's end, however it ends.
    const auto finished = qScopeGuard([this] {
        m_downloading = false;
        emit downloadFinished();
    });
    WorkScope work(m_deps.window);
    // Copied, so field edits made during the event-loop turns of the download do not change the
    // pages still to come.
    const Filter asked = m_asked;
    GridModel& grid = m_deps.vfgRev;
    grid.setRows(1);
    qint64 shown = 0, afterId = 0, progress = 0;
    const auto secondsOfDay = [this] { return qint64(m_deps.clock.now().time().msecsSinceStartOfDay() / 1000); };
    qint64 previous = 0;
    for (int page = 1; page <= kMaxPages; ++page) {
        // previous starts at 0, so the first page is sized by the seconds since midnight.
        const int n = ReplyPageSize(secondsOfDay() - previous);
        previous = secondsOfDay();
        const std::optional<QString> sql = pageSql(asked, n, afterId);
        // A bad SQL text or a missing request hook ends in the network box, the same as an answer
        // that never came.
        RecordsetPtr rows = sql && m_deps.request ? m_deps.request(body(*sql), kPageWaitSecs) : nullptr;
        // Quitting ends the download, without a box.
        if (gExiting || work.stopRequested()) break;
        if (!rows) {
            m_deps.prompter.warn(kNetworkBlockedText);
            break;
        }
        const int id = rows->fieldIndex(u"ID"), code = rows->fieldIndex(u"rmCode"), text = rows->fieldIndex(u"rmCt"),
                  time = rows->fieldIndex(u"rmTime");
        // A page takes no more rows than it asked for; the next one asks on from the last taken.
        const qsizetype taken = std::min<qsizetype>(rows->recordCount(), n);
        QVector<QString> cells;
        cells.reserve(taken * 4);
        qsizetype k = 0;
        for (rows->moveFirst(); !rows->eof() && k < taken; rows->moveNext(), ++k) {
            const QString number = rows->text(code);
            const QString name = m_names.value(number);
            // afterId moves on even for rows the name filter drops, so the next page starts after
            // them.
            afterId = rows->integer(id);
            // Exact match. A number missing from the address book has an empty name and never
            // matches a name filter.
            if (!asked.name.isEmpty() && asked.name != name) continue;
            const QDateTime when = rows->dateTime(time);
            cells << (when.isValid() ? when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : rows->text(time)) << name
                  << number << rows->text(text);
            ++shown;
        }
        grid.appendRows(std::move(cells));
        // With a name filter the progress counts the rows scanned against the count of all rows.
        // Without one it counts the rows shown.
        if (!asked.name.isEmpty()) {
            progress += taken;
            setLabels(QString::number(shown), QString::number(shown));
        } else {
            progress = shown;
            setLabels(m_count, QString::number(shown));
        }
        emit progressValue(int(progress));
        // A short page ends the download. Example: n=500 and 120 rows taken.
        if (taken < n) break;
    }
}

void ReplyPanel::pbOutExcel_Click() {
    const GridModel& g = m_deps.vfgRev;
    ExportList(m_deps.prompter, m_deps.exportSheet, m_deps.window, GridExportRows(g));
}

void ReplyPanel::vfgRev_DblClick(int row) {
    const GridModel& g = m_deps.vfgRev;
    // Row 0 is the header, and rows outside the grid are ignored.
    if (row <= 0 || row >= g.rows() || !m_deps.showRecord) return;
    m_deps.showRecord(QStringList{
        QStringLiteral("时    间： ") + g.textMatrix(row, 0), QStringLiteral("姓    名： ") + g.textMatrix(row, 1),
        QStringLiteral("手机号码： ") + g.textMatrix(row, 2), QStringLiteral("短信内容： ") + g.textMatrix(row, 3)}
                          .join(QLatin1Char('\t')));
}

}  // namespace tavo
