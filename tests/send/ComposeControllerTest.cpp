// The compose page's normal send driven without widgets: the button's refusals, the keyword
// check (scripted), the reply handling with splitting, bounds, charge and quota, and the
// hand-over (recorded). Also the text, label and timed-send options.
#include "client/common/Ansi.h"
#include "client/common/ErrLog.h"
#include "client/common/Session.h"
#include "client/protocol/SmsUdpEngine.h"
#include "client/send/AddClNumController.h"
#include "client/send/ComposeController.h"
#include "platform/core/Clock.h"
#include "platform/core/Prompter.h"
#include "platform/sheets/XlsxWriter.h"
#include "tests/support/FixedClock.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/SendFakes.h"
#include "tests/support/TempHome.h"

#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tavo {
namespace {

using test::FakeCardDirectory;
using test::RecordingBatchLink;
using test::ScriptedKeywordClient;

// Points at the local machine on port 9; the tests only compare request URLs against it and never
// contact it, since the scripted keyword client records each request and answers only when a test
// calls reply.
const QString kServer = QStringLiteral("http://127.0.0.1:9");
// The recipient caption the tests expect once the list holds no numbers, such as after a
// successful send has emptied it.
const QString kCaption0 = QStringLiteral("短信接收者：(0个)[温馨提示：导入号码时，可直接将号码文件拖到窗口内]");

// Today's error log (written with the system clock).
QString errorLogToday() {
    // Uses the system date, not the fixed clock, because the error log file is named by the real
    // day it is written on.
    return ErrorLogPath(QDate::currentDate());
}

// Builds a text of n characters where every index divisible by 3 is '字' and the rest are Latin
// letters; text(5) gives "字bc字e". The mix lets split and length tests use wide and narrow
// characters in a known order.
QString text(int n) {
    QString s;
    // i % 3 is zero at indices 0, 3, 6 and so on, which selects the wide character; otherwise 'a'
    // + i % 26 gives a letter, so i = 4 gives 'e'.
    for (int i = 0; i < n; ++i) s += (i % 3) ? QChar(u'a' + i % 26) : QChar(u'字');
    return s;
}

// A hold of the send tick that counts the holds alive.
struct LiveHold {
    // The counter is taken by reference and outlives the hold, so a test can read how many holds
    // are still alive after the controller lets go of its shared pointer.
    explicit LiveHold(int& alive) : alive(alive) { ++alive; }
    ~LiveHold() { --alive; }
    // Copying is deleted so that each hold alive adds exactly one to the counter and takes exactly
    // one away.
    LiveHold(const LiveHold&) = delete;
    LiveHold& operator=(const LiveHold&) = delete;
    int& alive;
};

// The shared fixture: it resets the session globals, logs in as an online user, wires the
// controller to scripted and recording fakes, runs Form_Load and then starts spying on timer
// requests. Tests read the fakes afterwards to see what the controller asked for.
struct Compose {
    test::TempHome home;  // the error log goes here
    ScriptedPrompter prompter;
    // The fixed now, 2026-03-10 14:25:30, is what the timed-send and load-date tests measure
    // against.
    FixedClock clock{QDateTime(QDate(2026, 3, 10), QTime(14, 25, 30))};
    ScriptedKeywordClient keyword;
    RecordingBatchLink batch;
    FakeCardDirectory cards;
    // Counts calls of the busy callback passed in Deps, which the tests expect once for each batch
    // handed over and never when a send stops first.
    int busyPushes = 0;
    int holdsTaken = 0;  // holds of the send tick taken, and those alive
    int holds = 0;
    std::unique_ptr<ComposeController> c;
    std::unique_ptr<QSignalSpy> timerSpy;

    // By default the seal is replaced with the identity, so request bodies hold the plain text;
    // passing true keeps the real seal so a test can check the sealed form.
    explicit Compose(bool sealForReal = false) {
        // The session is reset before the globals are set, so values left by an earlier test
        // cannot leak into this one; the destructor resets it again.
        ResetSession();
        gOnline = true;
        gUsID = QStringLiteral("E001");
        gAccount = QStringLiteral("acc");
        gServerUrl = kServer;
        ComposeController::Deps deps{prompter, clock, keyword, batch, cards, {}, [this] { ++busyPushes; }};
        if (!sealForReal) deps.seal = [](const QString& t) { return t; };
        // Every hold taken raises holdsTaken and returns a LiveHold bound to holds, so a test can
        // tell how many times a hold was asked for and how many are still alive.
        deps.holdSendTick = [this] {
            ++holdsTaken;
            return std::make_shared<LiveHold>(holds);
        };
        c = std::make_unique<ComposeController>(deps);
        // A yield that does nothing, so recipient work runs straight through inside the test.
        c->recipients().setYield([] {});
        c->Form_Load();
        // The spy is made after Form_Load, so only timer requests that follow loading are
        // recorded.
        timerSpy = std::make_unique<QSignalSpy>(c.get(), &ComposeController::sendTimerRequested);
    }
    ~Compose() { ResetSession(); }

