// The batch link end to end against the service emulator over loopback UDP, with the send
// records written to a real store.

#include "client/common/ErrLog.h"
#include "client/common/Session.h"
#include "client/common/StoreWait.h"
#include "client/common/WorkScope.h"
#include "client/protocol/SmsUdpEngine.h"
#include "client/protocol/SplitSM2.h"
#include "client/protocol/ui/FrmSmsUdp.h"
#include "client/protocol/ui/frmMesg.h"
#include "client/widgets/BusyCursor.h"
#include "platform/core/Clock.h"
#include "platform/core/Prompter.h"
#include "platform/gui/QtPrompter.h"
#include "platform/store/DataSets.h"
#include "platform/store/RecordAppender.h"
#include "platform/store/Sqlite.h"
#include "platform/store/Store.h"
#include "tests/protocol/UdpTestSupport.h"
#include "tests/support/Emulator.h"
#include "tests/support/EmulatorSuite.h"
#include "tests/support/FixedClock.h"
#include "tests/support/TempHome.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMainWindow>
#include <QPointer>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <optional>

namespace tavo {
namespace {

using Outcome = SmsUdpEngine::Outcome;

// Fixture: the session globals are set to the emulator's enterprise and admin, the UDP ports are
// taken from the emulator, and a new store file is created in the temporary home, read through the
// fixed clock.
class UdpBatchEmulatorTest : public test::EmulatorSuite {
protected:
    void SetUp() override {
        EmulatorSuite::SetUp();
        // Stops here if the base setup failed fatally, since s_emu may not be usable.
        if (HasFatalFailure()) return;
        gUsID = test::Emulator::enterpriseId();
        gAccount = test::Emulator::adminAccount();
        gSendMode = 0;

        config.batchPort = s_emu->udpBatchPort();
        config.pollPort = s_emu->udpPollPort();
        config.sqlPort = s_emu->udpSqlPort();
        // The first head frame goes out at once and is answered at once, so a long announce
        // interval costs nothing and keeps a slow machine from announcing twice; polls come
        // well after the few packets of these batches are out.
        config.announceIntervalMs = 2000;
        config.pollIntervalMs = 40;
        // No pause between packets, so the whole batch goes out before the first poll.
        config.packetGapMs = 0;

        const QString path = home.file(QStringLiteral("StanDard.mdb"));
        QString error;
        ASSERT_TRUE(CreateStore(path, &error)) << error.toStdString();
        store = std::make_shared<DataSets>(&clock);
        // Both initialisations have to succeed on the same file; && stops at the first failure,
        // and the error printed is the store's last one.
        ASSERT_TRUE(store->DatInit(path) && store->DatQefInit(path)) << store->lastError().toStdString();
    }

    // The store is released before the process-wide store is closed. ResetSession comes last, so
    // globals such as gBatchID and gServerUrl do not carry over into the next test.
    void TearDown() override {
        if (store) store->DestroyCom();
        store.reset();
        DataSets::closeProcessStore();
        ResetSession();
    }

    // The text split the way the compose page does, to the two numbers of the list.
    NormalBatch twoRecipients(const QString& text) {
        // The same split as the records are checked against below: at WordNum 70, 100 characters
        // make parts of 61 and 39.
        QStringList parts;
        EXPECT_TRUE(SplitSM2(text, parts, 70));
        NormalBatch b;
        b.txtCt = text;
        b.Ct = JoinParts(parts);
        b.Phones = QStringLiteral("13800000001,13800000002");
        b.items = {{QStringLiteral("13800000001K"), QStringLiteral("张三")},
                   {QStringLiteral("13800000002K"), QStringLiteral("13800000002")}};
        return b;
    }

    RecordsetPtr sentRows() { return store->GetRs(QStringLiteral("SendSm"), QStringLiteral("0,1,2,3,4,5")); }

    QJsonArray entries(const QString& kind) {
        QJsonArray r;
        // Poll datagrams are logged apart from all other kinds; the log is then filtered by the
        // kind asked for.
        for (const auto& v : s_emu->datagrams(kind == QLatin1String("poll") ? "poll" : "batch")) {
            if (v.toObject()[QStringLiteral("kind")].toString() == kind) r.append(v);
        }
        return r;
    }

