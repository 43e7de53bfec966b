// The batch link's state machine against a stand-in service in the test process: which
// replies it takes, resend order, foreign senders, refused batches; and whose replies the SQL
// link takes.

#include "client/common/ErrLog.h"
#include "client/common/Session.h"
#include "client/protocol/SmsUdpEngine.h"
#include "client/protocol/frmUdpShort.h"
#include "client/protocol/smsPtl.h"
#include "tests/protocol/UdpTestSupport.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>
#include <QDate>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <functional>

namespace tavo {
namespace {

using test::FakeUdpService;

class UdpBatchStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSession();
        gServerUrl = QStringLiteral("http://127.0.0.1:8080");
        gUsID = QStringLiteral("10001");
        gAccount = QStringLiteral("admin");
        config.batchPort = service.batchPort();
        config.pollPort = service.pollPort();
        config.announceIntervalMs = 30;
        config.pollIntervalMs = 25;
        config.packetGapMs = 0;
    }
    void TearDown() override { ResetSession(); }

    // A normal batch to `count` numbers (about 12 payload bytes per number).
    static NormalBatch batchTo(int count) {
        NormalBatch b;
        b.txtCt = QStringLiteral("hello");
        b.Ct = QStringLiteral("hello");
        QStringList numbers;
        for (int i = 0; i < count; ++i) {
            numbers << QString::number(13800000000LL + i);
            b.items.append({numbers.last() + QLatin1Char('K'), numbers.last()});
        }
        b.Phones = numbers.join(QLatin1Char(','));
        return b;
    }

    test::TempHome home;
    FakeUdpService service;
    UdpConfig config;
};

TEST_F(UdpBatchStateTest, ReplyShapesThatAcceptTheBatch) {
    struct Case {
        const char* reply;
        bool accepted;
    } cases[] = {
        {"B:B:7:E", true},   {"X:B:7:E", true}, {"B:B:7:X", true},  {"X:B:7:X", false}, {"B:B:7", false},
        {"B:B:7:E:", false}, {"B:B", false},    {"B:C:7:E", false}, {"", false},
    };
    for (const Case& c : cases) {
        FakeUdpService svc;
        UdpConfig cfg = config;
        cfg.batchPort = svc.batchPort();
        cfg.pollPort = svc.pollPort();
        cfg.announceCount = 2;
        svc.onBatch = [&](const FakeUdpService::In& in) {
            if (test::decodeFrame(in.data).number == 0) svc.replyBatch(in, QString::fromUtf8(c.reply));
        };
        svc.onPoll = [&](const FakeUdpService::In& in) { svc.replyPoll(in, QStringLiteral("B:D:1:E")); };

        SmsUdpEngine engine(cfg);
        ASSERT_TRUE(engine.startNormal(batchTo(2)));
        engine.waitFinished();
        EXPECT_EQ(engine.result(), c.accepted) << c.reply;
        EXPECT_EQ(svc.packetNumbers().isEmpty(), !c.accepted) << c.reply;
        if (c.accepted) {
            EXPECT_EQ(gBatchID, QStringLiteral("7")) << c.reply;
            EXPECT_EQ(svc.pollIn.first().data, QByteArray("B:C:7:E"));
        } else {
            EXPECT_EQ(engine.outcome(), SmsUdpEngine::Outcome::GivenUp) << c.reply;
            EXPECT_EQ(svc.headFrames(), 2) << c.reply;
        }
    }
}

