// One due poll of replies and the notice (a scripted link), and the frame's rhythm of
// polls through the slot it calls.
#include "client/common/ErrLog.h"
#include "client/common/Session.h"
#include "client/common/StoreWait.h"
#include "client/common/WorkScope.h"
#include "client/records/ReplyPoll.h"
#include "client/records/ServiceQueries.h"
#include "client/shell/mainwindow/MainController.h"
#include "client/shell/mainwindow/PageHooks.h"
#include "tests/records/RecordsFixture.h"
#include "tests/support/TempHome.h"

#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>
#include <QWidget>

#include <new>
#include <optional>

namespace tavo {
namespace {

RecordsetPtr rows(const QStringList& fields, const QList<QStringList>& values) {
    QList<FieldDef> defs;
    for (const QString& f : fields) defs.append({f, FieldType::Text, 512});
    auto rs = std::make_shared<Recordset>(defs);
    for (const QStringList& v : values) {
        QVariantList row;
        for (const QString& s : v) row.append(s);
        rs->appendRow(row);
    }
    return rs;
}

class ReplyPollTest : public test::RecordsFixture {
protected:
    void SetUp() override {
        RecordsFixture::SetUp();
        ResetSession();
        gUsID = QStringLiteral("3377");
        gAccount = QStringLiteral("wang_li");
        gOnline = true;
        // The link lambda records each SQL and its wait, then answers on a later event-loop turn
        // with the notice or reply script, picked by whether the SQL names tblPublicInfo. The
        // answered flag and rows are captured when the SQL is asked, so changing them afterwards
        // does not alter an answer already queued.
        poll = std::make_unique<ReplyPoll>(
            ReplyPoll::Deps{*ds,
                            // The scripted link answers from the event loop, as the real one does.
                            [this](QObject* context, const QString& sql, int ms, const ReplyPoll::SqlAnswer& answer) {
                                asked.append(sql);
                                waits.append(ms);
                                const bool isNotice = sql.contains(QStringLiteral("tblPublicInfo"));
                                QTimer::singleShot(0, context,
                                                   [answer, answered = isNotice ? noticeAnswered : replyAnswered,
                                                    rows = isNotice ? notice : reply] { answer(answered, rows); });
                            },
                            [this] { return online; },
                            [this](const QString& text, qint32 ms) {
                                // std::exchange clears the flag as it reads it, so only the next
                                // alert throws and the one after it runs normally.
                                if (std::exchange(alertThrows, false)) throw std::bad_alloc();
                                alerts.append(text + QLatin1Char('|') + QString::number(ms));
                                // The returned flag tells the poll whether the pop-up came up; the
                                // later-minute test shows that false leaves the reply unstored.
                                return alertUp;
                            },
                            [this](const QString& text) {
                                if (std::exchange(noticeThrows, false)) throw std::bad_alloc();
                                noticeText = text;
                            },
                            {}});
    }
    void TearDown() override {
        ResetSession();
        RecordsFixture::TearDown();
    }
    // One poll to its end; whether it completed.
    bool pollOnce() {
        std::optional<bool> completed;
        int ends = 0;
        // poll returns whether it started. The end callback counts its calls so that an end
        // reported twice is caught.
        EXPECT_TRUE(poll->poll([&](bool c) {
            completed = c;
            ++ends;
        }));
        // The extra processEvents lets anything the poll queued after its end run, so a second end
        // would still be counted before the check.
        EXPECT_TRUE(QTest::qWaitFor([&] { return completed.has_value(); }, 5000));
        QCoreApplication::processEvents();
        EXPECT_EQ(ends, 1);
        // value_or(false) makes a poll that never ends within 5 s read as not completed instead of
        // throwing.
        return completed.value_or(false);
    }
    void storeReply(const QString& when) {
        // Seeds the local store with a reply received at the given time; ?1 binds the time string
        // as it is given.
        ASSERT_TRUE(db().exec(QStringLiteral("INSERT INTO tblRevSM (SendCode, Content, RevDate) VALUES ('1', 'x', ?1)"),
                              {when}));
    }
    void serverReply(const QString& when) {
        // Scripts the service's newest reply as one row of code, text and time, for the reply
        // query of the next poll.
        reply = rows({QStringLiteral("rmCode"), QStringLiteral("rmCt"), QStringLiteral("rmTime")},
                     {{QStringLiteral("13911112222"), QStringLiteral("收到"), when}});
    }