    test::TempHome home;
    // Every SendDate of a normal batch and the batch's SmID are checked against this fixed time.
    FixedClock clock{QDateTime(QDate(2024, 5, 6), QTime(14, 15, 16))};
    std::shared_ptr<DataSets> store;
    UdpConfig config;
};

TEST_F(UdpBatchEmulatorTest, NormalBatchIsAnnouncedSentPolledAndRecorded) {
    const QString text = QString(100, QChar(0x6D4B));  // 100 characters: two parts
    SmsUdpEngine engine(config, store, clock);
    QList<int> progress;
    // Every progress value reported is collected, so the number of times 1000 is reached can be
    // counted.
    QObject::connect(&engine, &SmsUdpEngine::progressChanged, [&](int v) { progress.append(v); });
    ASSERT_TRUE(engine.startNormal(twoRecipients(text)));
    EXPECT_EQ(engine.label(), QStringLiteral("短信正在发送中，请不要进行其他操作..."));
    EXPECT_TRUE(engine.waitFinished());

    EXPECT_EQ(engine.outcome(), Outcome::Sent);
    EXPECT_EQ(engine.finalMessage(), QStringLiteral("短信发送成功!"));
    EXPECT_EQ(engine.progress(), 1000);
    EXPECT_EQ(progress.count(1000), 1);

    // On the wire: one head frame of a normal batch, the packets, polls for the given id.
    const QJsonArray heads = entries(QStringLiteral("head"));
    ASSERT_EQ(heads.size(), 1);
    // A normal batch uses head 0x68; the custom test below checks for 0x78.
    EXPECT_EQ(heads[0].toObject()[QStringLiteral("head")].toInt(), 0x68);
    EXPECT_EQ(heads[0].toObject()[QStringLiteral("total")].toInt(), engine.packetCount());
    EXPECT_FALSE(gBatchID.isEmpty());
    const QJsonArray polls = entries(QStringLiteral("poll"));
    ASSERT_FALSE(polls.isEmpty());
    // Polls name the id the service gave the batch, in the form B:C:<id>:E.
    EXPECT_EQ(polls[0].toObject()[QStringLiteral("text")].toString(), QStringLiteral("B:C:") + gBatchID + ":E");

    const QJsonArray batches = s_emu->batches();
    ASSERT_EQ(batches.size(), 1);
    const QJsonObject b = batches[0].toObject();
    EXPECT_TRUE(b[QStringLiteral("valid")].toBool()) << b[QStringLiteral("error")].toString().toStdString();
    // The decoded flag is "1" for this normal batch and "2" for the custom batch below.
    EXPECT_EQ(b[QStringLiteral("flag")].toString(), QStringLiteral("1"));
    EXPECT_EQ(b[QStringLiteral("numbers")].toArray().size(), 2);
    EXPECT_EQ(b[QStringLiteral("parts")].toArray().size(), 2);

    // One record per part and recipient, parts outer, all of one batch, state 1.
    const RecordsetPtr rs = sentRows();
    ASSERT_TRUE(rs);
    ASSERT_EQ(rs->recordCount(), 4);
    QSet<QString> smIds;
    QStringList parts;
    SplitSM2(text, parts, 70);
    rs->setSort(QStringLiteral("ID"));
    rs->moveFirst();
    // Rows sorted by ID alternate between recipients within each part, so i/2 is the part and even
    // i is the named recipient.
    for (int i = 0; i < 4; ++i, rs->moveNext()) {
        smIds.insert(rs->text(u"SmID"));
        EXPECT_EQ(rs->integer(u"State"), 1);
        EXPECT_EQ(rs->text(u"Content"), parts[i / 2]);
        EXPECT_EQ(rs->text(u"Note"), text);
        EXPECT_EQ(rs->dateTime(u"SendDate"), clock.now());
        const bool named = i % 2 == 0;
        EXPECT_EQ(rs->text(u"RevCode"), named ? QStringLiteral("13800000001") : QStringLiteral("13800000002"));
        EXPECT_EQ(rs->isNull(u"UserNames") || rs->text(u"UserNames").isEmpty(), !named);
        if (named) {
            EXPECT_EQ(rs->text(u"UserNames"), QStringLiteral("张三"));
        }
    }
    // All four rows share one SmID taken from the fixed clock.
    EXPECT_EQ(smIds, QSet<QString>{QStringLiteral("240506141516")});
}

TEST_F(UdpBatchEmulatorTest, RecordsTheStoreRefusesAreLoggedWithItsReason) {
    {
        // The database is opened in its own scope so it closes before the engine writes. The
        // trigger aborts every insert into tblSendSM with a known message.
        SqliteDb db;
        ASSERT_TRUE(db.open(home.file(QStringLiteral("StanDard.mdb")), SqliteDb::Mode::ReadWrite));
        ASSERT_TRUE(
            db.exec("CREATE TRIGGER refuse BEFORE INSERT ON tblSendSM "
                    "BEGIN SELECT RAISE(ABORT, 'records refused here'); END"))
            << db.lastError().toStdString();
    }
    SmsUdpEngine engine(config, store, clock);
    ASSERT_TRUE(engine.startNormal(twoRecipients(QStringLiteral("hello"))));
    EXPECT_TRUE(engine.waitFinished());
    // The service took the batch, but the store refused its records.
    EXPECT_EQ(engine.outcome(), Outcome::SentNotSaved);
    const QString log = test::readText(ErrorLogPath(QDate::currentDate()));
    EXPECT_TRUE(log.contains(QStringLiteral("KWT-FrmSmsUdp-addSMS_DB:0 "))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("records refused here"))) << log.toStdString();
}

// The service's confirmation may come in a turn of work that holds the store (a card import's
// save, a restore): the batch it took is recorded once the store is free, not refused and lost.
TEST_F(UdpBatchEmulatorTest, ABatchConfirmedWhileTheStoreIsHeldIsRecordedOnceItIsFree) {
    // An open appender keeps the store held until holder is reset.
    auto holder = store->BeginAppend(QStringLiteral("CdIn"));
    ASSERT_TRUE(holder);
    SmsUdpEngine engine(config, store, clock);
    ASSERT_TRUE(engine.startNormal(twoRecipients(QStringLiteral("hello"))));
    // The writing label shows that the confirmation came and the engine is now waiting for the
    // store.
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.label() == kUdpWritingText; }, 60000));
    // A few checks of the store go by while it is held.
    QTest::qWait(3 * kStoreFreeCheckMs);
    EXPECT_FALSE(engine.isFinished());
    holder.reset();
    EXPECT_TRUE(engine.waitFinished());
    EXPECT_EQ(engine.outcome(), Outcome::Sent);
    // "hello" fits in one part, so the two recipients give two rows.
    EXPECT_EQ(sentRows()->recordCount(), 2);
}

