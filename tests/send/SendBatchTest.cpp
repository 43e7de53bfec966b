// A send's batch made from the recipient list's compact entries: the same payload bytes and
// records as the plain texts of the list give, made in runs with a turn between them and kept
// apart from what the list does meanwhile; a list too long for one batch is refused with the
// number one send can take, before anything is made or handed over.
#include "client/common/Session.h"
#include "client/common/WorkScope.h"
#include "client/protocol/SmsUdpEngine.h"
#include "client/protocol/smsPtl.h"
#include "client/protocol/ui/FrmSmsUdp.h"
#include "client/send/ComposeController.h"
#include "client/send/RecipientListModel.h"
#include "client/widgets/BusyCursor.h"
#include "client/widgets/InputHold.h"
#include "platform/store/Recordset.h"
#include "tests/support/FixedClock.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/SendFakes.h"
#include "tests/support/TempHome.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <malloc.h>

namespace tavo {
namespace {

// Bytes of the heap in use, mapped chunks included.
size_t heapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// Every kind of item the list holds: coded numbers (a leading zero, 15 digits), a card's name
// and a name that is a number, and numbers held whole (too long, letters, Chinese, an icon
// the entry has no room for).
void fillMixed(RecipientListModel& l) {
    l.add(QStringLiteral("13800000001"), QStringLiteral("13800000001"), kIconCard);
    l.add(QStringLiteral("05511234567"), QStringLiteral("05511234567"), kIconLandline);
    l.add(QStringLiteral("13800000002"), QStringLiteral("张三"), kIconCard);
    l.add(QStringLiteral("13800000003"), QStringLiteral("12345"), kIconCard);
    l.add(QStringLiteral("999999999999999"), QStringLiteral("999999999999999"), kIconTyped);
    l.add(QStringLiteral("12345678901234567890"), QStringLiteral("12345678901234567890"), kIconTyped);
    l.add(QStringLiteral("abc"), QStringLiteral("abc"), kIconTyped);
    l.add(QStringLiteral("号码一"), QStringLiteral("李四"), kIconCard);
    l.add(QStringLiteral("13800000004"), QStringLiteral("王五"), 20);
}

// n mobile numbers in a row, from 13000000000.
void fillInARow(RecipientListModel& l, int n) {
    l.reserve(n);
    for (int i = 0; i < n; ++i) l.queueCode(packed::pack(QString::number(13000000000LL + i)), kIconCard);
    l.publish();
}

NormalBatch baseBatch(qint16 sendT) {
    NormalBatch b;
    b.txtCt = QStringLiteral("你好");
    b.Ct = QStringLiteral("(1/2)你好") + kUS + QStringLiteral("(2/2)再见");
    b.SendT = sendT;
    if (sendT == 1) b.SendTime = QStringLiteral("2026-03-10 15:00");
    return b;
}

NormalBatch plainBatch(const RecipientListModel& l, qint16 sendT) {
    NormalBatch b = baseBatch(sendT);
    b.Phones = l.numbers().join(QLatin1Char(','));
    b.items = l.sendItems();
    return b;
}

NormalBatch compactBatch(const RecipientListModel& l, qint16 sendT) {
    NormalBatch b = baseBatch(sendT);
    b.recipients = l.snapshot();
    return b;
}

// The sealed payload the engine makes of a batch (no service: nothing goes out).
QByteArray sealedOf(const NormalBatch& b, int* turns = nullptr, std::function<void()> inTurn = {}) {
    SmsUdpEngine engine;
    if (turns || inTurn)
        engine.setBuildYield([&] {
            if (turns) ++*turns;
            if (inTurn) inTurn();
        });
    EXPECT_TRUE(engine.startNormal(b));
    return engine.sealedPayload();
}

Recordset sendSmRows() {
    return Recordset({{QStringLiteral("ID"), FieldType::Integer},
                      {QStringLiteral("SmID"), FieldType::Text},
                      {QStringLiteral("RevCode"), FieldType::Text},
                      {QStringLiteral("UserNames"), FieldType::Text},
                      {QStringLiteral("Content"), FieldType::Text},
                      {QStringLiteral("SendDate"), FieldType::DateTime},
                      {QStringLiteral("Note"), FieldType::Text},
                      {QStringLiteral("State"), FieldType::Integer}});
}

QStringList rowsOf(const NormalBatch& b) {
    Recordset rs = sendSmRows();
    EXPECT_TRUE(AppendNormalRecords(rs, b, QStringLiteral("260310142530"), QStringLiteral("2026-03-10 14:25:30")));
    QStringList out;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext())
        out << QStringList{rs.text(u"RevCode"),
                           rs.isNull(u"UserNames") ? QStringLiteral("<null>") : rs.text(u"UserNames"),
                           rs.text(u"Content"), rs.text(u"Note"), rs.text(u"SendDate")}
                   .join(QLatin1Char('|'));
    return out;
}

struct Session {
    Session() {
        ResetSession();
        gUsID = QStringLiteral("E001");
        gAccount = QStringLiteral("acc");
    }
    ~Session() { ResetSession(); }
};

TEST(SendBatchFromList, SamePayloadAndRecordsAsThePlainTexts) {
    Session s;
    RecipientListModel l;
    fillMixed(l);
    ASSERT_EQ(l.count(), 9);
    for (const qint16 sendT : {qint16(0), qint16(1)}) {
        for (const qint16 mode : {qint16(0), qint16(1)}) {
            SCOPED_TRACE(testing::Message() << "timed " << sendT << ", mode " << mode);
            gSendMode = mode;
            const NormalBatch plain = plainBatch(l, sendT), compact = compactBatch(l, sendT);
            EXPECT_EQ(compact.phonesText(), plain.Phones);
            const QByteArray expected = sealedOf(plain);
            ASSERT_FALSE(expected.isEmpty());
            EXPECT_EQ(sealedOf(compact), expected);
            EXPECT_EQ(rowsOf(compact), rowsOf(plain));
        }
    }
    // The names the records carry: a card's name, none for a number or a name that is a number.
    const QStringList rows = rowsOf(compactBatch(l, 0));
    ASSERT_EQ(rows.size(), 18);
    EXPECT_TRUE(rows[2].startsWith(QStringLiteral("13800000002|张三|")));
    EXPECT_TRUE(rows[3].startsWith(QStringLiteral("13800000003|<null>|")));
    EXPECT_TRUE(rows[6].startsWith(QStringLiteral("abc|abc|")));
    EXPECT_TRUE(rows[8].startsWith(QStringLiteral("13800000004|王五|")));
}

TEST(SendBatchFromList, ANumberWithATabIsRefusedBeforeAnythingIsMade) {
    Session s;
    RecipientListModel l;
    l.add(QStringLiteral("13800000001"), QStringLiteral("13800000001"), kIconCard);
    l.add(QStringLiteral("138\t0001"), QStringLiteral("x"), kIconTyped);
    test::TempHome home;  // the error log goes here
    SmsUdpEngine engine;
    int turns = 0;
    engine.setBuildYield([&] { ++turns; });
    EXPECT_FALSE(engine.startNormal(compactBatch(l, 0)));
    EXPECT_EQ(engine.outcome(), SmsUdpEngine::Outcome::Refused);
    EXPECT_EQ(turns, 0);
    EXPECT_TRUE(engine.sealedPayload().isEmpty());
}

// 100,000 numbers are made in runs with a turn after each; a list emptied and refilled during
// a turn (a timer's or a handler's work) changes nothing of the batch on its way.
TEST(SendBatchFromList, LongListIsMadeInRunsAndKeepsTheListAsConfirmed) {
    Session s;
    RecipientListModel l;
    constexpr int kNumbers = 100000;
    fillInARow(l, kNumbers);
    const QByteArray expected = sealedOf(plainBatch(l, 0));

    const NormalBatch batch = compactBatch(l, 0);
    int turns = 0;
    const QByteArray sealed = sealedOf(batch, &turns, [&] {
        l.clear();
        l.add(QStringLiteral("13999999999"), QStringLiteral("13999999999"), kIconCard);
    });
    EXPECT_EQ(turns, (kNumbers + 32767) / 32768);
    EXPECT_EQ(sealed, expected);
    EXPECT_EQ(batch.recipientCount(), kNumbers);
    EXPECT_EQ(l.count(), 1);
}

// A batch takes the list's entries without copying them (taking them costs the same for any
// length), and whatever the list does while the batch holds them leaves the batch's numbers
// and texts as they were, and the list as changed.
TEST(SendBatchFromList, TheSnapshotCopiesNothingAndEveryChangeOfTheListLeavesItAlone) {
    Session s;
    struct Case {
        const char* what;
        std::function<void(RecipientListModel&)> change;
        int countAfter;  // the list's rows after the change
    };
    constexpr int kNumbers = 70000;  // more than the list moves between two turns when it grows
    const QString extra = QStringLiteral("13999999999");
    const Case cases[] = {
        {"a number added", [&](RecipientListModel& l) { l.add(extra, extra, kIconCard); }, kNumbers + 10},
        {"a number queued, not shown", [&](RecipientListModel& l) { l.queue(extra, extra, kIconCard); }, kNumbers + 9},
        {"rows removed",
         [](RecipientListModel& l) {
             l.removeRowsAt({0, 5, kNumbers});
         },
         kNumbers + 6},
        {"many scattered rows removed",
         [](RecipientListModel& l) {
             QList<int> rows;
             for (int r = 0; r <= 100; r += 2) rows.append(r);
             l.removeRowsAt(rows);
         },
         kNumbers + 9 - 51},
        {"room reserved", [](RecipientListModel& l) { l.reserve(3 * kNumbers); }, kNumbers + 9},
        {"room reserved between turns", [](RecipientListModel& l) { l.reserve(3 * kNumbers, [] {}); }, kNumbers + 9},
        {"cleared", [](RecipientListModel& l) { l.clear(); }, 0},
    };
    for (const Case& k : cases) {
        RecipientListModel l;
        fillInARow(l, kNumbers);
        fillMixed(l);
        const QByteArray expected = sealedOf(plainBatch(l, 0));
        const QString second = l.number(1);

        const size_t before = heapInUse();
        const NormalBatch batch = compactBatch(l, 0);
        EXPECT_LT(heapInUse() - before, size_t(4096)) << k.what;
        QStringList numbers, texts;
        for (qsizetype i = 0; i < batch.recipients->count(); ++i) {
            numbers.append(batch.recipients->number(i));
            texts.append(batch.recipients->shownText(i));
        }

        k.change(l);
        EXPECT_EQ(l.count(), k.countAfter) << k.what;
        if (k.countAfter == kNumbers + 6) {
            EXPECT_EQ(l.number(0), second) << k.what;
        }
        ASSERT_EQ(batch.recipients->count(), kNumbers + 9) << k.what;
        QStringList numbersAfter, textsAfter;
        for (qsizetype i = 0; i < batch.recipients->count(); ++i) {
            numbersAfter.append(batch.recipients->number(i));
            textsAfter.append(batch.recipients->shownText(i));
        }
        EXPECT_EQ(numbersAfter, numbers) << k.what;
        EXPECT_EQ(textsAfter, texts) << k.what;
        EXPECT_EQ(sealedOf(batch), expected) << k.what;
    }
}

// 发送 with a long list: from the check's answer to the batch link nothing copies the list (the
// window's thread would hold still for it), and the build then turns the loop a run at a time
// (counted).
TEST(SendBatchFromList, SendHandsTheListOverUncopiedAndTheBuildTurns) {
    Session s;
    test::TempHome home;
    ScriptedPrompter prompter;
    FixedClock clock{QDateTime(QDate(2026, 3, 10), QTime(14, 25, 30))};
    test::ScriptedKeywordClient keyword;
    test::RecordingBatchLink link;
    test::FakeCardDirectory cards;
    gOnline = true;
    gServerUrl = QStringLiteral("http://127.0.0.1:9");
    ComposeController::Deps deps{prompter, clock, keyword, link, cards, {}, [] {}};
    deps.seal = [](const QString& t) { return t; };
    ComposeController c(deps);
    c.Form_Load();
    constexpr int kNumbers = 200000;
    RecipientListModel& l = *c.recipients().model();
    fillInARow(l, kNumbers);
    const QByteArray expected = sealedOf(plainBatch(l, 0));
    c.txtTCt_Change(QStringLiteral("你好"));
    c.xpTSend_Click();
    ASSERT_TRUE(c.awaitingKeyword());

    size_t grown = 0;
    int turns = 0;
    QByteArray sealed;
    size_t before = 0;
    link.onSend = [&](const NormalBatch& b) {
        grown = heapInUse() - before;
        NormalBatch same = baseBatch(0);
        same.recipients = b.recipients;
        sealed = sealedOf(same, &turns);
    };
    before = heapInUse();
    keyword.reply(QStringLiteral("OK:0:70:67:100000000"));
    ASSERT_EQ(link.batches.size(), 1);
    EXPECT_EQ(link.batches[0].recipientCount(), kNumbers);
    EXPECT_LT(grown, size_t(64 * 1024));  // the entries alone are 1.6 MB
    EXPECT_EQ(turns, (kNumbers + 32767) / 32768);
    EXPECT_EQ(sealed, expected);
    EXPECT_EQ(l.count(), 0);  // sent: the list is emptied, the batch keeps its numbers
    EXPECT_EQ(link.batches[0].recipients->number(kNumbers - 1), QString::number(13000000000LL + kNumbers - 1));
}

// The packets a batch needs against what a frame can number, at the edge and around it.
// The batch window shows only once its batch is made: while the runs are made with turns
// between them, the window it was sent from takes no input, whatever enables it meanwhile, and
// a quit asked in a turn stops the making before anything goes out.
TEST(SendBatchFromList, WhileALongBatchIsMadeItsWindowTakesNoInputAndAQuitStopsIt) {
    Session s;
    test::TempHome home;
    ScriptedPrompter prompter;
    RecipientListModel l;
    constexpr int kNumbers = 100000;
    fillInARow(l, kNumbers);
    QWidget window;
    auto* button = new QPushButton(QStringLiteral("数据恢复"), &window);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    window.show();

    int turns = 0, heldTurns = 0;
    bool quitEnded = false, batchWindowShown = false;
    QTimer inTheTurn;
    inTheTurn.setInterval(0);
    QObject::connect(&inTheTurn, &QTimer::timeout, [&] {
        if (auto* batchWindow = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            // Made to the end in spite of the quit: the batch would go out.
            batchWindowShown = true;
            batchWindow->done(QDialog::Rejected);
            return;
        }
        ++turns;
        if (InputHolds(&window) > 0) ++heldTurns;
        window.setEnabled(true);  // what a timer's tick ending meanwhile does
        QTest::mouseClick(button, Qt::LeftButton);
        if (turns == 2) WorkScope::stopAll(&window, [&] { quitEnded = true; });
    });
    inTheTurn.start();
    PushBusyCursor();
    const bool sent = FrmSmsUdp::SendUdp(compactBatch(l, 0), &window, FrmSmsUdp::Deps{prompter, {}});
    inTheTurn.stop();
    EXPECT_FALSE(sent);
    EXPECT_FALSE(batchWindowShown);
    EXPECT_GE(turns, 2);
    EXPECT_EQ(heldTurns, turns);
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(prompter.texts().isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return quitEnded; }, 5000));
    EXPECT_FALSE(WorkScope::quitting());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);  // once the making has ended, the window is the user's again
}

