// A custom batch made from its recipients: the same payload bytes as its items joined and
// sealed at once, made in runs with a turn between them and kept apart from what the caller
// does meanwhile; a batch too large for one frame is refused before anything goes out; and
// the largest send the custom page lets through fits one batch.
#include "client/common/ErrLog.h"
#include "client/common/Session.h"
#include "client/protocol/SmsUdpEngine.h"
#include "client/protocol/smsPtl.h"
#include "client/send/CstBatchLink.h"
#include "client/send/CustomSendController.h"
#include "tests/support/FixedClock.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/SendFakes.h"
#include "tests/support/TempHome.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace tavo {
namespace {

struct Session {
    Session() {
        ResetSession();
        gUsID = QStringLiteral("E001");
        gAccount = QStringLiteral("acc");
    }
    ~Session() { ResetSession(); }
};

struct Made {
    bool started = false;
    SmsUdpEngine::Outcome outcome = SmsUdpEngine::Outcome::Running;
    QByteArray sealed;
    int turns = 0;
    int headFrames = 0;
};

// What the engine makes of a batch (no service address: nothing can go out).
Made make(const CstBatch& b, const std::function<void()>& inTurn = {}) {
    Made m;
    SmsUdpEngine engine;
    engine.setBuildYield([&] {
        ++m.turns;
        if (inTurn) inTurn();
    });
    m.started = engine.startCustom(b);
    m.outcome = engine.outcome();
    m.sealed = engine.sealedPayload();
    m.headFrames = engine.headFramesSent();
    return m;
}

// The bytes of the batch's items joined whole, in the payload, sealed at once.
QByteArray sealedWhole(const CstBatch& b) {
    return SealUdpPayload(
        BuildCstPayload(gUsID, gAccount, JoinCstItems(b.rsSend), PayloadFlag(gSendMode, b.SendT), b.SendTime));
}

CstBatch batchOf(QList<CstRecipient> rows, qint16 sendT) {
    CstBatch b;
    b.rsSend = std::move(rows);
    for (const CstRecipient& r : b.rsSend) b.PhoneCount += qint32(r.subCt.size());
    b.SendT = sendT;
    if (sendT == 1) b.SendTime = QStringLiteral("2026-03-11 09:00");
    return b;
}

TEST(CustomBatch, SameBytesAsTheItemsJoinedAndSealedAtOnce) {
    Session s;
    const struct Case {
        const char* what;
        QList<CstRecipient> rows;
    } cases[] = {
        {"parts and Chinese texts",
         {{QStringLiteral("13800000001"),
           QStringLiteral("备注"),
           {QStringLiteral("(1/2)您好(待续)"), QStringLiteral("(2/2)再见")}},
          {QStringLiteral("055112345678"), QString(), {QStringLiteral("丙")}}}},
        {"a recipient without parts first",
         {{QStringLiteral("13800000001"), QString(), {}},
          {QStringLiteral("13800000002"), QString(), {QStringLiteral("x")}}}},
        {"characters the code page lacks and one it takes as a byte",
         {{QStringLiteral("13800000001"), QString(), {QStringLiteral("a😀b€c")}}}},
        {"an empty part", {{QStringLiteral("13800000001"), QString(), {QString(), QStringLiteral("y")}}}},
    };
    for (const Case& k : cases) {
        for (const qint16 sendT : {qint16(0), qint16(1)}) {
            for (const qint16 mode : {qint16(0), qint16(1)}) {
                SCOPED_TRACE(testing::Message() << k.what << ", timed " << sendT << ", mode " << mode);
                gSendMode = mode;
                const CstBatch fromRows = batchOf(k.rows, sendT);
                CstBatch joined = fromRows;
                joined.sCt = JoinCstItems(joined.rsSend);
                const QByteArray expected = sealedWhole(fromRows);
                const Made whole = make(joined), runs = make(fromRows);
                ASSERT_TRUE(runs.started);
                EXPECT_EQ(whole.sealed, expected);
                EXPECT_EQ(runs.sealed, expected);
                EXPECT_EQ(fromRows.itemsText(), joined.sCt);
            }
        }
    }
}

// The most one send of the custom page holds (10,000 messages of 300 two-byte characters) is
// made in runs of bounded size with a turn after each; the caller's batch emptied in a turn
// changes nothing of the batch on its way.
TEST(CustomBatch, ALargeBatchIsMadeInRunsAndKeepsTheRecipientsAsHandedOver) {
    Session s;
    const QString text = QString(300, QChar(u'字'));
    QList<CstRecipient> rows;
    for (int i = 0; i < 10000; ++i) rows.append({QString::number(13000000000LL + i), QString(), {text}});
    CstBatch batch = batchOf(rows, 0);
    const QByteArray expected = sealedWhole(batch);

    const Made m = make(batch, [&] {
        batch.rsSend.clear();
        batch.rsSend.append({QStringLiteral("13999999999"), QString(), {QStringLiteral("x")}});
    });
    EXPECT_EQ(m.sealed, expected);
    // At most a megabyte of payload is made between two turns.
    EXPECT_GE(m.turns, expected.size() / (1 << 20) + 1);
    EXPECT_EQ(batch.rsSend.size(), 1);
}

// Too large for the frames: refused with an error-log line, nothing sent. A batch that
// cannot fit even at one byte a character costs no run; one found too large while it is
// made stops there, after about the runs of a batch that fills the frames.
TEST(CustomBatch, ABatchTooLargeForOneFrameIsRefusedBeforeAnythingGoesOut) {
    Session s;
    test::TempHome home;
    const qsizetype capacity = qsizetype(kMaxBatchPackets) * smsPtl::kPacketSize;
    const auto batchTo = [](qsizetype recipients, const QString& text) {
        QList<CstRecipient> rows;
        rows.reserve(recipients);
        for (qsizetype i = 0; i < recipients; ++i) rows.append({QString::number(13000000000LL + i), QString(), {text}});
        return batchOf(rows, 0);
    };
    const struct Case {
        const char* what;
        QString text;
        int bytesPerChar;
        double frames;  // the payload's size in frames' worth
        bool noRun;
    } cases[] = {
        {"too many characters", QString(300, QLatin1Char('a')), 1, 2.2, true},
        {"one-byte characters past the frames", QString(300, QLatin1Char('a')), 1, 1.8, false},
        {"two-byte characters past the frames", QString(300, QChar(u'字')), 2, 3.0, false},
    };
    int refusals = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const qsizetype perItem = 11 + 1 + 300 * k.bytesPerChar + 1;
        const Made m = make(batchTo(qsizetype(k.frames * double(capacity)) / perItem, k.text));
        EXPECT_FALSE(m.started);
        EXPECT_EQ(m.outcome, SmsUdpEngine::Outcome::Refused);
        EXPECT_TRUE(m.sealed.isEmpty());
        EXPECT_EQ(m.headFrames, 0);
        ++refusals;
        if (k.noRun) {
            EXPECT_EQ(m.turns, 0);
            continue;
        }
        const Made half = make(batchTo(capacity / 2 / perItem, k.text));
        ASSERT_TRUE(half.started);
        EXPECT_GT(m.turns, 0);
        EXPECT_LE(m.turns, 2 * half.turns + 2);
    }
    const QString log = test::readText(ErrorLogPath(QDate::currentDate()));
    EXPECT_EQ(log.count(QStringLiteral("more than a frame can number")), refusals) << log.toStdString();
}