// A quit asked as the service confirms the batch (its records not written yet, the store free
// or held) lets the windows and the store go only once the records are written.
TEST_F(UdpBatchEmulatorTest, AQuitAskedAsTheBatchIsConfirmedWaitsForItsRecords) {
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "store held" : "store free");
        std::unique_ptr<RecordAppender> holder;
        if (held) {
            holder = store->BeginAppend(QStringLiteral("CdIn"));
            ASSERT_TRUE(holder);
        }
        // Both rounds use the same store, so the second round counts only its own rows.
        const qint64 before = sentRows()->recordCount();
        SmsUdpEngine engine(config, store, clock);
        std::optional<qint64> rowsAtQuit;
        QObject quit;
        // The quit is asked at the moment the label turns to writing. Its callback records how
        // many rows were written by the time WorkScope lets it run.
        QObject::connect(&engine, &SmsUdpEngine::labelChanged, &quit, [&](const QString& label) {
            if (label == kUdpWritingText)
                WorkScope::stopAll(&quit, [&] { rowsAtQuit = sentRows()->recordCount() - before; });
        });
        ASSERT_TRUE(engine.startNormal(twoRecipients(QStringLiteral("hello"))));
        ASSERT_TRUE(QTest::qWaitFor([&] { return engine.label() == kUdpWritingText; }, 60000));
        if (held) {
            QTest::qWait(3 * kStoreFreeCheckMs);
            // While the store is held, the quit has not completed.
            EXPECT_FALSE(rowsAtQuit.has_value());
            holder.reset();
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return rowsAtQuit.has_value(); }, 60000));
        // Both records were written before the quit ran.
        EXPECT_EQ(*rowsAtQuit, 2);
        EXPECT_EQ(engine.outcome(), Outcome::Sent);
    }
}

