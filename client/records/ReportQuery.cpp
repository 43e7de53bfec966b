/*
 * Runs the delivery-report query as a two-step exchange with the service. PBtnQuery_Click checks
 * the chosen window, posts a sealed count request and sets the phase to "SqlC". Each reply comes
 * to xmlDState_RevStateFinish, which reads the total, then posts page requests in phase "SqlQ" and
 * appends each page's rows to the grid. Each page request carries the last ID of the page before.
 * The timer in Deps runs only while a reply is awaited, so a reply is handled only while it is
 * active, and its firing ends the query.
 */
#include "client/records/ReportQuery.h"

#include "client/common/Ansi.h"
#include "client/common/ServiceSql.h"
#include "client/common/Session.h"
#include "client/widgets/ListModels.h"
#include "platform/core/Clock.h"
#include "platform/core/Prompter.h"

#include <QTimer>

namespace tavo {

namespace {

const QString kWindowRefusedText = QStringLiteral("起始时间不能小于等于结束时间,请重新选择");
const QString kTooOldText = QStringLiteral("只能查询最近5天的报告，或需要更长时间的报告，请联系客服索取！");
const QString kNoReportsText = QStringLiteral("该时间段无发送报告 ");
const QString kDoneText = QStringLiteral("查询完成 ");
const QString kSlowText = QStringLiteral("现在网络比较慢，请稍后再进行查询!");
const QString kBadAccountText = QStringLiteral("帐号或企业代码含有无效字符，无法查询报告");

// The page's parameters are "Name=value" pairs joined by "&": a value holding "&", "="
// or a control character would change what the service reads.
bool plainParameter(const QString& v) {
    // Every character is checked: values such as "a&b" or "x=1" are refused.
    for (const QChar ch : v)
        if (ch == QLatin1Char('&') || ch == QLatin1Char('=') || ch.category() == QChar::Other_Control) return false;
    return true;
}

}  // namespace

ReportQuery::ReportQuery(Deps deps, QObject* parent) : QObject(parent), m_deps(std::move(deps)) {
    // Without a seal given, requests are sealed by SealRequest, whose bytes are read as Latin-1
    // text.
    if (!m_deps.seal) m_deps.seal = [](const QString& t) { return QString::fromLatin1(SealRequest(t)); };
    // Both times default to 00:00, so the first window runs from today at midnight to tomorrow at
    // midnight.
    m_beginDate = m_deps.clock.today();
    m_endDate = m_beginDate.addDays(1);
    // Row 0 is the fixed header over six columns, and the grid starts with kReportGridRows (50)
    // empty rows below it.
    GridModel& g = m_deps.VSFlexState;
    g.setFixedRows(1);
    g.setCols(6);
    g.setRows(kReportGridRows);
    const QStringList header{QStringLiteral("序号"),     QStringLiteral("手机号码"), QStringLiteral("内容"),
                             QStringLiteral("发送时间"), QStringLiteral("状态"),     QStringLiteral(" ")};
    for (int c = 0; c < header.size(); ++c) g.setTextMatrix(0, c, header.at(c));
}

std::optional<QString> ReportQuery::countText(const QString& usId, const QString& account, const QString& begin,
                                              const QString& end) {
    return ServiceSql(QStringLiteral("sData=Select Count(ID) as TotalSms from VwtblSM where usID=? And Account=? "
                                     "And Updatedate>? And Updatedate<?"),
                      {SqlArg::digits(usId), SqlArg::text(account), SqlArg::text(begin), SqlArg::text(end)});
}

QString ReportQuery::pageText(qint32 lastId, const QString& usId, const QString& account, const QString& begin,
                              const QString& end) {
    // The values go in as they are, so PBtnQuery_Click posts nothing unless plainParameter accepts
    // the account's ID and name. maxID is 0 for the first page and the last received ID after
    // that.
    return QStringLiteral("maxID=%1&usID=%2&Account=%3&Begintimes=%4&EngTimes=%5")
        .arg(QString::number(lastId), usId, account, begin, end);
}

void ReportQuery::setButtons(bool on) {
    m_buttons = on;
    emit buttonsEnabledChanged(on);
}

void ReportQuery::setGridRows(int rows) {
    m_deps.VSFlexState.setRows(rows);
}

void ReportQuery::SetReportDates() {
    m_beginDate = m_deps.clock.today();
    m_endDate = m_beginDate.addDays(1);
    emit datesChanged();
}

void ReportQuery::ResetReportQuery() {
    m_countText.clear();
    m_pageText.clear();
    m_phase.clear();
    m_total = m_fetched = m_lastId = 0;
    setButtons(false);
    // The timer starts before any check is made, so every refused query must stop it again, as
    // refuse does.
    m_deps.TmrReportcheck.start();
}

void ReportQuery::endQuery() {
    m_deps.TmrReportcheck.stop();
    setButtons(true);
}

void ReportQuery::refuse(const QString& text, const QString& title) {
    // The box waits for its answer while timers run: the query's time-out must not fall
    // behind it, as nothing was sent.
    m_deps.TmrReportcheck.stop();
    m_deps.prompter.warn(text, title);
    endQuery();
}

void ReportQuery::PBtnQuery_Click() {
    ResetReportQuery();
    m_beginText = timeText(m_beginDate, m_beginTime);
    m_endText = timeText(m_endDate, m_endTime);
    const QDateTime begin(m_beginDate, QTime(m_beginTime.hour(), m_beginTime.minute()));
    const QDateTime end(m_endDate, QTime(m_endTime.hour(), m_endTime.minute()));
    if (end < begin || m_beginText == m_endText) {
        setGridRows(kReportGridRows);
        refuse(kWindowRefusedText, QStringLiteral("提示"));
        return;
    }
    // daysTo counts whole days from the begin date to today. A begin 5 days back gives 5 and
    // passes; a begin 6 days back gives 6 and is refused.
    if (m_beginDate.daysTo(m_deps.clock.today()) > kReportMaxAgeDays) {
        refuse(kTooOldText, kProgramTitle);
        return;
    }
    const std::optional<QString> count = countText(gUsID, gAccount, m_beginText, m_endText);
    if (!count || !plainParameter(gUsID) || !plainParameter(gAccount)) {
        refuse(kBadAccountText, kProgramTitle);
        return;
    }
    m_countText = *count;
    // The first page asks from ID 0; each later page is rebuilt with m_lastId.
    m_pageText = pageText(0, gUsID, gAccount, m_beginText, m_endText);
    // A request that cannot be sent ends with the time-out, as one that gets no answer.
    if (m_deps.post) m_deps.post(gServerUrl + QStringLiteral("/TavoSMSJM/GetData.asp?"), m_deps.seal(m_countText));
    m_phase = QStringLiteral("SqlC");
    // Only the header row stays; the pages add their rows after it.
    setGridRows(1);
}

bool ReportQuery::postPage() {
    // This is false when no poster is set or the send fails. The callers ignore it and leave the
    // running timer to end the query.
    return m_deps.post &&
           m_deps.post(gServerUrl + QStringLiteral("/TavoSMSJM/GetReport.asp?"), m_deps.seal(m_pageText));
}

void ReportQuery::xmlDState_RevStateFinish(const RecordsetPtr& rec, bool) {
    // An inactive timer means no reply is awaited, because the query timed out or was ended. The
    // reply is then dropped and only the buttons come back.
    if (!m_deps.TmrReportcheck.isActive()) {
        setButtons(true);
        return;
    }
    m_deps.TmrReportcheck.stop();
    if (!rec || rec->fieldCount() == 0) {
        setButtons(true);
        return;
    }
    if (m_phase == QLatin1String("SqlC")) {
        rec->moveFirst();
        bool number = false;
        // The count is the first field of the first row, so the text " 12 " gives 12. A missing
        // row or a non-number ends the query.
        const qint32 total = rec->eof() ? 0 : rec->text(0).trimmed().toInt(&number);
        if (rec->eof() || !number) {
            setButtons(true);
            return;
        }
        m_total = total;
        emit totalChanged(QString::number(m_total));
        emit progressRange(m_total);
        emit progressValue(0);
        if (m_total == 0) {
            m_deps.prompter.warn(kNoReportsText);
            setButtons(true);
            // With no reports, the grid goes back to kReportGridRows empty rows.
            setGridRows(kReportGridRows);
            return;
        }
        m_phase = QStringLiteral("SqlQ");
        postPage();
        m_deps.TmrReportcheck.start();
        return;
    }
    if (m_phase != QLatin1String("SqlQ")) {
        setButtons(true);
        return;
    }
    // Each row fills the six columns in this order: running number, phone, content, time, status,
    // and an empty last column.
    const qsizetype n = rec->recordCount();
    const int id = rec->fieldIndex(u"ID"), code = rec->fieldIndex(u"revCode"), text = rec->fieldIndex(u"SendCt"),
              date = rec->fieldIndex(u"Updatedate"), note = rec->fieldIndex(u"CodeNote");
    QVector<QString> cells;
    cells.reserve(n * 6);
    for (rec->moveFirst(); !rec->eof(); rec->moveNext()) {
        // m_fetched runs on across pages, so after a first page of 20 rows the next page is
        // numbered from 21.
        ++m_fetched;
        const QDateTime when = rec->dateTime(date);
        cells << QString::number(m_fetched) << rec->text(code) << rec->text(text)
              << (when.isValid() ? when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : rec->text(date))
              << rec->text(note) << QString();
        // This is overwritten for each row, so it ends as the last row's ID, where the next page
        // starts.
        m_lastId = qint32(rec->integer(id));
    }
    m_deps.VSFlexState.appendRows(std::move(cells));
    emit progressValue(m_fetched);
    // A page without rows while reports are missing would ask for the same page for ever.
    if (n == 0) {
        setButtons(true);
        return;
    }
    // If pages held 20 rows and the total were 45, pages would be asked after 20 and 40 rows. The
    // third page brings 45 and the query finishes.
    if (m_fetched < m_total) {
        m_pageText = pageText(m_lastId, gUsID, gAccount, m_beginText, m_endText);
        postPage();
        m_deps.TmrReportcheck.start();
        return;
    }
    setButtons(true);
    m_deps.prompter.warn(kDoneText);
}

// The reply did not come in time. Any later reply is dropped, as the timer is no longer active.
void ReportQuery::TmrReportcheck_Timer() {
    setButtons(true);
    m_deps.TmrReportcheck.stop();
    m_deps.prompter.warn(kSlowText);
}

void ReportQuery::PBtnDaoChu_Click() {
    const GridModel& g = m_deps.VSFlexState;
    // Row 1, column 1 holds the first report's phone number; when it is empty there is no result
    // to export.
    if (g.rows() < 2 || g.textMatrix(1, 1).isEmpty()) {
        m_deps.prompter.warn(kNothingToExportText);
        return;
    }
    ExportList(m_deps.prompter, m_deps.exportSheet, m_deps.window, GridExportRows(g));
}

void ReportQuery::VSFlexState_DblClick(int row) {
    const GridModel& g = m_deps.VSFlexState;
    // Row 0 is the header, so it and rows past the grid do nothing.
    if (row <= 0 || row >= g.rows() || !m_deps.showRecord) return;
    // The fields are taken from grid columns 4, 1, 3 and 2: status, phone, send time and content,
    // joined by tabs.
    m_deps.showRecord(QStringList{
        QStringLiteral("状    态： ") + g.textMatrix(row, 4), QStringLiteral("手机号码： ") + g.textMatrix(row, 1),
        QStringLiteral("发送时间： ") + g.textMatrix(row, 3), QStringLiteral("短信内容： ") + g.textMatrix(row, 2)}
                          .join(QLatin1Char('\t')));
}

}  // namespace tavo