TEST_F(UdpBatchStateTest, ResendsListedPacketsInOrderAndSkipsUnknownOnes) {
    bool resendAsked = false;
    service.onBatch = [&](const FakeUdpService::In& in) {
        const test::Frame f = test::decodeFrame(in.data);
        if (f.number == 0) {
            // Before a batch id exists a resend request means nothing.
            service.replyBatch(in, QStringLiteral("B:A:1:E"));
            if (service.headFrames() == 2) service.replyBatch(in, QStringLiteral("B:B:55:E"));
        } else if (f.number == f.total && !resendAsked) {
            resendAsked = true;
            service.replyBatch(in, QStringLiteral("B:A:3,1:E"));
        }
    };
    int polls = 0;
    service.onPoll = [&](const FakeUdpService::In& in) {
        if (++polls == 3) {
            service.replyBatch(service.batchIn.last(), QStringLiteral("B:A:9,x,0:E"));  // none of these exist
        } else if (polls == 6) {
            service.replyPoll(in, QStringLiteral("B:D:1:E"));
        } else {
            service.replyPoll(in, QStringLiteral("B:D:0:E"));  // still working
        }
    };

    SmsUdpEngine engine(config);
    ASSERT_TRUE(engine.startNormal(batchTo(200)));  // about 2,400 bytes: 5 packets
    ASSERT_EQ(engine.packetCount(), 5);
    engine.waitFinished();

    EXPECT_TRUE(engine.result());
    EXPECT_EQ(service.headFrames(), 2);
    EXPECT_EQ(service.packetNumbers(), (QList<int>{1, 2, 3, 4, 5, 3, 1}));
    // Every packet carries its slice of the one sealed payload, in a normal batch's frame.
    for (const test::Frame& f : service.frames()) {
        EXPECT_TRUE(f.ok);
        EXPECT_EQ(f.head, smsPtl::kNormalHead);
        EXPECT_EQ(f.total, 5);
        if (f.number > 0) {
            EXPECT_EQ(f.data, PacketSlice(engine.sealedPayload(), f.number));
        }
    }
}

// The first acceptance names the batch. Acceptances under other ids, before or after the
// packets went out (late replies to an earlier batch, say), neither re-target it nor send it
// again; the same id again still sends the whole batch once more.
TEST_F(UdpBatchStateTest, AcceptanceUnderAnotherIdIsPassedOver) {
    bool lateSent = false;
    service.onBatch = [&](const FakeUdpService::In& in) {
        const test::Frame f = test::decodeFrame(in.data);
        if (f.number == 0) {
            service.replyBatch(in, QStringLiteral("B:B:3:E"));
        } else if (f.number == f.total && !lateSent) {
            lateSent = true;
            service.replyBatch(in, QStringLiteral("B:B:999:E"));
        }
    };
    int polls = 0;
    service.onPoll = [&](const FakeUdpService::In& in) {
        ++polls;
        if (polls == 2) service.replyBatch(service.batchIn.last(), QStringLiteral("B:B:777:E"));
        if (polls == 3) service.replyBatch(service.batchIn.last(), QStringLiteral("B:B:3:E"));  // the same id
        // Only a poll for batch 3, once the repeat has gone out, hears that it was sent.
        const bool done = in.data == QByteArray("B:C:3:E") && service.packetNumbers().size() == 6;
        service.replyPoll(in, done ? QStringLiteral("B:D:1:E") : QStringLiteral("B:D:0:E"));
    };

    SmsUdpEngine engine(config);
    ASSERT_TRUE(engine.startNormal(batchTo(120)));  // about 1,450 bytes: 3 packets
    ASSERT_EQ(engine.packetCount(), 3);
    engine.waitFinished();

    EXPECT_TRUE(engine.result());
    EXPECT_EQ(gBatchID, QStringLiteral("3"));
    EXPECT_EQ(service.packetNumbers(), (QList<int>{1, 2, 3, 1, 2, 3}));
    for (const FakeUdpService::In& poll : service.pollIn) EXPECT_EQ(poll.data, QByteArray("B:C:3:E"));
}

// A batch whose packets take longer to go out than the polls wait: the wait for the final
// state counts from the last packet, so every packet goes before the batch is given up.
TEST_F(UdpBatchStateTest, ThePollLimitCountsFromTheLastPacket) {
    config.packetGapMs = 10;
    config.pollIntervalMs = 2;
    config.pollCount = 3;
    service.onBatch = [&](const FakeUdpService::In& in) {
        if (test::decodeFrame(in.data).number == 0) service.replyBatch(in, QStringLiteral("B:B:8:E"));
    };
    service.onPoll = [&](const FakeUdpService::In& in) { service.replyPoll(in, QStringLiteral("B:D:0:E")); };

    SmsUdpEngine engine(config);
    ASSERT_TRUE(engine.startNormal(batchTo(1200)));  // about 14,400 bytes: 29 packets
    ASSERT_EQ(engine.packetCount(), 29);
    engine.waitFinished();
    EXPECT_EQ(engine.outcome(), SmsUdpEngine::Outcome::TimedOut);
    // Polls also went while the packets were going out; the last three came after them.
    EXPECT_TRUE(test::waitUntil([&] { return service.packetNumbers().size() == 29; }, 2000));
    QList<int> all;
    for (int n = 1; n <= 29; ++n) all << n;
    EXPECT_EQ(service.packetNumbers(), all);
    EXPECT_GE(engine.pollsSent(), 3);
}