TEST_F(UdpBatchEmulatorTest, HostOfAnHttpsBaseWithPortAndPathIsUsed) {
    // The UDP host is taken from an https base that has a port and a path, and the batch still
    // reaches the emulator.
    gServerUrl = QStringLiteral("https://localhost:%1/SMSService").arg(s_emu->httpsPort());
    SmsUdpEngine engine(config, store, clock);
    ASSERT_TRUE(engine.startNormal(twoRecipients(QStringLiteral("你好"))));
    EXPECT_TRUE(engine.waitFinished());
    EXPECT_EQ(engine.outcome(), Outcome::Sent);
    EXPECT_EQ(sentRows()->recordCount(), 2);
}

TEST_F(UdpBatchEmulatorTest, SilentServiceGetsFourHeadFramesThenTheBusyBox) {
    // Head frames are silenced; a 30 ms announce interval makes the four attempts quick.
    ASSERT_TRUE(s_emu->addRule(QJsonObject{{"on", "udp:batch"}, {"kind", "head"}, {"action", "silence"}}));
    config.announceIntervalMs = 30;
    SmsUdpEngine engine(config, store, clock);
    ASSERT_TRUE(engine.startNormal(twoRecipients(QStringLiteral("你好"))));
    EXPECT_FALSE(engine.waitFinished());
    EXPECT_EQ(engine.outcome(), Outcome::GivenUp);
    EXPECT_EQ(engine.finalMessage(), QStringLiteral("网络繁忙，请稍后再提交！"));
    // The spin lets any late fifth head frame or packet show up before counting.
    test::spin(150);  // nothing more goes out afterwards
    EXPECT_EQ(entries(QStringLiteral("head")).size(), 4);
    EXPECT_TRUE(entries(QStringLiteral("packet")).isEmpty());
    EXPECT_EQ(sentRows()->recordCount(), 0);
}

TEST_F(UdpBatchEmulatorTest, ResendRequestSendsPacketsInTheOrderAsked) {
    ASSERT_TRUE(s_emu->addRule(QJsonObject{
        {"on", "udp:poll"}, {"action", "reply"}, {"texts", QJsonArray{"B:A:3,1:E"}}, {"to", "batch"}, {"times", 1}}));
    NormalBatch b = twoRecipients(QStringLiteral("hi"));
    QStringList numbers;
    b.items.clear();
    // 150 recipients make the batch at least three packets long, so that packet 3 exists.
    for (int i = 0; i < 150; ++i) {
        numbers << QString::number(13900000000LL + i);
        b.items.append({numbers.last() + "K", numbers.last()});
    }
    b.Phones = numbers.join(',');
    SmsUdpEngine engine(config, store, clock);
    ASSERT_TRUE(engine.startNormal(b));
    ASSERT_GE(engine.packetCount(), 3);
    EXPECT_TRUE(engine.waitFinished());

    QList<int> numbersSent;
    for (const auto& v : entries(QStringLiteral("packet"))) numbersSent.append(v.toObject()["number"].toInt());
    const int n = engine.packetCount();
    // The full run of n packets, then the two packets asked for, in the order asked.
    ASSERT_EQ(numbersSent.size(), n + 2);
    EXPECT_EQ(numbersSent.mid(n), (QList<int>{3, 1}));
    EXPECT_EQ(sentRows()->recordCount(), 150);
}

TEST_F(UdpBatchEmulatorTest, FailureReportEndsWithoutRecords) {
    // Every poll is answered with a failure report.
    ASSERT_TRUE(s_emu->addRule(QJsonObject{{"on", "udp:poll"}, {"action", "reply"}, {"texts", QJsonArray{"B:D:2:E"}}}));
    SmsUdpEngine engine(config, store, clock);
    ASSERT_TRUE(engine.startNormal(twoRecipients(QStringLiteral("你好"))));
    EXPECT_FALSE(engine.waitFinished());
    EXPECT_EQ(engine.outcome(), Outcome::Failed);
    EXPECT_EQ(engine.finalMessage(), QStringLiteral("短信发送失败！"));
    EXPECT_EQ(sentRows()->recordCount(), 0);
}