    std::unique_ptr<ReplyPoll> poll;
    QStringList asked, alerts;
    QList<int> waits;
    RecordsetPtr reply, notice;
    // By default both queries are answered, the link is online and the pop-up shows.
    bool replyAnswered = true, noticeAnswered = true, online = true, alertUp = true;
    // The next alert or notice runs out of memory.
    bool alertThrows = false, noticeThrows = false;
    QString noticeText = QStringLiteral("unchanged");
};

TEST_F(ReplyPollTest, TheNewestReplyTextIsBuiltForTheAccount) {
    pollOnce();
    // The reply query goes out first, then the notice query, with waits of 10000 ms and 8000 ms.
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0],
              QStringLiteral("Select Top 1 rmCode,rmCt,rmTime From tblRM where rmExNum In (Select SendID from "
                             "tblSendState where usID=3377 And Account='wang_li') Order by ID Desc"));
    EXPECT_EQ(asked[1], QStringLiteral("Select pInfo from tblPublicInfo"));
    EXPECT_EQ(waits, (QList<int>{10000, 8000}));

    // An apostrophe in the account is doubled inside the quoted SQL literal.
    gAccount = QStringLiteral("o'neil");
    EXPECT_TRUE(ReplyPoll::newestReplySql()->contains(QStringLiteral("Account='o''neil'")));
    gUsID = QStringLiteral("33 77");
    // A user ID with a space is not all digits, so no reply SQL is built at all.
    EXPECT_FALSE(ReplyPoll::newestReplySql());
    asked.clear();
    // The poll then fails before asking anything, not even the notice.
    EXPECT_FALSE(pollOnce()) << "an ID that is not digits is never sent";
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(ReplyPollTest, OnlyAReplyInALaterMinuteIsAnnouncedAndStored) {
    // Both times fall in the minute 14:31, so the server reply counts as already seen even though
    // it is 50 s later.
    storeReply(QStringLiteral("2025-11-20 14:31:05"));
    serverReply(QStringLiteral("2025-11-20 14:31:55"));
    EXPECT_TRUE(pollOnce());
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_EQ(count(QStringLiteral("tblRevSM")), 1);

    // The slash form parses to 14:32, a later minute, so this reply is new.
    serverReply(QStringLiteral("2025/11/20 14:32:00"));
    alertUp = false;  // the pop-up failed: nothing stored, announced again next time
    EXPECT_TRUE(pollOnce());
    EXPECT_EQ(count(QStringLiteral("tblRevSM")), 1);
    alertUp = true;
    alerts.clear();
    EXPECT_TRUE(pollOnce());
    // The alert carries the fixed text and a 60000 ms duration, joined here with '|'.
    EXPECT_EQ(alerts, QStringList{QStringLiteral("您收到新的回复短信,请在回复记录中查看|60000")});
    EXPECT_EQ(count(QStringLiteral("tblRevSM")), 2);
    // The stored RevDate is rewritten in the dash form even though the server sent slashes.
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT SendCode || '|' || Content || '|' || RevDate FROM tblRevSM ORDER BY ID DESC")),
        QStringLiteral("13911112222|收到|2025-11-20 14:32:00"));

    alerts.clear();
    EXPECT_TRUE(pollOnce());
    EXPECT_TRUE(alerts.isEmpty()) << "the stored reply is not new any more";
}