// Only the service's address and the port a socket sends to count: an acceptance and a "sent"
// state from anywhere else (another machine, another port of the service's machine, the
// service's other port) change nothing, and one error-log line tells of them per batch.
TEST_F(UdpBatchStateTest, DatagramsFromAnywhereButTheServicePortArePassedOver) {
    ASSERT_TRUE(service.foreignReady()) << "127.0.0.2 is not usable on this machine";
    using In = FakeUdpService::In;
    struct Case {
        const char* name;
        std::function<void(const In&, const QString&)> toBatchSocket;
        std::function<void(const In&, const QString&)> toQuerySocket;
    } cases[] = {
        {"another address", [&](const In& in, const QString& t) { service.fromForeign(in, t); },
         [&](const In& in, const QString& t) { service.fromForeign(in, t); }},
        {"another port", [&](const In& in, const QString& t) { service.fromStrayPort(in, t); },
         [&](const In& in, const QString& t) { service.fromStrayPort(in, t); }},
        {"the service's other port", [&](const In& in, const QString& t) { service.fromPollPort(in, t); },
         [&](const In& in, const QString& t) { service.fromBatchPort(in, t); }},
    };
    const auto strayLines = [] {
        return test::readText(ErrorLogPath(QDate::currentDate())).count(QStringLiteral("KWT-frmSmsUdp-ReadUdp:"));
    };

    for (const Case& c : cases) {
        service.batchIn.clear();
        service.pollIn.clear();
        const int linesBefore = strayLines();
        service.onBatch = [&](const In& in) {
            if (test::decodeFrame(in.data).number != 0) return;
            if (service.headFrames() == 1) {
                c.toBatchSocket(in, QStringLiteral("B:B:666:E"));  // not taken: the announce goes on
            } else {
                service.replyBatch(in, QStringLiteral("B:B:56:E"));
            }
        };
        service.onPoll = [&](const In& in) {
            c.toQuerySocket(in, QStringLiteral("B:D:1:E"));
            if (service.pollIn.size() == 3) service.replyPoll(in, QStringLiteral("B:D:2:E"));
        };

        SmsUdpEngine engine(config);
        ASSERT_TRUE(engine.startNormal(batchTo(2))) << c.name;
        engine.waitFinished();

        EXPECT_EQ(engine.outcome(), SmsUdpEngine::Outcome::Failed) << c.name;
        EXPECT_EQ(engine.finalMessage(), QStringLiteral("短信发送失败！")) << c.name;
        EXPECT_EQ(service.headFrames(), 2) << c.name;
        EXPECT_EQ(gBatchID, QStringLiteral("56")) << c.name;
        EXPECT_EQ(service.pollIn.size(), 3) << c.name;
        EXPECT_EQ(strayLines(), linesBefore + 1) << c.name << ": one line for four stray datagrams";
    }

    // The service's own answers alone write nothing.
    const int linesBefore = strayLines();
    service.onBatch = [&](const In& in) {
        if (test::decodeFrame(in.data).number == 0) service.replyBatch(in, QStringLiteral("B:B:57:E"));
    };
    service.onPoll = [&](const In& in) { service.replyPoll(in, QStringLiteral("B:D:2:E")); };
    SmsUdpEngine engine(config);
    ASSERT_TRUE(engine.startNormal(batchTo(2)));
    engine.waitFinished();
    EXPECT_EQ(engine.outcome(), SmsUdpEngine::Outcome::Failed);
    EXPECT_EQ(strayLines(), linesBefore);
}

