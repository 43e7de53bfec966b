// Delivery reports against the service emulator: the count and page texts, paging by the
// last ID, the refusals, silence and late replies.
#include "client/common/Session.h"
#include "client/protocol/xHttpDState.h"
#include "client/records/ReportQuery.h"
#include "client/widgets/ListModels.h"
#include "platform/core/Clock.h"
#include "platform/core/Prompter.h"
#include "tests/support/Emulator.h"
#include "tests/support/FixedClock.h"
#include "tests/support/ScriptedPrompter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QTimer>

#include <gtest/gtest.h>

namespace tavo {
namespace {

// Each test drives a ReportQuery against the service emulator: the check timer and the HTTP
// request's finish signal are wired straight into the query's handlers.
class ReportsEmulatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(emu.ok()) << emu.error().toStdString();
        // The emulator's environment is applied before the session is reset and the server URL is
        // pointed at the emulator.
        emu.applyEnvironment();
        ResetSession();
        gServerUrl = emu.httpBase();
        gUsID = QStringLiteral("3377");
        gAccount = QStringLiteral("wang_li");
        // 1500 ms is the query's time-out, checked by TmrReportcheck_Timer.
        timer.setInterval(1500);
        QObject::connect(&timer, &QTimer::timeout, [this] { q->TmrReportcheck_Timer(); });
        QObject::connect(&request, &xHttpDState::RevStateFinish,
                         [this](std::shared_ptr<Recordset> rs, bool ok) { q->xmlDState_RevStateFinish(rs, ok); });
        q = std::make_unique<ReportQuery>(ReportQuery::Deps{
            prompter,
            clock,
            timer,
            grid,
            [this](const QString& url, const QString& body) { return request.DownHttpState(url, body); },
            {},
            {},
            {}});
        // Default window of 24 hours, inside five days of the fixed clock.
        q->setBegin(QDate(2025, 11, 20), QTime(8, 0));
        q->setEnd(QDate(2025, 11, 21), QTime(8, 0));
    }
    void TearDown() override { ResetSession(); }
    void seedReports(int n) {
        QJsonArray rows;
        // IDs are multiples of 3 and revCode is 139 plus i zero-padded to 8 digits, so report 1
        // has ID 3 and code 13900000001.
        for (int i = 1; i <= n; ++i)
            rows.append(QJsonObject{{"ID", i * 3},
                                    {"usID", 3377},
                                    {"Account", "wang_li"},
                                    {"revCode", QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0'))},
                                    {"SendCt", QStringLiteral("报告%1").arg(i)},
                                    {"Updatedate", "2025-11-20 09:00:00"},
                                    {"CodeNote", "成功"}});
        // A page size of 100 makes the number of GetReport pages predictable.
        ASSERT_TRUE(emu.seed(QJsonObject{{"tables", QJsonObject{{"VwtblSM", rows}}}, {"report_page_size", 100}}));
    }
    // Runs the event loop until the buttons come back (or 10 s pass).
    void waitIdle(int extraMs = 0) {
        QElapsedTimer t;
        t.start();
        // Keeps turning the event loop while the buttons are disabled or extraMs has not yet
        // passed, but never for more than 10 s.
        while ((!q->buttonsEnabled() || t.elapsed() < extraMs) && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QStringList texts(const QString& page) {
        QStringList out;
        // The form body the emulator logged for each request made to that page.
        for (const QJsonValue& v : emu.requests(page)) out.append(v.toObject()[QStringLiteral("text")].toString());
        return out;
    }

    test::Emulator emu;
    ScriptedPrompter prompter;
    // The five-day limit is measured back from this fixed time.
    FixedClock clock{QDateTime(QDate(2025, 11, 21), QTime(9, 0))};
    QTimer timer;
    GridModel grid;
    xHttpDState request;
    std::unique_ptr<ReportQuery> q;
};

TEST_F(ReportsEmulatorTest, CountsThenPagesByTheLastIdUntilAllAreIn) {
    seedReports(750);
    q->PBtnQuery_Click();
    EXPECT_FALSE(q->buttonsEnabled());
    waitIdle();
    const QStringList count = texts(QStringLiteral("GetData"));
    ASSERT_EQ(count.size(), 1);
    EXPECT_EQ(count[0], QStringLiteral("sData=Select Count(ID) as TotalSms from VwtblSM where usID=3377 And "
                                       "Account='wang_li' And Updatedate>'2025/11/20 08:00:00' And "
                                       "Updatedate<'2025/11/21 08:00:00'"));
    const QStringList pages = texts(QStringLiteral("GetReport"));
    // 750 reports at 100 per page take 8 pages: 7 full ones and one of 50.
    ASSERT_EQ(pages.size(), 8);
    EXPECT_EQ(pages[0], QStringLiteral("maxID=0&usID=3377&Account=wang_li&Begintimes=2025/11/20 08:00:00&"
                                       "EngTimes=2025/11/21 08:00:00"));
    // Each later page asks from the last ID of the page before, for example page 2 from 200 × 3 =
    // 600.
    for (int p = 1; p < 8; ++p) EXPECT_TRUE(pages[p].startsWith(QStringLiteral("maxID=%1&").arg(p * 100 * 3))) << p;
    // A header row plus one row per report.
    ASSERT_EQ(grid.rows(), 751);
    for (int r = 1; r <= 750; ++r) ASSERT_EQ(grid.textMatrix(r, 0), QString::number(r));
    EXPECT_EQ(grid.textMatrix(1, 1), QStringLiteral("13900000001"));
    EXPECT_EQ(q->total(), QStringLiteral("750"));
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("查询完成 ")});
    // The time-out timer is stopped once all reports are in.
    EXPECT_FALSE(timer.isActive());
}

TEST_F(ReportsEmulatorTest, NoReportsLeavesTheIdleGrid) {
    seedReports(0);
    q->PBtnQuery_Click();
    waitIdle();
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("该时间段无发送报告 ")});
    // The grid goes back to its idle 50 rows, with the first data row empty.
    EXPECT_EQ(grid.rows(), 50);
    EXPECT_TRUE(grid.textMatrix(1, 0).isEmpty());
    prompter.clear();
    // Export is refused with a prompt when no data was loaded.
    q->PBtnDaoChu_Click();
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("当前没有可导出的资料")});
}

