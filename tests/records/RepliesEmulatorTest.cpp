// The reply poll over the real UDP SQL link and the replies panel over GetData.asp,
// against the service emulator.
#include "client/common/Session.h"
#include "client/records/ReplyPanel.h"
#include "client/records/ReplyPoll.h"
#include "client/records/ServiceQueries.h"
#include "client/records/ucRevSM.h"
#include "tests/records/RecordsFixture.h"
#include "tests/support/Emulator.h"

#include <QJsonArray>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <optional>

namespace tavo {
namespace {

// Runs the records fixture against the service emulator, with the session pointed at the
// emulator's HTTP base as one online user and account.
class RepliesEmulatorTest : public test::RecordsFixture {
protected:
    void SetUp() override {
        RecordsFixture::SetUp();
        ASSERT_TRUE(emu.ok()) << emu.error().toStdString();
        // The emulator's settings are applied before the session reset, and gServerUrl is then
        // set, so PostDataQuery reaches the emulator.
        emu.applyEnvironment();
        ResetSession();
        gServerUrl = emu.httpBase();
        gUsID = QStringLiteral("3377");
        gAccount = QStringLiteral("wang_li");
        gOnline = true;
        // One stored reply at 14:31:05 gives the poll a latest time to compare with: a seeded
        // 14:31:55 falls in the same minute and is not stored, while 14:32:00 is.
        ASSERT_TRUE(
            db().exec(QStringLiteral("INSERT INTO tblRevSM (SendCode, Content, RevDate) VALUES "
                                     "('1', 'x', '2025-11-20 14:31:05')")));
    }
    void TearDown() override {
        ResetSession();
        RecordsFixture::TearDown();
    }
    // Seeds one reply from 13911112222 whose rmExNum 77 matches SendID 77 of user 3377 and
    // wang_li, plus one public notice.
    void seedReply(const QString& time) {
        ASSERT_TRUE(emu.seed(QJsonObject{
            {"tables",
             QJsonObject{
                 {"tblSendState", QJsonArray{QJsonObject{{"SendID", 77}, {"usID", 3377}, {"Account", "wang_li"}}}},
                 {"tblRM",
                  QJsonArray{QJsonObject{
                      {"ID", 5}, {"rmCode", "13911112222"}, {"rmCt", "好的"}, {"rmTime", time}, {"rmExNum", 77}}}},
                 {"tblPublicInfo", QJsonArray{QJsonObject{{"pInfo", "周六维护"}}}}}}}));
    }
    // One poll over the real link to its end; whether it completed.
    bool poll() {
        // Builds a poll over the real UDP SQL link with an online check that returns true. Alerts
        // are recorded as "text|ms" and the last notice is kept.
        ReplyPoll p(ReplyPoll::Deps{*ds,
                                    UdpSqlQueryAsync,
                                    [] { return true; },
                                    [this](const QString& text, qint32 ms) {
                                        alerts.append(text + QLatin1Char('|') + QString::number(ms));
                                        return true;
                                    },
                                    [this](const QString& text) { notice = text; },
                                    {},
                                    2000,
                                    2000});
        // `completed` stays empty until the poll's callback runs. qWaitFor turns the event loop
        // for up to 10 s, and value_or(false) counts a timeout as not completed.
        std::optional<bool> completed;
        EXPECT_TRUE(p.poll([&](bool c) { completed = c; }));
        EXPECT_TRUE(QTest::qWaitFor([&] { return completed.has_value(); }, 10000));
        return completed.value_or(false);
    }