    // Numbers are "1380000" plus i padded to four digits, so i = 2 gives 13800000002; each one is
    // typed through txtTRev_Change as a user would enter it.
    void addRecipients(int n) {
        for (int i = 0; i < n; ++i)
            c->recipients().txtRev_Change(QStringLiteral("1380000%1").arg(i, 4, 10, QLatin1Char('0')));
    }
    // Presses the button and answers the check.
    void sendWith(const QString& reply) {
        c->xpTSend_Click();
        // A press that is refused before the check goes out leaves awaitingKeyword false, and the
        // assertion stops the test there instead of replying to nothing.
        ASSERT_TRUE(c->awaitingKeyword());
        keyword.reply(reply);
    }
    // Reduces each recorded sendTimerRequested emission to its bool argument, in order, so a test
    // can compare against lists such as {true}.
    QList<bool> timerRequests() const {
        QList<bool> out;
        for (const auto& args : *timerSpy) out << args[0].toBool();
        return out;
    }
};

// Refusals come in order: offline first, whatever else is missing, then no recipient, then empty
// text. Each shows exactly one warning, emits one timer request with true, sends no check and
// leaves the button enabled; only the empty-text refusal asks for focus.
TEST(ComposeSendButton, RefusalsInOrder) {
    struct Case {
        const char* name;
        bool online;
        int recipients;
        QString text;
        QString message;
        QList<bool> timer;
        int focus;  // -1 none
    } cases[] = {
        {"offline, even with nothing", false, 0, {}, QStringLiteral("当前没有登录，不能发送短消息"), {true}, -1},
        {"offline with everything",
         false,
         2,
         QStringLiteral("hi"),
         QStringLiteral("当前没有登录，不能发送短消息"),
         {true},
         -1},
        {"no recipient", true, 0, QStringLiteral("hi"), QStringLiteral("请先选择短信接收者"), {true}, -1},
        {"no recipient and no text", true, 0, {}, QStringLiteral("请先选择短信接收者"), {true}, -1},
        {"empty text", true, 1, {}, QStringLiteral("短信内容不能为空"), {true}, int(ComposeController::Field::Text)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A fresh fixture for each case, so prompts, spies and session globals from one case
        // cannot reach the next.
        Compose f;
        // Set after the fixture has logged in, which overrides the online flag its constructor
        // set.
        gOnline = k.online;
        f.addRecipients(k.recipients);
        f.c->txtTCt_Change(k.text);
        QSignalSpy focus(f.c.get(), &ComposeController::focusRequested);
        f.c->xpTSend_Click();
        EXPECT_EQ(f.prompter.texts(), QStringList{k.message});
        EXPECT_EQ(f.prompter.shown().back().kind, QStringLiteral("warning"));
        EXPECT_EQ(f.timerRequests(), k.timer);
        EXPECT_TRUE(f.keyword.requests.isEmpty());
        EXPECT_TRUE(f.c->sendEnabled());
        EXPECT_FALSE(f.c->awaitingKeyword());
        // An assertion here keeps the focus[0] read below from going past an empty spy.
        ASSERT_EQ(focus.count(), k.focus < 0 ? 0 : 1);
        if (k.focus >= 0) {
            EXPECT_EQ(int(focus[0][0].value<ComposeController::Field>()), k.focus);
        }
    }
}

// With now at 14:25:30, whole-hour mode compares the hour alone: 14:00 is refused and 15:00
// accepted. In minute mode 14:25 is refused because the thirty seconds already passed make now
// later, while 14:26 is accepted.
TEST(ComposeSendButton, TimedSendMustLieAfterNow) {
    // Now is 2026-03-10 14:25:30.
    struct Case {
        const char* name;
        QDate date;
        QTime time;
        bool wholeHour;
        bool refused;
    } cases[] = {
        {"this hour, whole hours", QDate(2026, 3, 10), QTime(14, 0), true, true},
        {"an earlier hour", QDate(2026, 3, 10), QTime(9, 0), true, true},
        {"next hour", QDate(2026, 3, 10), QTime(15, 0), true, false},
        {"tomorrow at midnight", QDate(2026, 3, 11), QTime(0, 0), true, false},
        {"yesterday, later hour", QDate(2026, 3, 9), QTime(23, 0), true, true},
        {"last year", QDate(2025, 12, 31), QTime(23, 0), true, true},
        {"minutes: now", QDate(2026, 3, 10), QTime(14, 25), false, true},
        {"minutes: one later", QDate(2026, 3, 10), QTime(14, 26), false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Compose f;
        f.addRecipients(1);
        f.c->txtTCt_Change(QStringLiteral("hello"));
        f.c->chkTime_Click(true);
        // Ticking the timed box switches whole hours on, as ComposeOptions shows, so minute cases
        // must untick the whole-hour box explicitly.
        if (!k.wholeHour) f.c->chkServer_Click(false);
        f.c->setSendDate(k.date);
        f.c->setSendTime(k.time);
        QSignalSpy focus(f.c.get(), &ComposeController::focusRequested);
        f.c->xpTSend_Click();
        // A refused time shows one warning, moves focus to the send time and sends no check; an
        // accepted time sends exactly one check with no box.
        if (k.refused) {
            EXPECT_EQ(f.prompter.texts(), QStringList{QStringLiteral("发送时间要大于当前时间")});
            ASSERT_EQ(focus.count(), 1);
            EXPECT_EQ(focus[0][0].value<ComposeController::Field>(), ComposeController::Field::SendTime);
            EXPECT_TRUE(f.keyword.requests.isEmpty());
        } else {
            EXPECT_TRUE(f.prompter.texts().isEmpty());
            EXPECT_EQ(f.keyword.requests.size(), 1);
        }
        EXPECT_TRUE(f.timerRequests().isEmpty()) << "the time refusal leaves tmrTSend alone";
    }
}

// With the real seal the body is "D=" followed by the sealed text, which OpenRequest turns back
// into the plain fields, where the content carries the signature in round brackets.
TEST(ComposeSendButton, CheckRequestCarriesTheSignatureInRoundBrackets) {
    Compose f(/*sealForReal=*/true);
    gSignature = QStringLiteral("天地公司");
    f.addRecipients(1);
    // Text made only of blanks counts as text, so the empty-text refusal does not fire and the
    // blanks reach the request unchanged.
    f.c->txtTCt_Change(QStringLiteral("   "));  // blanks are text
    f.c->chkTIsb_Click(true);
    f.c->xpTSend_Click();
    ASSERT_EQ(f.keyword.requests.size(), 1);
    EXPECT_EQ(f.keyword.requests[0].url, kServer + QStringLiteral("/TavoSMSJM/CheckKeyWord.asp?"));
    EXPECT_TRUE(f.keyword.requests[0].body.startsWith(QStringLiteral("D=")));
    // OpenRequest returns nothing when the bytes cannot be opened, so has_value shows the body
    // really is in the sealed form.
    const std::optional<QString> opened = OpenRequest(f.keyword.requests[0].body.toLatin1());
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(*opened, QStringLiteral("guseSvi=E001&guseName=acc&Content=   (天地公司)"));
    // While the check is awaited the button stays disabled and no box is shown; the later tests
    // give the answer.
    EXPECT_FALSE(f.c->sendEnabled());
    EXPECT_TRUE(f.c->awaitingKeyword());
    EXPECT_TRUE(f.prompter.shown().empty());
}

// The wait limit is set to 10 ms so the real timer fires within the test; when it fires it shows
// the blocked-network warning and enables the button again, and a reply arriving afterwards is
// dropped with no batch, no box and no change to gWordNum.
TEST(ComposeKeywordWait, TimeLimitReEnablesAndALateReplyIsIgnored) {
    Compose f;
    f.addRecipients(1);
    f.c->txtTCt_Change(QStringLiteral("hello"));
    f.c->setKeywordWaitMs(10);
    QSignalSpy enabled(f.c.get(), &ComposeController::sendEnabledChanged);
    f.c->xpTSend_Click();
    // The first change signal is the disable at the press; a second wait covers the re-enable when
    // it has not already been seen.
    ASSERT_TRUE(enabled.wait(5000));  // disabled at once
    if (!f.c->sendEnabled()) {
        ASSERT_TRUE(enabled.wait(5000));
    }
    EXPECT_TRUE(f.c->sendEnabled());
    EXPECT_FALSE(f.c->awaitingKeyword());
    EXPECT_EQ(f.prompter.texts(), QStringList{QStringLiteral("网络阻塞，请稍后再试!")});

    // This reply would send if it were still awaited; here it must be ignored.
    f.keyword.reply(QStringLiteral("OK:0:70:67:100"));
    EXPECT_TRUE(f.batch.batches.isEmpty());
    EXPECT_EQ(f.prompter.texts().size(), 1);
    EXPECT_EQ(gWordNum, 0) << "a dropped reply changes nothing";
    EXPECT_TRUE(f.c->sendEnabled());
}

// Covers every kind of reply that stops a send: a refused keyword list, a wrong case or missing
// "OK", too few fields, a bad mode, and unreadable or out-of-range numbers. None sends, the list
// is kept, and the session fields preset below stay as they were.
TEST(ComposeKeywordReply, RefusedAndUnreadableReplies) {
    struct Case {
        QString reply;
        QString message;
    } cases[] = {
        {QStringLiteral("NO:a:b:"), QStringLiteral("你好，你所发的内容含有非法关键字：[a][b][]，请检查后再进行发送。")},
        {QStringLiteral("NO"), QStringLiteral("你好，你所发的内容含有非法关键字：，请检查后再进行发送。")},
        {QStringLiteral("ok:0:70:67:100"), QStringLiteral("网络阻塞，请稍后再试。")},
        {QString(), QStringLiteral("网络阻塞，请稍后再试。")},
        {QStringLiteral("<html><body>500</body></html>"), QStringLiteral("网络阻塞，请稍后再试。")},
        {QStringLiteral("OK:0:70:67"), QStringLiteral("网络出错，请稍后再试。")},
        {QStringLiteral("OK:x:70:67:100"), QStringLiteral("网络出错，请稍后再试。")},
        {QStringLiteral("OK::70:67:100"), QStringLiteral("网络出错，请稍后再试。")},
        {QStringLiteral("OK:-1:70:67:100"), QStringLiteral("网络出错，请稍后再试。")},
        {QStringLiteral("OK:0:x:67:100"), QStringLiteral("发送错误：网络故障，请稍后再试！")},
        {QStringLiteral("OK:0:70:67:"), QStringLiteral("发送错误：网络故障，请稍后再试！")},
        {QStringLiteral("OK:99999:70:67:100"), QStringLiteral("发送错误：网络故障，请稍后再试！")},
        {QStringLiteral("OK:0:70:40000:100"), QStringLiteral("发送错误：网络故障，请稍后再试！")},
        {QStringLiteral("OK:0:70:67:2147483648"), QStringLiteral("发送错误：网络故障，请稍后再试！")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.reply.toStdString());
        Compose f;
        // Distinct starting values make it visible if any single field of a rejected reply were
        // stored.
        gSendMode = 5;
        gWordNum = 6;
        gLongWordNum = 7;
        f.addRecipients(2);
        f.c->txtTCt_Change(QStringLiteral("hello"));
        f.sendWith(k.reply);
        EXPECT_EQ(f.prompter.texts(), QStringList{k.message});
        EXPECT_EQ(f.prompter.shown().back().kind, QStringLiteral("warning"));
        EXPECT_TRUE(f.batch.batches.isEmpty());
        EXPECT_TRUE(f.c->sendEnabled());
        EXPECT_FALSE(f.c->awaitingKeyword());
        // Nothing of a reply that is not sent is kept: all fields or none.
        EXPECT_EQ(gSendMode, 5);
        EXPECT_EQ(gWordNum, 6);
        EXPECT_EQ(gLongWordNum, 7);
        // Only replies with unreadable numbers or counts out of range write a line to today's
        // error log under the reply handler's name.
        if (k.message == QStringLiteral("发送错误：网络故障，请稍后再试！")) {
            const QString log = test::readText(errorLogToday());
            EXPECT_TRUE(log.contains(QStringLiteral("KWT-frmMain-xmlKeyWord_RevStateFinish:"))) << log.toStdString();
        }
        // A keyword refusal also keeps its message in gKeyWordMsg.
        if (k.reply.startsWith(QStringLiteral("NO"))) {
            EXPECT_EQ(gKeyWordMsg, k.message);
        }
        EXPECT_EQ(f.c->recipients().model()->count(), 2);
    }
}

// 140 characters with a server length of 70: each part takes the "(n/3)" prefix of 5 and the
// "(待续)" suffix of 4, leaving 61 characters, so the parts hold 61, 61 and 18 characters and the
// charge question names 3.
TEST(ComposeKeywordReply, SplitConfirmedAndSent) {
    Compose f;
    f.addRecipients(3);
    const QString t = text(140);
    f.c->txtTCt_Change(t);
    QSignalSpy sent(f.c.get(), &ComposeController::sent);
    f.sendWith(QStringLiteral("OK:0:70:67:100"));

    EXPECT_EQ(f.prompter.texts(), QStringList{QStringLiteral("短信内容超长，每条短信扣费条数为：3，您确定要发送吗？")});
    ASSERT_EQ(f.batch.batches.size(), 1);
    const NormalBatch& b = f.batch.batches[0];
    EXPECT_EQ(b.txtCt, t);
    // The parts travel in one string joined by kUS, so splitting on it gives back each message as
    // it will be sent.
    const QStringList parts = b.Ct.split(kUS);
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[0], QStringLiteral("(1/3)") + t.mid(0, 61) + QStringLiteral("(待续)"));
    EXPECT_EQ(parts[1], QStringLiteral("(2/3)") + t.mid(61, 61) + QStringLiteral("(待续)"));
    // The last part has no suffix: 5 + 18 = 23 characters.
    EXPECT_EQ(parts[2], QStringLiteral("(3/3)") + t.mid(122));
    EXPECT_EQ(b.phonesText(), QStringLiteral("13800000000,13800000001,13800000002"));
    EXPECT_EQ(b.SendT, 0);
    EXPECT_EQ(b.SendTime, QString());
    const QList<SendListItem> items = b.itemList();
    ASSERT_EQ(items.size(), 3);
    // Each list item keys the number with a trailing "K" and shows the number alone.
    EXPECT_EQ(items[1].key, QStringLiteral("13800000001K"));
    EXPECT_EQ(items[1].text, QStringLiteral("13800000001"));
    EXPECT_EQ(f.busyPushes, 1);
    // An accepted reply stores mode, length and long unit in the session, here 0, 70 and 67.
    EXPECT_EQ(gSendMode, 0);
    EXPECT_EQ(gWordNum, 70);
    EXPECT_EQ(gLongWordNum, 67);

    // Success empties list and text.
    EXPECT_EQ(sent.count(), 1);
    // Only a successful hand-over clears the list and the text and resets the caption and length
    // label.
    EXPECT_EQ(f.c->recipients().model()->count(), 0);
    EXPECT_EQ(f.c->text(), QString());
    EXPECT_EQ(f.c->recipients().caption(), kCaption0);
    EXPECT_EQ(f.c->lengthLabel(), QStringLiteral("(内容限长300；短消息正文长度0字)"));
    EXPECT_TRUE(f.c->sendEnabled());
}

// When the batch link returns false the list and text stay for another try and no box is shown;
// one part is sent without numbering.
TEST(ComposeKeywordReply, FailedBatchKeepsListAndText) {
    Compose f;
    f.batch.result = false;
    f.addRecipients(2);
    f.c->txtTCt_Change(QStringLiteral("hello"));
    f.sendWith(QStringLiteral("OK:0:70:67:100"));
    ASSERT_EQ(f.batch.batches.size(), 1);
    EXPECT_EQ(f.batch.batches[0].Ct, QStringLiteral("hello")) << "one part is sent unnumbered";
    EXPECT_EQ(f.c->recipients().model()->count(), 2);
    EXPECT_EQ(f.c->text(), QStringLiteral("hello"));
    EXPECT_TRUE(f.prompter.texts().isEmpty());
    EXPECT_TRUE(f.c->sendEnabled());
}

TEST(ComposeKeywordReply, CancelledQuestionSendsNothing) {
    Compose f;
    // Cancel answers the charge question, so neither a batch nor a busy push follows and only that
    // question was shown.
    f.prompter.pushAnswer(MsgAnswer::Cancel);
    f.addRecipients(1);
    f.c->txtTCt_Change(text(140));
    f.sendWith(QStringLiteral("OK:0:70:67:100"));
    EXPECT_TRUE(f.batch.batches.isEmpty());
    EXPECT_EQ(f.prompter.texts().size(), 1);
    EXPECT_EQ(f.busyPushes, 0);
}

// The check request carries the signature in round brackets, but the parts sent carry it in corner
// brackets. 120 characters plus "【天地】" make 124: the parts take 61, 61 and 2, so the second part
// ends with "【天" and the third holds "地】".
TEST(ComposeKeywordReply, SignatureInCornerBracketsMayStraddleParts) {
    Compose f;
    gSignature = QStringLiteral("天地");
    f.addRecipients(1);
    const QString t = text(120);
    f.c->txtTCt_Change(t);
    f.c->chkTIsb_Click(true);
    f.sendWith(QStringLiteral("OK:0:70:67:100"));
    ASSERT_EQ(f.keyword.requests.size(), 1);
    // The body ends with the plain text because the fixture seals with the identity.
    EXPECT_TRUE(f.keyword.requests[0].body.endsWith(t + QStringLiteral("(天地)")));
    ASSERT_EQ(f.batch.batches.size(), 1);
    const QStringList parts = f.batch.batches[0].Ct.split(kUS);
    ASSERT_EQ(parts.size(), 3);
    EXPECT_TRUE(parts[1].endsWith(QStringLiteral("【天(待续)")));
    EXPECT_EQ(parts[2], QStringLiteral("(3/3)地】"));
    EXPECT_EQ(f.batch.batches[0].txtCt, t) << "the records' note is the typed text alone";
}

// The check is run on the text at the press, but the batch carries the text as it stands when the
// reply comes.
TEST(ComposeKeywordReply, TextEditedDuringTheWaitIsSentAsItStands) {
    Compose f;
    f.addRecipients(1);
    f.c->txtTCt_Change(QStringLiteral("first"));
    f.c->xpTSend_Click();
    f.c->txtTCt_Change(QStringLiteral("second"));
    f.keyword.reply(QStringLiteral("OK:0:70:67:100"));
    ASSERT_EQ(f.batch.batches.size(), 1);
    EXPECT_EQ(f.batch.batches[0].Ct, QStringLiteral("second"));
    // The request still ends with "first", showing the edit did not redo the check.
    EXPECT_TRUE(f.keyword.requests[0].body.endsWith(QStringLiteral("first")));
}

// A character outside code page 936 would reach the phone as "?": the send names it and
// nothing goes out, neither the check nor a batch; what the code page carries goes.
TEST(ComposeSendButton, ACharacterTheCodePageCannotCarryIsNamedAndNothingGoesOut) {
    // The box names the first character the code page cannot carry, with its code point and its
    // place counted in characters, so a character outside the basic plane counts as one: in
    // "您好(𠮷氏诊所)" it is the 4th.
    const QString box = QStringLiteral("短信内容中有以下字符无法发送：%1，请修改后再发送");
    struct Case {
        const char* name;
        QString text;
        QString signature;  // ticked when not empty
        QString named;      // empty: the send goes
    } cases[] = {
        {"typed",
         QString::fromUtf16(u"\U00020BB7田您好，明天复诊"),
         {},
         QString::fromUtf16(u"“\U00020BB7”（U+20BB7，第1个字）")},
        {"a symbol of the basic plane", QStringLiteral("新品™上市"), {}, QStringLiteral("“™”（U+2122，第3个字）")},
        {"in the signature", QStringLiteral("您好"), QString::fromUtf16(u"\U00020BB7氏诊所"),
         QString::fromUtf16(u"“\U00020BB7”（U+20BB7，第4个字）")},  // in "您好(𠮷氏诊所)"
        {"what the code page carries", QStringLiteral("€10·一〇—好"), {}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Compose f;
        gSignature = k.signature;
        // The signature box is ticked only when the case has a signature, so its characters take
        // part in the check.
        f.c->chkTIsb_Click(!k.signature.isEmpty());
        f.addRecipients(2);
        f.c->txtTCt_Change(k.text);
        QSignalSpy focus(f.c.get(), &ComposeController::focusRequested);
        f.c->xpTSend_Click();
        if (k.named.isEmpty()) {
            EXPECT_TRUE(f.prompter.texts().isEmpty());
            // A text the code page carries goes through the check and its batch holds the text
            // unchanged.
            ASSERT_TRUE(f.c->awaitingKeyword());
            f.keyword.reply(QStringLiteral("OK:0:70:67:100"));
            ASSERT_EQ(f.batch.batches.size(), 1);
            EXPECT_EQ(f.batch.batches[0].Ct, k.text);
            continue;
        }
        ASSERT_EQ(f.prompter.texts(), QStringList{box.arg(k.named)});
        EXPECT_EQ(f.prompter.shown().back().kind, QStringLiteral("warning"));
        EXPECT_TRUE(f.keyword.requests.isEmpty());
        EXPECT_FALSE(f.c->awaitingKeyword());
        EXPECT_TRUE(f.batch.batches.isEmpty());
        EXPECT_TRUE(f.c->sendEnabled());
        // A stopped send asks for the timer once with true, as the other refusals at the button
        // do, and moves focus to the text.
        EXPECT_EQ(f.timerRequests(), QList<bool>{true});
        ASSERT_EQ(focus.count(), 1);
        EXPECT_EQ(focus[0][0].value<ComposeController::Field>(), ComposeController::Field::Text);
        EXPECT_EQ(f.c->text(), k.text) << "what the user wrote stays";
    }
}

// The text sent is the text as it stands when the check answers: one changed meanwhile is
// looked at again.
TEST(ComposeKeywordReply, ACharacterTypedDuringTheWaitStopsTheSend) {
    // A character the code page cannot carry typed during the wait is caught when the reply comes:
    // no batch, no busy push, the named box, and the button enabled again.
    Compose f;
    f.addRecipients(1);
    f.c->txtTCt_Change(QStringLiteral("您好"));
    f.c->xpTSend_Click();
    f.c->txtTCt_Change(QString::fromUtf16(u"\U00020BB7田您好"));
    f.keyword.reply(QStringLiteral("OK:0:70:67:100"));
    EXPECT_TRUE(f.batch.batches.isEmpty());
    EXPECT_EQ(f.prompter.texts(),
              QStringList{QString::fromUtf16(
                  u"短信内容中有以下字符无法发送：“\U00020BB7”（U+20BB7，第1个字），请修改后再发送")});
    EXPECT_EQ(f.busyPushes, 0);
    EXPECT_TRUE(f.c->sendEnabled());
}

// Clearing the list during the wait makes the reply end with the no-recipient box instead of a
// batch, and the text is kept.
TEST(ComposeKeywordReply, ListClearedDuringTheWaitSendsNothing) {
    Compose f;
    f.addRecipients(2);
    f.c->txtTCt_Change(QStringLiteral("hello"));
    f.c->xpTSend_Click();
    ASSERT_TRUE(f.c->awaitingKeyword());
    // The scripted prompter's default answer confirms the clearing question.
    f.c->recipients().xpTClsRe_Click();  // "清空号码", answered OK
    ASSERT_EQ(f.c->recipients().model()->count(), 0);
    f.keyword.reply(QStringLiteral("OK:0:70:67:100"));

    EXPECT_EQ(f.prompter.texts().last(), kNoRecipientText);
    EXPECT_TRUE(f.batch.batches.isEmpty()) << "no batch, so no record either";
    EXPECT_EQ(f.busyPushes, 0);
    EXPECT_EQ(f.c->text(), QStringLiteral("hello"));
    EXPECT_TRUE(f.c->sendEnabled());
}

// Each case gives the reply, the text length and the recipient count, and expects the boxes in
// order, the parts sent or none, and what the session holds after. The charge is units per
// recipient times recipients, compared with the stock in the reply's last field: 3 units for 3
// recipients against a stock of 9 sends, against 8 it is refused.
TEST(ComposeKeywordReply, LengthsChargeAndStock) {
    struct Case {
        const char* name;
        QString reply;
        int length;
        int recipients;
        QStringList boxes;  // in order
        int sentParts;      // -1: nothing sent
        qint16 wordAfter, longAfter;
    } cases[] = {
        {"server length 80 splits with 80, then bounded",
         QStringLiteral("OK:0:80:67:100"),
         140,
         1,
         {QStringLiteral("短信内容超长，每条短信扣费条数为：2，您确定要发送吗？")},
         2,
         69,
         67},
        {"long mode, 3 units for 1",
         QStringLiteral("OK:1:70:67:5"),
         140,
         1,
         {QStringLiteral("短信内容超长，每条短信扣费条数为：3，您确定要发送吗？")},
         1,
         70,
         67},
        {"long mode, 6 units for 2 over a stock of 5",
         QStringLiteral("OK:1:70:67:5"),
         140,
         2,
         {QStringLiteral("短信内容超长，每条短信扣费条数为：3，您确定要发送吗？"),
          QStringLiteral("短信余额不足，请及时充值！")},
         -1,
         70,
         67},
        {"exactly the stock",
         QStringLiteral("OK:0:70:67:9"),
         140,
         3,
         {QStringLiteral("短信内容超长，每条短信扣费条数为：3，您确定要发送吗？")},
         3,
         70,
         67},
        {"split mode stock too small",
         QStringLiteral("OK:0:70:67:8"),
         140,
         3,
         {QStringLiteral("短信内容超长，每条短信扣费条数为：3，您确定要发送吗？"),
          QStringLiteral("短信余额不足，请及时充值！")},
         -1,
         70,
         67},
        {"long unit 0 on a long text",
         QStringLiteral("OK:1:70:0:100"),
         140,
         1,
         {QStringLiteral("短信字符出错，请联系管理员!!")},
         -1,
         70,
         0},
        {"long unit 30 is bounded to 67",
         QStringLiteral("OK:1:70:30:100"),
         100,
         1,
         {QStringLiteral("短信内容超长，每条短信扣费条数为：4，您确定要发送吗？")},
         1,
         70,
         67},
        {"negative unit: charge below 1",
         QStringLiteral("OK:1:70:-5:100"),
         140,
         1,
         {QStringLiteral("系统出错，请联系管理员")},
         -1,
         70,
         -5},
        {"mode 2 keeps a unit of 0 and fails to charge",
         QStringLiteral("OK:2:80:0:100"),
         75,
         1,
         {QStringLiteral("发送错误：网络故障，请稍后再试！")},
         -1,
         69,
         0},
        {"length 9 cannot split",
         QStringLiteral("OK:0:9:67:100"),
         20,
         1,
         {QStringLiteral("短信字符出错，请联系管理员!")},
         -1,
         9,
         67},
        {"length 5 cannot split either",
         QStringLiteral("OK:0:5:67:100"),
         20,
         1,
         {QStringLiteral("短信字符出错，请联系管理员!")},
         -1,
         5,
         67},
        {"a stock of 0",
         QStringLiteral("OK:0:70:67:0"),
         10,
         1,
         {QStringLiteral("短信余额不足，请及时充值！")},
         -1,
         70,
         67},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Compose f;
        f.addRecipients(k.recipients);
        // text(k.length) fixes the mix of wide and narrow characters, so the part counts depend on
        // the length alone.
        f.c->txtTCt_Change(text(k.length));
        f.sendWith(k.reply);
        EXPECT_EQ(f.prompter.texts(), k.boxes);
        // A refused case must keep every recipient, as a failed hand-over does.
        if (k.sentParts < 0) {
            EXPECT_TRUE(f.batch.batches.isEmpty());
            EXPECT_EQ(f.c->recipients().model()->count(), k.recipients);
        } else {
            ASSERT_EQ(f.batch.batches.size(), 1);
            EXPECT_EQ(f.batch.batches[0].Ct.split(kUS).size(), k.sentParts);
        }
        // These values show what is stored: a server length of 80 ends as 69 and a long unit of 30
        // as 67, while refused charges still keep the reply's numbers, such as a unit of 0 or -5.
        EXPECT_EQ(gWordNum, k.wordAfter);
        EXPECT_EQ(gLongWordNum, k.longAfter);
        EXPECT_TRUE(f.c->sendEnabled());
    }
}

// A timed send marks the batch with SendT 1, and in whole-hour mode the minutes are dropped: 09:40
// on 2026-03-11 becomes "2026-03-11 09:00".
TEST(ComposeKeywordReply, TimedBatchCarriesDateAndWholeHour) {
    Compose f;
    f.addRecipients(1);
    f.c->txtTCt_Change(QStringLiteral("hello"));
    f.c->chkTime_Click(true);
    f.c->setSendDate(QDate(2026, 3, 11));
    f.c->setSendTime(QTime(9, 40));
    f.sendWith(QStringLiteral("OK:0:70:67:100"));
    ASSERT_EQ(f.batch.batches.size(), 1);
    EXPECT_EQ(f.batch.batches[0].SendT, 1);
    EXPECT_EQ(f.batch.batches[0].SendTime, QStringLiteral("2026-03-11 09:00"));
}

// The preview's send holds the send tick from its confirmation to its end, whatever the end,
// and takes it once; the send button alone takes no hold.
TEST(ComposeKeywordReply, ThePreviewsSendHoldsTheSendTickUntilItEnds) {
    // One reply that sends, used by the cases whose end is a plain answer.
    const QString ok = QStringLiteral("OK:0:70:67:100");
    struct Case {
        const char* name;
        // before runs after the fixture's list and text are filled, so a case can empty, lengthen
        // or time the send first.
        std::function<void(Compose&)> before;  // after the list and text are filled
        bool awaited;                          // the check goes out
        std::function<void(Compose&)> end;     // ends the send
        int batches;
        QList<bool> timer;  // the timer switched on
    } cases[] = {
        {"no recipient", [](Compose& f) { f.c->recipients().model()->clear(); }, false, {}, 0, {true}},
        {"a send time gone by",
         [](Compose& f) {
             f.c->chkTime_Click(true);
             f.c->setSendTime(QTime(9, 0));
         },
         false,
         {},
         0,
         {}},
        {"sent", {}, true, [&](Compose& f) { f.keyword.reply(ok); }, 1, {}},
        {"refused by the keyword check", {}, true, [](Compose& f) { f.keyword.reply(QStringLiteral("NO:a:")); }, 0, {}},
        {"refused for want of stock",
         {},
         true,
         [](Compose& f) { f.keyword.reply(QStringLiteral("OK:0:70:67:0")); },
         0,
         {}},
        {"cancelled at the question on its parts",
         [](Compose& f) {
             f.c->txtTCt_Change(text(140));
             f.prompter.pushAnswer(MsgAnswer::Cancel);
         },
         true,
         [&](Compose& f) { f.keyword.reply(ok); },
         0,
         {}},
        {"failed in the batch link",
         [](Compose& f) { f.batch.result = false; },
         true,
         [&](Compose& f) { f.keyword.reply(ok); },
         1,
         {}},
        {"failed with a reply that cannot be read",
         {},
         true,
         [](Compose& f) { f.keyword.reply(QStringLiteral("OK:0:70000:67:1")); },
         0,
         {}},
        {"failed with what the batch link throws",
         [](Compose& f) { f.batch.onSend = [](const NormalBatch&) { throw 7; }; },
         true,
         [&](Compose& f) { EXPECT_THROW(f.c->xmlKeyWord_RevStateFinish(ok), int); },
         1,
         {}},
        {"timed out", {}, true, [](Compose& f) { f.c->TmrKeyWord_Timer(); }, 0, {}},
        {"timed out, then answered",
         {},
         true,
         [&](Compose& f) {
             f.c->TmrKeyWord_Timer();
             f.keyword.reply(ok);
         },
         0,
         {}},
        {"confirmed again while the check is awaited",
         {},
         true,
         [&](Compose& f) {
             f.c->previewConfirmed();
             EXPECT_EQ(f.holds, 1);
             f.keyword.reply(ok);
         },
         1,
         {}},
        {"its window closed while the check is awaited", {}, true, [](Compose& f) { f.c.reset(); }, 0, {}},
    };
    // Each case confirms the preview once and then ends the send in its own way; whatever the end,
    // exactly one hold was taken and none is alive afterwards.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Compose f;
        f.addRecipients(1);
        f.c->txtTCt_Change(QStringLiteral("hello"));
        if (k.before) k.before(f);
        f.c->previewConfirmed();
        // previewConfirmed takes the hold before any refusal, so even a send refused at once has
        // taken one.
        EXPECT_EQ(f.holdsTaken, 1);
        ASSERT_EQ(f.c->awaitingKeyword(), k.awaited);
        // A refusal before the check lets the hold go at once; otherwise it lives until the send
        // ends.
        EXPECT_EQ(f.holds, k.awaited ? 1 : 0) << "held while the check is awaited, else let go at once";
        if (k.end) k.end(f);
        // The case that resets the controller shows that destroying it releases the hold as well.
        EXPECT_EQ(f.holds, 0);
        EXPECT_EQ(f.holdsTaken, 1);
        EXPECT_EQ(f.batch.batches.size(), k.batches);
        EXPECT_EQ(f.timerRequests(), k.timer);
    }

    // The send button alone holds nothing.
    Compose f;
    f.addRecipients(1);
    f.c->txtTCt_Change(QStringLiteral("hello"));
    f.sendWith(ok);
    EXPECT_EQ(f.batch.batches.size(), 1);
    EXPECT_EQ(f.holdsTaken, 0);
}

// Carriage returns, line feeds, tabs and other control characters are stripped as the text is set,
// and a text that changes emits textReplaced once. With the signature box ticked and "abc" as the
// signature, an empty text counts 5: three letters and two brackets.
TEST(ComposeText, ControlCharactersAndLengthLabel) {
    struct Case {
        QString input;
        bool signatureBox;
        QString signature;
        QString text;
        QString label;
    } cases[] = {
        {QString(), false, QStringLiteral("abc"), QString(), QStringLiteral("(内容限长300；短消息正文长度0字)")},
        {QString(), true, QStringLiteral("abc"), QString(),
         QStringLiteral("(内容限长300；单条短消息允许总长度69字,当前正文长度5)")},
        {QStringLiteral("0123456789"),
         false,
         {},
         QStringLiteral("0123456789"),
         QStringLiteral("(内容限长300；单条短消息允许总长度69字,当前正文长度10)")},
        {QStringLiteral("第一行\r\n第二行\t\x1f!"),
         false,
         {},
         QStringLiteral("第一行第二行!"),
         QStringLiteral("(内容限长300；单条短消息允许总长度69字,当前正文长度7)")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.input.toStdString());
        Compose f;
        gSignature = k.signature;
        QSignalSpy replaced(f.c.get(), &ComposeController::textReplaced);
        f.c->chkTIsb_Click(k.signatureBox);
        f.c->txtTCt_Change(k.input);
        EXPECT_EQ(f.c->text(), k.text);
        EXPECT_EQ(f.c->lengthLabel(), k.label);
        // textReplaced fires only when stripping changed the input, so text already clean emits
        // nothing.
        EXPECT_EQ(replaced.count(), k.input == k.text ? 0 : 1);
    }
}

// The frame writes the head up to the "；" with its own limit, 250 here; later updates keep that
// head and rewrite only the rest.
TEST(ComposeText, LabelKeepsTheHeadTheFrameWrote) {
    Compose f;
    f.c->setLengthLabel(QStringLiteral("(内容限长250；短消息正文长度4字)"));
    f.c->txtTCt_Change(QStringLiteral("ab"));
    EXPECT_EQ(f.c->lengthLabel(), QStringLiteral("(内容限长250；单条短消息允许总长度69字,当前正文长度2)"));
}

// insertPhrase puts the phrase at the caret and returns the caret after it; a caret past the end
// goes to the end, control characters in the phrase are stripped, and no phrase returns -1 with
// the text unchanged.
TEST(ComposeText, PhraseInsertionAtTheCaret) {
    struct Case {
        QString before;
        int caret;
        std::optional<QString> phrase;
        QString after;
        int caretAfter;
    } cases[] = {
        {QStringLiteral("正文"), 0, QStringLiteral("您好，"), QStringLiteral("您好，正文"), 3},
        {QStringLiteral("abab"), 2, QStringLiteral("XY"), QStringLiteral("abXYab"), 4},
        {QStringLiteral("abab"), 99, QStringLiteral("\r\nZ"), QStringLiteral("ababZ"), 5},
        {QStringLiteral("abab"), 1, std::nullopt, QStringLiteral("abab"), -1},
    };
    for (const Case& k : cases) {
        Compose f;
        f.c->txtTCt_Change(k.before);
        // For "abab" with caret 2 and "XY" the result is "abXYab" with the caret at 2 + 2 = 4.
        EXPECT_EQ(f.c->insertPhrase(k.caret, k.phrase), k.caretAfter);
        EXPECT_EQ(f.c->text(), k.after);
    }
    // The maximum length limits typing only.
    Compose f;
    // A maximum of 10 with a 10-character text still lets a 6-character phrase in, giving 16.
    f.c->setMaxLength(10);
    f.c->txtTCt_Change(QStringLiteral("0123456789"));
    f.c->insertPhrase(5, QStringLiteral("phrase"));
    EXPECT_EQ(f.c->text().size(), 16);
}

// Ticking the timed box enables the timed controls, turns whole hours on, shows the time as
// "HH:00" and rounds 15:37 to 15:00; unticking reverses the box, controls and format with no box
// shown.
TEST(ComposeOptions, TimedSendAndWholeHours) {
    Compose f;
    f.c->setSendTime(QTime(15, 37));
    f.c->chkTime_Click(true);
    EXPECT_TRUE(f.c->timedControlsEnabled());
    EXPECT_TRUE(f.c->wholeHourBox());
    EXPECT_EQ(f.c->sendTimeFormat(), QStringLiteral("HH:00"));
    EXPECT_EQ(f.c->sendTime(), QTime(15, 0));
    f.c->chkTime_Click(false);
    EXPECT_FALSE(f.c->timedControlsEnabled());
    EXPECT_FALSE(f.c->wholeHourBox());
    EXPECT_EQ(f.c->sendTimeFormat(), QStringLiteral("HH:mm"));
    EXPECT_TRUE(f.prompter.shown().empty());

    Compose off;
    gOnline = false;
    // Being offline makes the tick show the login box and leaves every timed option off.
    gOffline = true;
    off.c->chkTime_Click(true);
    EXPECT_EQ(off.prompter.texts(), QStringList{QStringLiteral("您还没有登录，请登录后再使用此功能")});
    EXPECT_FALSE(off.c->timedBox());
    EXPECT_FALSE(off.c->wholeHourBox());
    EXPECT_FALSE(off.c->timedControlsEnabled());
    EXPECT_EQ(off.c->sendTimeFormat(), QStringLiteral("HH:mm"));
}

// Form_Load sets the send date to the fixed today; raising the earliest date above the current one
// moves the date up to it.
TEST(ComposeOptions, LoadSetsTodayAndTheEarliestDateFollows) {
    Compose f;
    EXPECT_EQ(f.c->sendDate(), QDate(2026, 3, 10));
    f.c->setSendDate(QDate(2026, 3, 1));
    f.c->setMinSendDate(QDate(2026, 3, 10));
    EXPECT_EQ(f.c->sendDate(), QDate(2026, 3, 10));
}

// ---- "导入号码" -------------------------------------------------------------------------------

// A prompter that lets a test look at the page the moment a box comes, and keeps the filters its
// file dialogs are asked with; the rest as the scripted prompter does it.
class WatchingPrompter final : public IPrompter {
public:
    // Boxes and file dialogs are answered by this scripted prompter, so answers and the texts
    // shown are still queued and read through it.
    ScriptedPrompter script;
    // Called before each box is answered, while the page is in the state the box was shown over.
    std::function<void()> onBox;
    // Every filter passed to openFileName, in call order.
    QStringList filters;

    // message forwards to messageWithDefault with the first button as default, so onBox fires for
    // both kinds of box.
    MsgAnswer message(const QString& text, const QString& title, MsgIcon icon, MsgButtons buttons) override {
        return messageWithDefault(text, title, icon, buttons, MsgDefault::First);
    }
    MsgAnswer messageWithDefault(const QString& text, const QString& title, MsgIcon icon, MsgButtons buttons,
                                 MsgDefault defaultButton) override {
        if (onBox) onBox();
        return script.messageWithDefault(text, title, icon, buttons, defaultButton);
    }
    QString openFileName(const QString& title, const QString& dir, const QString& filter) override {
        filters << filter;
        return script.openFileName(title, dir, filter);
    }
    QString saveFileName(const QString& title, const QString& dir, const QString& filter) override {
        return script.saveFileName(title, dir, filter);
    }
    QString existingDirectory(const QString& title, const QString& dir) override {
        return script.existingDirectory(title, dir);
    }
};

// Like Compose, but with the watching prompter and without Form_Load or session setup, since the
// import tests need only the recipient list and its file import.
struct ComposeImport {
    test::TempHome home;
    WatchingPrompter prompter;
    FixedClock clock{QDateTime(QDate(2026, 3, 10), QTime(14, 25, 30))};
    ScriptedKeywordClient keyword;
    RecordingBatchLink batch;
    FakeCardDirectory cards;
    std::unique_ptr<ComposeController> c;

    ComposeImport() {
        c = std::make_unique<ComposeController>(
            ComposeController::Deps{prompter, clock, keyword, batch, cards, {}, [] {}});
        c->recipients().setYield([] {});
    }
    // Writes the lines joined by CRLF as Latin-1 into the temporary home and returns the path, for
    // files of plain numbers.
    QString textFile(const QString& name, const QStringList& lines) {
        const QString path = home.file(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(lines.join(QStringLiteral("\r\n")).toLatin1());
        return path;
    }
    // Writes a workbook with one sheet, putting each line in the first cell of its own row; a
    // failed commit fails the test.
    QString workbook(const QString& name, const QStringList& lines) {
        const QString path = home.file(name);
        sheets::XlsxWriter w(path);
        w.addSheet(QStringLiteral("Sheet1"));
        for (const QString& l : lines) w.writeRow({l});
        EXPECT_TRUE(w.commit());
        return path;
    }
};

// Numbers are "1391234" plus i padded to four digits, so i = 7 gives 13912340007; 250 of them
// still stay below 13912349999, the number the summary test registers as unsubscribed.
QStringList numbersFrom(int n) {
    QStringList out;
    for (int i = 0; i < n; ++i) out << QStringLiteral("1391234%1").arg(i, 4, 10, QLatin1Char('0'));
    return out;
}

// The dialog opens on every kind of file the import reads, the same list as the send window's
// "加载", so a text file shows without changing the type.
TEST(ComposeImport, TheDialogOpensOnEveryKindRead) {
    // One queued file answers the dialog, so exactly one filter is recorded.
    ComposeImport f;
    f.prompter.script.pushFile(f.textFile(QStringLiteral("nums.txt"), numbersFrom(2)));
    f.c->xpAddFileNum_Click();
    ASSERT_EQ(f.prompter.filters.size(), 1);
    EXPECT_EQ(f.prompter.filters[0].split(QStringLiteral(";;")).first(),
              QStringLiteral("所有支持的文件(*.xls *.xlsx *.txt)"));
    // The whole filter equals the one "加载" uses, not only its first entry.
    EXPECT_EQ(f.prompter.filters[0], kAddClNumFilter);
    EXPECT_EQ(f.c->recipients().model()->count(), 2);
}

// The import's summary comes once its progress window is closed and the caption counts the
// list, whether the file was large enough for a progress window or not; the numbers of
// unsubscribed or invalid cards the file held are counted in it.
TEST(ComposeImport, TheSummaryComesOverTheListAsItNowIs) {
    // Files of 12 and 250 numbers, the larger as text and as a workbook, each followed by an
    // unsubscribed number twice.
    struct Case {
        const char* name;
        bool workbook;
        int numbers;
    } cases[] = {{"short text", false, 12}, {"long text", false, 250}, {"long workbook", true, 250}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ComposeImport f;
        // The card registered for 13912349999 makes it unsubscribed or invalid, so both copies
        // count as one such number and neither counts as repeated.
        f.cards.addCard(QStringLiteral("13912349999"), QStringLiteral("退订"), 1);
        QStringList lines = numbersFrom(k.numbers);
        lines << QStringLiteral("13912349999") << QStringLiteral("13912349999");
        const QString path =
            k.workbook ? f.workbook(QStringLiteral("nums.xlsx"), lines) : f.textFile(QStringLiteral("nums.txt"), lines);
        // Set from the import's progress signals, so a box can be checked against whether the
        // progress window is still open when it appears.
        int progressWindows = 0;
        bool progressOpen = false;
        QObject::connect(&f.c->fileImport(), &RecipientFileImport::progressShown, [&] {
            ++progressWindows;
            progressOpen = true;
        });
        QObject::connect(&f.c->fileImport(), &RecipientFileImport::progressClosed, [&] { progressOpen = false; });
        struct AtBox {
            bool progressOpen;
            QString caption;
        };
        QList<AtBox> atBox;
        // Records, at the moment the summary box appears, whether progress is shown and what the
        // caption reads.
        f.prompter.onBox = [&] { atBox.append({progressOpen, f.c->recipients().caption()}); };

        // A dropped file starts the same import as the button does.
        f.c->lvwTRev_OLEDragDrop({path});
        // Only the files of 250 numbers open a progress window; the one of 12 does not.
        EXPECT_EQ(progressWindows, k.numbers > 200 ? 1 : 0);
        ASSERT_EQ(atBox.size(), 1);
        // The summary waits for the progress window to close, and the caption already counts the
        // numbers added, without the unsubscribed one.
        EXPECT_FALSE(atBox[0].progressOpen);
        EXPECT_EQ(
            atBox[0].caption,
            QStringLiteral("短信接收者：(%1个)[温馨提示：导入号码时，可直接将号码文件拖到窗口内]").arg(k.numbers));
        EXPECT_EQ(f.prompter.script.texts(),
                  QStringList{QStringLiteral("成功导入号码：[%1]  重复号码：[0]  退订或无效号码：[1]").arg(k.numbers)});
    }
}

}  // namespace
}  // namespace tavo