TEST_F(ReplyPollTest, WithNoLocalReplyTheDefaultTimeDecides) {
    // With no local row, 10:00:30 is not announced but 10:01:00 is, so the test expects the
    // default time to fall in the minute 10:00 of that day.
    serverReply(QStringLiteral("2012-02-01T10:00:30"));
    pollOnce();
    EXPECT_TRUE(alerts.isEmpty());
    serverReply(QStringLiteral("2012-02-01T10:01:00"));
    pollOnce();
    EXPECT_EQ(alerts.size(), 1);
}

TEST_F(ReplyPollTest, TheNoticeBoxShowsTheNoticeOrNone) {
    notice = rows({QStringLiteral("pInfo")}, {{QStringLiteral("周六维护")}});
    pollOnce();
    // The notice box shows the fixed prefix followed by the first row's pInfo.
    EXPECT_EQ(noticeText, QStringLiteral("Orlo公告：周六维护"));
    notice = rows({QStringLiteral("pInfo")}, {});
    pollOnce();
    // An empty answer shows the fixed "no notice" text after the same prefix.
    EXPECT_EQ(noticeText, QStringLiteral("Orlo公告：暂无公告"));
    noticeAnswered = false;
    noticeText = QStringLiteral("kept");
    // An unanswered notice query leaves the box as it was and does not fail the poll.
    EXPECT_TRUE(pollOnce());
    EXPECT_EQ(noticeText, QStringLiteral("kept"));
    noticeAnswered = true;
    notice = rows({QStringLiteral("rmCode")}, {{QStringLiteral("x")}});
    EXPECT_FALSE(pollOnce()) << "an answer without the notice field fails the tick";

    // Without a connection only the notice is asked.
    asked.clear();
    // Offline skips the reply query entirely but the poll still asks for the notice.
    online = false;
    notice = rows({QStringLiteral("pInfo")}, {});
    pollOnce();
    EXPECT_EQ(asked, QStringList{QStringLiteral("Select pInfo from tblPublicInfo")});
}

// The poll's save of a new reply waits while other work holds the store, and happens once
// when the store is free; a quit while the poll waits for the link ends it at once, with
// nothing shown or saved after it.
TEST_F(ReplyPollTest, TheSaveWaitsForTheStoreAndAQuitEndsThePollQuietly) {
    storeReply(QStringLiteral("2025-11-20 14:31:05"));
    serverReply(QStringLiteral("2025-11-20 14:40:00"));
    notice = rows({QStringLiteral("pInfo")}, {{QStringLiteral("周六维护")}});
    std::optional<bool> completed;
    {
        // Holding the store makes the reply's save wait, checked every kStoreFreeCheckMs.
        auto held = std::make_unique<WorkScope>(nullptr, WorkScope::Store::Held);
        ASSERT_TRUE(poll->poll([&](bool c) { completed = c; }));
        QTest::qWait(3 * kStoreFreeCheckMs);
        // After three check periods only the reply query has gone out: the notice is asked only
        // after the save is done.
        EXPECT_EQ(asked.size(), 1) << "the notice waits behind the reply's save";
        EXPECT_TRUE(alerts.isEmpty());
        EXPECT_EQ(count(QStringLiteral("tblRevSM")), 1);
        // Releasing the store lets the waiting save run on its next check, and the rest of the
        // poll follows.
        held.reset();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return completed.has_value(); }, 5000));
    EXPECT_TRUE(*completed);
    EXPECT_EQ(alerts.size(), 1);
    EXPECT_EQ(count(QStringLiteral("tblRevSM")), 2);
    EXPECT_EQ(noticeText, QStringLiteral("Orlo公告：周六维护"));

    // A quit while the link has not answered: the poll ends without waiting for the answer.
    ReplyPoll silent(
        ReplyPoll::Deps{*ds,
                        [&](QObject*, const QString& sql, int, const ReplyPoll::SqlAnswer&) { asked.append(sql); },
                        [] { return true; },
                        [&](const QString& text, qint32) {
                            alerts.append(text);
                            return true;
                        },
                        [&](const QString& text) { noticeText = text; },
                        {}});
    alerts.clear();
    noticeText = QStringLiteral("kept");
    completed.reset();
    ASSERT_TRUE(silent.poll([&](bool c) { completed = c; }));
    // A second poll while one is running is refused and its callback is never called.
    EXPECT_FALSE(silent.poll([](bool) { ADD_FAILURE() << "a second poll while one runs"; }));
    bool quitGoesOn = false;
    QObject context;
    // stopAll ends the poll that is still waiting for the silent link; its continuation runs once
    // no work is left.
    WorkScope::stopAll(&context, [&] { quitGoesOn = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return quitGoesOn; }, 2000));
    ASSERT_TRUE(completed.has_value());
    // The ended poll reports not completed and shows neither an alert nor a notice.
    EXPECT_FALSE(*completed);
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_EQ(noticeText, QStringLiteral("kept"));
    EXPECT_EQ(WorkScope::running(), 0);
    // Once the quit has run its continuation, no work is counted as running and the quitting state
    // is cleared.
    EXPECT_FALSE(WorkScope::quitting());
}