    test::Emulator emu;
    QStringList alerts;
    QString notice;
};

TEST_F(RepliesEmulatorTest, PollStoresAndAnnouncesOnlyANewerMinute) {
    seedReply(QStringLiteral("2025-11-20 14:31:55"));
    EXPECT_TRUE(poll());
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_EQ(count(QStringLiteral("tblRevSM")), 1);
    EXPECT_EQ(notice, QStringLiteral("Orlo公告：周六维护"));
    // The first SQL datagram must be this exact text, with the user's usID and account put into
    // the subquery.
    const QJsonArray sql = emu.datagrams(QStringLiteral("sql"));
    ASSERT_GE(sql.size(), 2);
    EXPECT_EQ(sql[0].toObject()[QStringLiteral("text")].toString(),
              QStringLiteral("Select Top 1 rmCode,rmCt,rmTime From tblRM where rmExNum In (Select SendID from "
                             "tblSendState where usID=3377 And Account='wang_li') Order by ID Desc"));

    seedReply(QStringLiteral("2025-11-20 14:32:00"));
    EXPECT_TRUE(poll());
    // A reply in a newer minute gives one alert with 60000 ms and adds a second stored row.
    EXPECT_EQ(alerts, QStringList{QStringLiteral("您收到新的回复短信,请在回复记录中查看|60000")});
    EXPECT_EQ(count(QStringLiteral("tblRevSM")), 2);

    // An empty notice table makes the poll show the "none" notice in place of the old one.
    ASSERT_TRUE(emu.seed(QJsonObject{{"tables", QJsonObject{{"tblPublicInfo", QJsonArray{}}}}}));
    poll();
    EXPECT_EQ(notice, QStringLiteral("Orlo公告：暂无公告"));
}

TEST_F(RepliesEmulatorTest, AnAnswerFromAnotherAddressChangesNothing) {
    seedReply(QStringLiteral("2025-11-21 09:00:00"));
    // The rule answers from another address with one row dated 2030, which would be newer than
    // anything stored. Fields are joined by character 31, each row ends with a tab, and the rows
    // follow a leading "A".
    ASSERT_TRUE(emu.addRule(QJsonObject{
        {"on", "udp:sql"},
        {"action", "reply"},
        {"foreign", true},
        {"texts",
         QJsonArray{
             QStringLiteral("A") +
             QStringList{QStringLiteral("rmCode"), QStringLiteral("rmCt"), QStringLiteral("rmTime")}.join(QChar(31)) +
             QLatin1Char('\t') +
             QStringList{QStringLiteral("13900000000"), QStringLiteral("x"), QStringLiteral("2030-01-01 00:00:00")}
                 .join(QChar(31)) +
             QLatin1Char('\t')}}}));
    // Preset so that any notice the foreign answer caused would show as a change.
    notice = QStringLiteral("kept");
    EXPECT_TRUE(poll());
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_EQ(count(QStringLiteral("tblRevSM")), 1);
    EXPECT_EQ(notice, QStringLiteral("kept"));
}

// The seven replies alternate between two numbers. With the phone filter only the odd IDs 1, 3, 5
// and 7 count, so both labels read 4. The grid then has 5 rows, counting its header row.
TEST_F(RepliesEmulatorTest, PanelCountsAndPagesWithThePhoneFilter) {
    QJsonArray rm;
    for (int i = 1; i <= 7; ++i)
        rm.append(QJsonObject{{"ID", i},
                              {"rmCode", i % 2 ? "13911112222" : "13900000000"},
                              {"rmCt", QStringLiteral("回复%1").arg(i)},
                              {"rmTime", "2025-11-20 10:00:00"},
                              {"rmExNum", 77}});
    ASSERT_TRUE(emu.seed(QJsonObject{
        {"tables",
         QJsonObject{{"tblSendState", QJsonArray{QJsonObject{{"SendID", 77}, {"usID", 3377}, {"Account", "wang_li"}}}},
                     {"tblRM", rm}}}}));
    addCard(QStringLiteral("吴敏"), QStringLiteral("13911112222"));
    GridModel grid;
    clock.set(QDateTime(QDate(2025, 11, 20), QTime(14, 0)));
    ReplyPanel panel(ReplyPanel::Deps{prompter, clock, *ds, grid, PostDataQuery, {}, {}, {}, [] {}});
    panel.loadNames();
    panel.setBegin(QDate(2025, 11, 20));
    panel.setEnd(QDate(2025, 11, 21));
    panel.setPhone(QStringLiteral("13911112222"));
    // Wiring downloadRequested to DealRevQef makes the click run the download before pbQef_Click
    // returns.
    QObject::connect(&panel, &ReplyPanel::downloadRequested, [&panel] { panel.DealRevQef(); });
    panel.pbQef_Click();
    EXPECT_EQ(panel.countLabel(), QStringLiteral("4"));
    EXPECT_EQ(panel.currentLabel(), QStringLiteral("4"));
    ASSERT_EQ(grid.rows(), 5);
    EXPECT_EQ(grid.textMatrix(1, 1), QStringLiteral("吴敏"));
    EXPECT_EQ(grid.textMatrix(1, 0), QStringLiteral("2025-11-20 10:00:00"));
    const QJsonArray reqs = emu.requests(QStringLiteral("GetData"));
    // Two GetData requests are expected: the count, then one page of 100 asked at 14:00 and ending
    // with the phone filter.
    ASSERT_EQ(reqs.size(), 2);
    EXPECT_TRUE(
        reqs[1].toObject()[QStringLiteral("text")].toString().startsWith(QStringLiteral("sData=Select Top 100 ")));
    EXPECT_TRUE(reqs[1].toObject()[QStringLiteral("text")].toString().endsWith(
        QStringLiteral("' And rmCode='13911112222' Order by ID")));
}

// 开始查询 clicked again right after a result, while a reply poll waits on a silent link, sends
// its count request within the click itself: nothing the poll or the previous query left behind
// (a link, a connection, a timer, a wait for the store) stands before it.
TEST_F(RepliesEmulatorTest, AQueryClickedAgainAsksAtOnceWhileAPollWaits) {
    seedReply(QStringLiteral("2025-11-20 10:00:00"));
    // With the silence rule the UDP link never answers, so the poll started below keeps waiting
    // for the whole test.
    ASSERT_TRUE(emu.addRule(QJsonObject{{"on", "udp:sql"}, {"action", "silence"}}));
    ReplyPoll poll(ReplyPoll::Deps{*ds,
                                   UdpSqlQueryAsync,
                                   [] { return true; },
                                   [](const QString&, qint32) { return true; },
                                   [](const QString&) {},
                                   {}});
    std::optional<bool> pollEnded;
    ASSERT_TRUE(poll.poll([&](bool completed) { pollEnded = completed; }));

    GridModel grid;
    clock.set(QDateTime(QDate(2025, 11, 20), QTime(14, 0)));
    int requests = 0;
    // The query hook wraps PostDataQuery to count each request the panel sends.
    ReplyPanel panel(ReplyPanel::Deps{prompter,
                                      clock,
                                      *ds,
                                      grid,
                                      [&](const QString& body, int secs) {
                                          ++requests;
                                          return PostDataQuery(body, secs);
                                      },
                                      {},
                                      {},
                                      {},
                                      {}});
    panel.setBegin(QDate(2025, 11, 20));
    panel.setEnd(QDate(2025, 11, 21));
    // A shown page lets the mouse click go through the real pbQef button.
    ucRevSM page(panel, grid);
    page.show();
    for (int query = 1; query <= 3; ++query) {
        const int before = requests;
        bool askedWithinTheClick = false;
        // The count is asked inside the click; the click's handling ends with the download's window.
        QTimer::singleShot(0, &page, [&] { askedWithinTheClick = requests > before; });
        QTest::mouseClick(page.pbQef, Qt::LeftButton);
        // Each click sends exactly two requests. The one seeded reply fills a single page, so the
        // current label reads 1.
        EXPECT_EQ(requests, before + 2) << "query " << query << ": the count and one page";
        EXPECT_TRUE(askedWithinTheClick) << "query " << query;
        EXPECT_EQ(panel.currentLabel(), QStringLiteral("1")) << "query " << query;
        EXPECT_FALSE(pollEnded.has_value()) << "the poll still waits on the link";
    }
    // Three clicks of two requests each reach the emulator over HTTP. The waiting poll's UDP
    // traffic is not among them.
    EXPECT_EQ(emu.requests(QStringLiteral("GetData")).size(), 6);
}

}  // namespace
}  // namespace tavo