TEST_F(UdpBatchEmulatorTest, NoFinalStateEndsAtThePollLimit) {
    ASSERT_TRUE(s_emu->addRule(QJsonObject{{"on", "udp:poll"}, {"action", "drop"}}));
    // Polls are dropped; the engine gives up after 41 polls, and the 10 ms interval keeps that
    // short.
    config.pollIntervalMs = 10;
    SmsUdpEngine engine(config, store, clock);
    ASSERT_TRUE(engine.startNormal(twoRecipients(QStringLiteral("你好"))));
    EXPECT_FALSE(engine.waitFinished());
    EXPECT_EQ(engine.outcome(), Outcome::TimedOut);
    EXPECT_EQ(engine.label(), QStringLiteral("请检查一下你的网络，短信发送可能已超时，请联系客服查询"));
    EXPECT_EQ(
        engine.finalMessage(),
        QStringLiteral("网络阻塞或异常当前发送已超时，重发前请联系客服查询本次提交状态！\r\n给您带来的不便还请见谅！"));
    EXPECT_EQ(engine.pollsSent(), 41);
    // The spin shows that no poll goes out after the limit.
    test::spin(100);
    EXPECT_EQ(entries(QStringLiteral("poll")).size(), 41);
    EXPECT_EQ(sentRows()->recordCount(), 0);
}

TEST_F(UdpBatchEmulatorTest, ConfirmationFromAForeignAddressChangesNothing) {
    // The first polls are answered only from another address, with a failure; the service's
    // own answer that follows decides.
    ASSERT_TRUE(s_emu->addRule(QJsonObject{
        {"on", "udp:poll"}, {"action", "reply"}, {"texts", QJsonArray{"B:D:2:E"}}, {"foreign", true}, {"times", 3}}));
    SmsUdpEngine engine(config, store, clock);
    ASSERT_TRUE(engine.startNormal(twoRecipients(QStringLiteral("你好"))));
    EXPECT_TRUE(engine.waitFinished());
    EXPECT_EQ(engine.outcome(), Outcome::Sent);
    // At least three polls get only the foreign failure, and a later one gets the service's own
    // answer.
    EXPECT_GE(entries(QStringLiteral("poll")).size(), 4);
    EXPECT_EQ(sentRows()->recordCount(), 2);
}

TEST_F(UdpBatchEmulatorTest, CustomBatchUsesItsHeadAndWritesItsRows) {
    CstBatch b;
    b.rsSend = {{QStringLiteral("13800000001"),
                 QStringLiteral("甲"),
                 {QStringLiteral("王先生您好"), QStringLiteral("(2/2)续")}},
                {QStringLiteral("13800000002"), QStringLiteral("乙"), {QStringLiteral("李女士您好")}}};
    QStringList items;
    for (const CstRecipient& r : b.rsSend)
        for (const QString& t : r.subCt) items << r.phone + QLatin1Char(',') + t;
    b.sCt = items.join(kUS);
    b.PhoneCount = 3;
    b.SendT = 1;
    b.SendTime = QStringLiteral("2024-05-07 09:00");
    // The custom batch runs with gSendMode 1; SetUp sets 0 for the other tests.
    gSendMode = 1;

    SmsUdpEngine engine(config, store, clock);
    ASSERT_TRUE(engine.startCustom(b));
    EXPECT_TRUE(engine.waitFinished());
    EXPECT_EQ(engine.outcome(), Outcome::Sent);

    // Every batch datagram of the custom batch carries head 0x78.
    for (const auto& v : s_emu->datagrams("batch")) EXPECT_EQ(v.toObject()["head"].toInt(), 0x78);
    const QJsonObject decoded = s_emu->batches().first().toObject();
    EXPECT_TRUE(decoded["custom"].toBool());
    EXPECT_TRUE(decoded["valid"].toBool()) << decoded["error"].toString().toStdString();
    EXPECT_EQ(decoded["flag"].toString(), QStringLiteral("2"));
    EXPECT_EQ(decoded["send_time"].toString(), QStringLiteral("2024-05-07 09:00"));
    EXPECT_EQ(decoded["items"].toArray().size(), 3);

    const RecordsetPtr rs = sentRows();
    ASSERT_EQ(rs->recordCount(), 3);
    rs->setSort(QStringLiteral("ID"));
    rs->moveFirst();
    EXPECT_EQ(rs->text(u"Content"), QStringLiteral("王先生您好"));
    // A custom row's Note holds the recipient's name, and its SendDate is the scheduled SendTime,
    // not the clock's time.
    EXPECT_EQ(rs->text(u"Note"), QStringLiteral("甲"));
    EXPECT_EQ(rs->dateTime(u"SendDate"), QDateTime(QDate(2024, 5, 7), QTime(9, 0)));
    rs->moveLast();
    EXPECT_EQ(rs->text(u"RevCode"), QStringLiteral("13800000002"));
    EXPECT_EQ(rs->integer(u"State"), 1);
}