// Each step of a poll after its first runs from the event loop (the link's answer, the save's
// wait for the store): what it throws ends the poll, not the program, and the next one runs.
TEST_F(ReplyPollTest, AStepThatThrowsEndsThePollAndTheNextPollRuns) {
    for (const bool inSave : {false, true}) {
        SCOPED_TRACE(inSave ? "the save's wait for the store" : "the notice's answer");
        // The log file is removed so that only this round's entry can match.
        QFile::remove(ErrorLogPath(QDate::currentDate()));
        // Clearing the stored replies makes the scripted reply new, so every round reaches the
        // save and its alert.
        ASSERT_TRUE(db().exec(QStringLiteral("DELETE FROM tblRevSM")));
        serverReply(QStringLiteral("2025-11-20 14:40:00"));
        notice = rows({QStringLiteral("pInfo")}, {{QStringLiteral("周六维护")}});
        alerts.clear();
        noticeText.clear();
        (inSave ? alertThrows : noticeThrows) = true;
        std::optional<bool> completed;
        {
            auto held = std::make_unique<WorkScope>(nullptr, WorkScope::Store::Held);
            ASSERT_TRUE(poll->poll([&](bool c) { completed = c; }));
            // Two check periods with the store held, so the throwing step runs from the event loop
            // after the store is released.
            QTest::qWait(2 * kStoreFreeCheckMs);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return completed.has_value(); }, 5000));
        EXPECT_FALSE(*completed);
        EXPECT_FALSE(poll->running());
        // The error log entry carries this tag for a step that threw during the poll.
        EXPECT_TRUE(
            test::readText(ErrorLogPath(QDate::currentDate())).contains(QStringLiteral("KWT-frmMain-tmrRev_Timer:7 ")));

        EXPECT_TRUE(pollOnce());
        // One row either way: after the alert threw nothing was stored, so this poll stores it;
        // after the notice threw the reply was already stored and is no longer new.
        EXPECT_EQ(count(QStringLiteral("tblRevSM")), 1);
        EXPECT_EQ(noticeText, QStringLiteral("Orlo公告：周六维护"));
    }
}