TEST_F(ReportsEmulatorTest, SilenceTimesOutAndALateReplyOnlyEnablesTheButtons) {
    seedReports(3);
    // The count reply is delayed 2500 ms, once, which is past the 1500 ms time-out.
    ASSERT_TRUE(emu.addRule(QJsonObject{{"on", "GetData"}, {"delay_ms", 2500}, {"times", 1}}));
    q->PBtnQuery_Click();
    // The loop runs past the delay so that the late reply arrives within the test.
    waitIdle(3500);
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("现在网络比较慢，请稍后再进行查询!")});
    // The late count neither starts a page nor adds a prompt; it only brings the buttons back.
    EXPECT_EQ(texts(QStringLiteral("GetReport")).size(), 0) << "the late count starts no page";
    EXPECT_TRUE(q->buttonsEnabled());
}

TEST_F(ReportsEmulatorTest, AnEmptyPageEndsTheQuery) {
    seedReports(3);
    // The count is replaced by an XML rowset reporting 9, more than the 3 seeded reports.
    ASSERT_TRUE(emu.addRule(QJsonObject{{"on", "GetData"},
                                        {"action", "body"},
                                        {"status", 200},
                                        {"content_type", "text/xml"},
                                        {"body",
                                         "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' "
                                         "xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882' "
                                         "xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>"
                                         "<s:Schema id='RowsetSchema'><s:ElementType name='row' content='eltOnly'>"
                                         "<s:AttributeType name='TotalSms' rs:number='1'><s:datatype dt:type='int'/>"
                                         "</s:AttributeType></s:ElementType></s:Schema><rs:data>"
                                         "<z:row TotalSms='9'/></rs:data></xml>"}}));
    // Every GetReport after the first gets an empty body.
    ASSERT_TRUE(emu.addRule(QJsonObject{{"on", "GetReport"}, {"after", 1}, {"action", "body"}, {"body", ""}}));
    q->PBtnQuery_Click();
    waitIdle();
    EXPECT_EQ(texts(QStringLiteral("GetReport")).size(), 2) << "the empty second page ends it";
    // A header row plus the 3 seeded reports from the first page.
    EXPECT_EQ(grid.rows(), 4);
    EXPECT_FALSE(timer.isActive());
    // Ending on an empty page shows no prompt.
    EXPECT_TRUE(prompter.texts().isEmpty());
}