// The modal window as a send path calls it: boxes answer themselves and are traced.
TEST_F(UdpBatchEmulatorTest, ModalWindowReturnsTrueAfterTheSuccessBox) {
    const QString trace = home.file(QStringLiteral("trace.txt"));
    // The trace file records each box's kind, title and text; auto-answer closes the boxes with
    // OK.
    qputenv("TAVOSMS_MSGTRACE", trace.toUtf8());
    qputenv("TAVOSMS_AUTOANSWER", "ok");
    // The window writes its records through gDataSets.
    gDataSets = store;
    const FrmSmsUdp::Deps deps{appPrompter(), [this] { return config; }};
    // The window and its box give back the busy cursor the caller pushed: count the pops
    // on a stack deep enough never to reach its floor.
    for (int i = 0; i < 8; ++i) PushBusyCursor();
    const qsizetype depth = gCursorStack.size();

    const NormalBatch b = twoRecipients(QStringLiteral("你好"));
    // A timer that tries to send while the window is up is turned away.
    std::optional<bool> nested;
    // The timer fires inside the first send's modal loop; that nested send is refused with false
    // and is logged with code 400.
    QTimer::singleShot(0, [&] { nested = FrmSmsUdp::SendUdp(b, nullptr, deps); });
    const bool sent = FrmSmsUdp::SendUdp(b.txtCt, b.Ct, b.Phones, 0, QString(), b.items, nullptr, deps);

    // The rule is added after the first send, so only the second send fails.
    ASSERT_TRUE(s_emu->addRule(QJsonObject{{"on", "udp:poll"}, {"action", "reply"}, {"texts", QJsonArray{"B:D:2:E"}}}));
    const bool failed = FrmSmsUdp::SendUdp(b, nullptr, deps);
    // 5 pops: two for each of the two sends and one for the refused call.
    const qsizetype pops = depth - gCursorStack.size();
    while (gCursorStack.size() > 1) PopBusyCursor();
    qunsetenv("TAVOSMS_MSGTRACE");
    qunsetenv("TAVOSMS_AUTOANSWER");

    EXPECT_TRUE(sent);
    EXPECT_FALSE(failed);
    ASSERT_TRUE(nested.has_value());
    EXPECT_FALSE(*nested);
    EXPECT_TRUE(
        test::readText(ErrorLogPath(QDate::currentDate())).contains(QStringLiteral("KWT-frmSmsUdp-SendUdp:400")));
    EXPECT_EQ(pops, 5);  // per send: the result box on load, the window on closing; one for the refused call
    // Two batches went out because the refused call sent nothing; rows exist only for the
    // successful send.
    EXPECT_EQ(s_emu->batches().size(), 2);
    EXPECT_EQ(sentRows()->recordCount(), 2);
    EXPECT_EQ(test::readText(trace),
              QStringLiteral("message\tTavoSMS\t短信发送成功!\nmessage\tTavoSMS\t短信发送失败！\n"));
}

// A batch sent without a window of its own is a window of the main window, not of the window in
// front: the program may close that one (the progress window, a box) while the batch runs.
TEST_F(UdpBatchEmulatorTest, ABatchWithoutAnOwnerIsAWindowOfTheMainWindow) {
    qputenv("TAVOSMS_AUTOANSWER", "ok");
    gDataSets = store;
    QMainWindow main;
    main.show();
    QWidget front;
    front.show();
    // Another window is made active, so it is the window in front while the batch's window opens.
    front.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&front));

    // A QPointer reads as null if the owner is destroyed before the check.
    QPointer<QWidget> owner;
    bool seen = false;
    // The timer runs inside the send's modal loop and records the parent of the batch window that
    // is showing.
    QTimer::singleShot(0, [&] {
        if (QWidget* batch = QApplication::activeModalWidget()) {
            seen = true;
            owner = batch->parentWidget();
        }
    });
    const bool sent = FrmSmsUdp::SendUdp(twoRecipients(QStringLiteral("你好")), nullptr,
                                         FrmSmsUdp::Deps{appPrompter(), [this] { return config; }});
    qunsetenv("TAVOSMS_AUTOANSWER");

    EXPECT_TRUE(sent);
    ASSERT_TRUE(seen);
    EXPECT_EQ(owner.data(), &main);
}

}  // namespace
}  // namespace tavo