// The SQL link takes a reply only from the address and SQL port its statement went to;
// whatever else comes is passed over, one error-log line per statement.
TEST(UdpSqlLinkPeerTest, OnlyTheServiceSqlPortAnswers) {
    test::TempHome home;
    ResetSession();
    gServerUrl = QStringLiteral("http://127.0.0.1:8080");
    QUdpSocket service, stray, foreign;
    ASSERT_TRUE(service.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    ASSERT_TRUE(stray.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    ASSERT_TRUE(foreign.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0)) << "127.0.0.2 is not usable here";
    UdpConfig config;
    config.sqlPort = service.localPort();
    const auto strayLines = [] {
        return test::readText(ErrorLogPath(QDate::currentDate())).count(QStringLiteral("KWT-frmUdpShort-ReadSQL:"));
    };

    struct Case {
        const char* name;
        QUdpSocket* sender;
    } cases[] = {{"another port", &stray}, {"another address", &foreign}};
    frmUdpShort link(config);
    for (const Case& c : cases) {
        const int linesBefore = strayLines();
        link.SendSQL(QStringLiteral("Delete From tblRevOpt Where usID=10001"));
        ASSERT_TRUE(test::waitUntil([&] { return service.hasPendingDatagrams(); })) << c.name;
        const QNetworkDatagram statement = service.receiveDatagram();
        c.sender->writeDatagram(sealRc4(QStringLiteral("OK")), statement.senderAddress(), statement.senderPort());
        c.sender->writeDatagram(sealRc4(QStringLiteral("OK")), statement.senderAddress(), statement.senderPort());
        EXPECT_FALSE(link.WaitReply(300)) << c.name;
        EXPECT_FALSE(link.isOK()) << c.name;
        EXPECT_EQ(strayLines(), linesBefore + 1) << c.name;

        service.writeDatagram(sealRc4(QStringLiteral("ERR")), statement.senderAddress(), statement.senderPort());
        EXPECT_TRUE(link.WaitReply(5000)) << c.name;
        EXPECT_EQ(link.sRev(), QStringLiteral("ERR")) << c.name;
    }
    ResetSession();
}

TEST_F(UdpBatchStateTest, BatchWithATabInAFieldIsRefusedAndLogged) {
    struct Case {
        const char* what;
        std::function<void(NormalBatch&)> spoil;
    } cases[] = {
        {"parts", [](NormalBatch& b) { b.Ct = QStringLiteral("a\tb"); }},
        {"numbers", [](NormalBatch& b) { b.Phones += QStringLiteral("\t"); }},
        {"account", [](NormalBatch&) { gAccount = QStringLiteral("ad\tmin"); }},
    };
    for (const Case& c : cases) {
        gAccount = QStringLiteral("admin");
        NormalBatch b = batchTo(2);
        c.spoil(b);
        SmsUdpEngine engine(config);
        QList<SmsUdpEngine::Outcome> finished;
        QObject::connect(&engine, &SmsUdpEngine::finished,
                         [&](SmsUdpEngine::Outcome o, const QString&) { finished.append(o); });
        EXPECT_FALSE(engine.startNormal(b)) << c.what;
        EXPECT_EQ(finished, QList<SmsUdpEngine::Outcome>{SmsUdpEngine::Outcome::Refused}) << c.what;
        EXPECT_FALSE(engine.result());
    }

    CstBatch cst;
    cst.sCt = QStringLiteral("13800000001,a\tb");
    cst.PhoneCount = 1;
    cst.rsSend = {{"13800000001", QString(), {QStringLiteral("a\tb")}}};
    SmsUdpEngine engine(config);
    EXPECT_FALSE(engine.startCustom(cst));

    test::spin(100);
    EXPECT_TRUE(service.batchIn.isEmpty());
    const QString log = test::readText(ErrorLogPath(QDate::currentDate()));
    EXPECT_EQ(log.count(QStringLiteral("KWT-frmSmsUdp-SendUdp:")), 3) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("KWT-frmSmsUdp-SendCstUdp:")), 1) << log.toStdString();
}

TEST_F(UdpBatchStateTest, WithoutAServiceAddressTheBatchIsGivenUpInTime) {
    gServerUrl.clear();
    SmsUdpEngine engine(config);
    ASSERT_TRUE(engine.startNormal(batchTo(1)));
    engine.waitFinished();
    EXPECT_EQ(engine.outcome(), SmsUdpEngine::Outcome::GivenUp);
    EXPECT_EQ(engine.finalMessage(), QStringLiteral("网络繁忙，请稍后再提交！"));
    EXPECT_EQ(engine.headFramesSent(), 4);  // counted although none could go out
}

}  // namespace
}  // namespace tavo