// While the poll waits for the SQL link's answer it has returned to the event loop: a click
// on a shown window is taken meanwhile, and it runs outside the poll, not nested in it.
TEST_F(ReplyPollTest, WhileThePollWaitsForTheLinkTheWindowTakesInputOutsideIt) {
    QUdpSocket service;
    ASSERT_TRUE(service.bind(QHostAddress::LocalHost, 0));
    // The port list ends with the local socket's port, so the real link's query can be seen
    // arriving there.
    qputenv("TAVOSMS_UDP_PORTS", QByteArrayLiteral("16008,16006,") + QByteArray::number(service.localPort()));
    gServerUrl = QStringLiteral("http://127.0.0.1");
    // The real UDP link replaces the scripted one, and the alert and notice dependencies are left
    // empty.
    ReplyPoll real(ReplyPoll::Deps{*ds, UdpSqlQueryAsync, [] { return true; }, {}, {}, {}, 400, 400});

    QWidget window;
    QPushButton button(QStringLiteral("查询"), &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    bool insidePoll = false;
    QStringList clicks;
    QObject::connect(&button, &QPushButton::clicked, [&] {
        clicks.append(QStringLiteral("running=%1 nested=%2").arg(real.running()).arg(insidePoll));
    });
    // Queued before the poll starts: it is taken at the first turn of the event loop.
    QTimer::singleShot(0, &button, [&] { QTest::mouseClick(&button, Qt::LeftButton); });
    std::optional<bool> completed;
    // insidePoll is true only while the poll call itself runs, so a click handled inside that call
    // would record nested=1.
    insidePoll = true;
    ASSERT_TRUE(real.poll([&](bool c) { completed = c; }));
    insidePoll = false;
    EXPECT_FALSE(completed.has_value()) << "the poll does not wait for the answer inside the call";
    EXPECT_TRUE(QTest::qWaitFor([&] { return service.hasPendingDatagrams(); }, 2000)) << "the query went out";
    EXPECT_TRUE(QTest::qWaitFor([&] { return completed.has_value(); }, 5000));
    // Exactly one click, taken while the poll was still running but after its call had returned.
    EXPECT_EQ(clicks.join(QLatin1Char('|')).toStdString(), "running=1 nested=0");
    // The local socket never replies, yet the poll still reports completed.
    EXPECT_TRUE(*completed) << "no answer is no failure";
    qunsetenv("TAVOSMS_UDP_PORTS");
}

TEST(ReplyTimeTest, ReadsTheServiceForms) {
    const QDateTime expected(QDate(2025, 11, 20), QTime(14, 32, 0));
    for (const QString& t : {QStringLiteral("2025-11-20 14:32:00"), QStringLiteral("2025/11/20 14:32:00"),
                             QStringLiteral("2025/11/20 14:32:00"), QStringLiteral("2025-11-20T14:32:00")})
        EXPECT_EQ(ParseReplyTime(t), expected) << t.toStdString();
    // Single-digit month, day and hour are accepted.
    EXPECT_EQ(ParseReplyTime(QStringLiteral("2025/1/2 4:05:06")), QDateTime(QDate(2025, 1, 2), QTime(4, 5, 6)));
    // Text that is not a time gives an invalid QDateTime.
    EXPECT_FALSE(ParseReplyTime(QStringLiteral("soon")).isValid());
}

TEST(ReplyPollRhythm, PollsOnTheFirstTickAndEveryRevSpaceTicks) {
    ResetSession();
    struct Case {
        qint16 revSpace;
        QList<int> due;
        int notDue;
    };
    // A stored spacing of 0 switches the poll off: not even the first tick asks the service.
    for (const Case& c : {Case{40, {0, 40, 80}, 39}, Case{0, {}, 0}}) {
        gRevSpace = c.revSpace;
        PageHooks hooks;
        QList<int> polled;
        int tick = 0;
        // The hook ends each poll at once with success, so no tick is skipped because a poll is
        // still running.
        hooks.tmrRevTimer = [&](const PageHooks::TickEnd& ended) {
            polled.append(tick);
            ended(true);
            return true;
        };
        MainEnvironment env;
        env.hooks = &hooks;
        MainController main(env);
        // The loop runs to the last due tick, or to tick 200 when no tick is due.
        for (tick = 0; tick <= (c.due.isEmpty() ? 200 : c.due.last()); ++tick) main.tmrRevTimer();
        EXPECT_EQ(polled, c.due) << c.revSpace;
        EXPECT_FALSE(polled.contains(c.notDue));
    }
    ResetSession();
}

}  // namespace
}  // namespace tavo