class RecordingCstLink final : public ICstBatchLink {
public:
    bool SendCstUdp(const CstBatch& batch) override {
        batches.append(batch);
        return true;
    }
    QList<CstBatch> batches;
};

// The page sends at most 10,000 messages of at most 300 characters each: the largest such
// send, with the longest numbers and two-byte characters throughout, fits one batch, so the
// page's own limits are the room check of a custom send.
TEST(CustomBatch, TheLargestSendThePageTakesFitsOneBatch) {
    Session s;
    test::TempHome home;
    gOnline = true;
    gServerUrl = QStringLiteral("http://127.0.0.1:9");
    ScriptedPrompter prompter;
    FixedClock clock{QDateTime(QDate(2026, 3, 10), QTime(14, 10, 0))};
    test::ScriptedKeywordClient keyword;
    RecordingCstLink link;
    test::FakeCardDirectory cards;
    CustomSendController::Deps deps{prompter, clock, keyword, link, cards};
    deps.seal = [](const QString& t) { return t; };
    deps.pushBusyCursor = [] {};
    deps.popBusyCursor = [] {};
    CustomSendController c(deps);
    c.Form_Load();
    c.enterPage();

    const QString cell = QString(kCstLongestMessage, QChar(u'字'));
    QList<QStringList> rows;
    for (int i = 0; i < kCstMostParts; ++i) rows.append({QStringLiteral("0%1").arg(i, 11, 10, QLatin1Char('0')), cell});
    c.table().replace({QStringLiteral("手机号码"), QStringLiteral("A")}, rows);
    c.setTemplate(QStringLiteral("{A}"));
    // Whole messages (send mode 1), a quota for all of them.
    QTimer::singleShot(0, &keyword, [&] { keyword.reply(QStringLiteral("OK:1:70:300:%1").arg(kCstMostParts)); });
    c.xbCstSend_Click();
    ASSERT_EQ(link.batches.size(), 1) << prompter.texts().join(QLatin1Char('|')).toStdString();
    const CstBatch& b = link.batches[0];
    ASSERT_EQ(b.PhoneCount, kCstMostParts);
    ASSERT_EQ(b.rsSend.first().subCt.first().size(), kCstLongestMessage);

    gSendMode = 1;
    const Made m = make(b);
    ASSERT_TRUE(m.started);
    EXPECT_EQ(m.sealed.size(), qsizetype(kCstMostParts) * (12 + 1 + 2 * kCstLongestMessage + 1) - 1 +
                                   QByteArray("E001\tacc\t\t3").size());
    EXPECT_LE(PacketCount(m.sealed.size()), kMaxBatchPackets);
}

}  // namespace
}  // namespace tavo