TEST(SendBatchRoom, FitsUpToTheLastPacketAFrameCanNumber) {
    const QString parts = QStringLiteral("短信内容");
    const qsizetype fixed =
        QByteArray("E001\tacc\t").size() + QByteArray("\t").size() + 8 /* GBK */ + QByteArray("\t1").size();
    const qsizetype capacity = qsizetype(kMaxBatchPackets) * smsPtl::kPacketSize;
    // n numbers of 11 digits take 12n - 1 bytes.
    const qsizetype most = (capacity - fixed + 1) / 12;
    struct Case {
        qsizetype count;
        bool fits;
    } cases[] = {{1, true}, {most - 1, true}, {most, true}, {most + 1, false}, {10000000, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.count);
        const BatchRoom room =
            NormalBatchRoom(QStringLiteral("E001"), QStringLiteral("acc"), parts, 1, QString(), k.count, k.count * 11);
        EXPECT_EQ(room.fits, k.fits);
        EXPECT_EQ(room.maxNumbers, most);
    }
    // A longer text leaves room for fewer numbers.
    const BatchRoom longer = NormalBatchRoom(QStringLiteral("E001"), QStringLiteral("acc"), QString(600, QChar(u'字')),
                                             1, QString(), 10, 110);
    EXPECT_LT(longer.maxNumbers, most);
    EXPECT_TRUE(longer.fits);
}