TEST_F(ReportsEmulatorTest, RefusalsSendNothing) {
    struct Case {
        QDate beginDay;
        QTime begin;
        QDate endDay;
        QTime end;
        QString text;
        QString title;
    };
    const QList<Case> cases = {
        {QDate(2025, 11, 16), QTime(0, 0), QDate(2025, 11, 16), QTime(1, 0), QString(), QString()},
        {QDate(2025, 11, 15), QTime(23, 59), QDate(2025, 11, 16), QTime(1, 0),
         QStringLiteral("只能查询最近5天的报告，或需要更长时间的报告，请联系客服索取！"), kProgramTitle},
        {QDate(2025, 11, 20), QTime(10, 5), QDate(2025, 11, 20), QTime(10, 4, 59),
         QStringLiteral("起始时间不能小于等于结束时间,请重新选择"), QStringLiteral("提示")},
        {QDate(2025, 11, 20), QTime(10, 0), QDate(2025, 11, 20), QTime(10, 0),
         QStringLiteral("起始时间不能小于等于结束时间,请重新选择"), QStringLiteral("提示")},
    };
    seedReports(0);
    for (const Case& c : cases) {
        prompter.clear();
        ASSERT_TRUE(emu.clearLog());
        q->setBegin(c.beginDay, c.begin);
        q->setEnd(c.endDay, c.end);
        q->PBtnQuery_Click();
        if (c.text.isEmpty()) {
            waitIdle();
            // With the clock at the 21st 09:00, a begin at the 16th 00:00 is allowed and the count
            // query goes out.
            EXPECT_EQ(texts(QStringLiteral("GetData")).size(), 1) << "the 16th is five midnights back";
            continue;
        }
        // Each refusal shows exactly one box, enables the buttons again, arms no timer and sends
        // nothing.
        ASSERT_EQ(prompter.shown().size(), 1u);
        EXPECT_EQ(prompter.shown()[0].text, c.text);
        EXPECT_EQ(prompter.shown()[0].title, c.title);
        EXPECT_TRUE(q->buttonsEnabled());
        EXPECT_FALSE(timer.isActive());
        EXPECT_TRUE(texts(QStringLiteral("GetData")).isEmpty());
    }
    EXPECT_EQ(grid.rows(), 50);

    prompter.clear();
    ASSERT_TRUE(emu.clearLog());
    // An account containing '&' is refused with one prompt before anything is sent.
    gAccount = QStringLiteral("wang&li");
    q->setBegin(QDate(2025, 11, 20), QTime(8, 0));
    q->setEnd(QDate(2025, 11, 21), QTime(8, 0));
    q->PBtnQuery_Click();
    EXPECT_EQ(prompter.texts().size(), 1);
    EXPECT_TRUE(texts(QStringLiteral("GetData")).isEmpty());
}

// A box the user leaves open: the event loop, and so every timer, runs while it waits.
class SlowAnswerPrompter final : public IPrompter {
public:
    // Keeps the event loop running for openMs before answering Ok, so timers fire while the box is
    // open.
    MsgAnswer message(const QString& text, const QString&, MsgIcon, MsgButtons) override {
        texts.append(text);
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < openMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return MsgAnswer::Ok;
    }
    // The file and directory dialogs are answered as if cancelled.
    QString openFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString existingDirectory(const QString&, const QString&) override { return {}; }
    int openMs = 0;
    QStringList texts;
};

TEST_F(ReportsEmulatorTest, RefusalLeftOpenPastTheTimeOutIsAllTheUserSees) {
    SlowAnswerPrompter slow;
    // The box stays open 400 ms, well past the 100 ms time-out interval set next.
    slow.openMs = 400;
    timer.setInterval(100);
    ReportQuery query(ReportQuery::Deps{slow, clock, timer, grid, {}, {}, {}, {}});
    // The fixture's connection to its own query is removed, so timeouts reach only this query.
    QObject::disconnect(&timer, nullptr, nullptr, nullptr);
    QObject::connect(&timer, &QTimer::timeout, [&query] { query.TmrReportcheck_Timer(); });
    struct Case {
        QDate beginDay;
        QTime begin;
        QDate endDay;
        QTime end;
        QString account;
        QString text;
    };
    const QList<Case> cases = {
        {QDate(2025, 11, 20), QTime(10, 5), QDate(2025, 11, 20), QTime(10, 4), QStringLiteral("wang_li"),
         QStringLiteral("起始时间不能小于等于结束时间,请重新选择")},
        {QDate(2025, 11, 10), QTime(8, 0), QDate(2025, 11, 11), QTime(8, 0), QStringLiteral("wang_li"),
         QStringLiteral("只能查询最近5天的报告，或需要更长时间的报告，请联系客服索取！")},
        {QDate(2025, 11, 20), QTime(8, 0), QDate(2025, 11, 21), QTime(8, 0), QStringLiteral("wang&li"),
         QStringLiteral("帐号或企业代码含有无效字符，无法查询报告")},
    };
    for (const Case& c : cases) {
        slow.texts.clear();
        gAccount = c.account;
        query.setBegin(c.beginDay, c.begin);
        query.setEnd(c.endDay, c.end);
        query.PBtnQuery_Click();
        // Past the box, the loop turns a while longer: a time-out still armed would speak now.
        slow.openMs = 0;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        slow.openMs = 400;
        // The refusal is the only box: no time-out message follows it, even though the box stayed
        // open past the interval.
        EXPECT_EQ(slow.texts, QStringList{c.text});
        EXPECT_FALSE(timer.isActive());
        EXPECT_TRUE(query.buttonsEnabled());
    }
}

}  // namespace
}  // namespace tavo