// A list too long for one batch: the box says how many numbers one send takes with this text;
// nothing is handed over, the list and the text stay.
TEST(SendBatchRoom, AListTooLongForOneBatchIsToldAndNothingGoes) {
    Session s;
    test::TempHome home;
    ScriptedPrompter prompter;
    FixedClock clock{QDateTime(QDate(2026, 3, 10), QTime(14, 25, 30))};
    test::ScriptedKeywordClient keyword;
    test::RecordingBatchLink batch;
    test::FakeCardDirectory cards;
    gOnline = true;
    gServerUrl = QStringLiteral("http://127.0.0.1:9");
    ComposeController::Deps deps{prompter, clock, keyword, batch, cards, {}, [] {}};
    deps.seal = [](const QString& t) { return t; };
    ComposeController c(deps);
    c.recipients().setYield([] {});
    c.Form_Load();

    // 15-digit numbers: 16 bytes each with the comma; one more than a batch can take.
    const qsizetype capacity = qsizetype(kMaxBatchPackets) * smsPtl::kPacketSize;
    const qint64 most = (capacity - QByteArray("E001\tacc\t\thi\t1").size() + 1) / 16;
    RecipientListModel& l = *c.recipients().model();
    l.reserve(most + 1);
    for (qint64 i = 0; i <= most; ++i) l.queueCode(packed::pack(QString::number(100000000000000LL + i)), kIconCard);
    l.publish();
    c.txtTCt_Change(QStringLiteral("hi"));
    c.xpTSend_Click();
    ASSERT_TRUE(c.awaitingKeyword());
    keyword.reply(QStringLiteral("OK:0:70:67:100000000"));

    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("按当前短信内容，单次发送的号码数量不能超过：") +
                                            QString::number(most) + QStringLiteral("，请分批发送！")});
    EXPECT_EQ(prompter.shown().back().kind, QStringLiteral("warning"));
    EXPECT_TRUE(batch.batches.isEmpty());
    EXPECT_EQ(l.count(), most + 1);
    EXPECT_EQ(c.text(), QStringLiteral("hi"));

    // One number fewer goes.
    l.removeRowsAt({0});
    prompter.clear();
    c.xpTSend_Click();
    ASSERT_TRUE(c.awaitingKeyword());
    keyword.reply(QStringLiteral("OK:0:70:67:100000000"));
    ASSERT_EQ(batch.batches.size(), 1);
    EXPECT_EQ(batch.batches[0].recipientCount(), most);
}

}  // namespace
}  // namespace tavo
