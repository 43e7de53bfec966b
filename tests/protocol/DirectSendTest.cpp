// The direct send over the service's HTTP send pages, against the service emulator, with the
// local store: what goes on the wire, what is recorded, and how each run closes.

#include "client/protocol/DirectSend.h"
#include "tests/support/ServiceStoreFixture.h"

#include <QJsonArray>
#include <QJsonObject>

namespace tavo {
namespace {

// Records what the engine asked of the window.
class RecordingView : public IDirectSendView {
public:
    // An ordered log of timer switches, progress captions, compose clears and focus moves. Tests
    // compare it whole or look for single entries.
    QStringList calls;
    QList<int> progress;
    // The last state set through setSendTimer and setWindowEnabled. expectWindowBack requires both
    // to be on at the end of a run.
    bool timerOn = false;
    bool enabled = true;
    // Pushes minus pops of the busy cursor. It must be back at 0 after every run, including one
    // left by an exception.
    int busy = 0;

    void setSendTimer(bool on) override {
        timerOn = on;
        calls << (on ? QStringLiteral("timer on") : QStringLiteral("timer off"));
    }
    void setWindowEnabled(bool on) override { enabled = on; }
    void pushBusyCursor() override { ++busy; }
    void popBusyCursor() override { --busy; }
    void showProgress(const QString& caption) override { calls << QStringLiteral("progress ") + caption; }
    // Progress values in call order, kept separate from the calls log.
    void setProgress(int v) override { progress << v; }
    void clearCompose(bool resetRepeat) override {
        calls << (resetRepeat ? QStringLiteral("clear+repeat") : QStringLiteral("clear"));
    }
    void focus(Field f) override {
        calls << (f == Field::Text ? QStringLiteral("focus text") : QStringLiteral("focus time"));
    }
};

// Makes n consecutive numbers, each used as both number and name. numbers(3) gives 13800000001 to
// 13800000003, and the 101st is 13800000101.
QList<DirectRecipient> numbers(int n, qint64 first = 13800000001) {
    QList<DirectRecipient> out;
    for (int i = 0; i < n; ++i) {
        const QString number = QString::number(first + i);
        out << DirectRecipient{number, number};
    }
    return out;
}

// Cycles through 20 characters starting at 甲, so a text of any length is made of code page 936
// characters.
QString textOf(int length) {
    QString t;
    for (int i = 0; i < length; ++i) t += QChar(u'甲' + i % 20);
    return t;
}

class DirectSendTest : public test::ServiceStoreFixture {
protected:
    void SetUp() override {
        ServiceStoreFixture::SetUp();
        // The engine shares the fixture's prompter, clock, store, view and fetcher. The last Deps
        // member is left empty here; the throwing test passes a function in that slot.
        engine = std::make_unique<DirectSend>(DirectSend::Deps{prompter, clock, *ds, view, &fetcher, {}});
    }
    void TearDown() override {
        // The engine is released before the fixture tears down the members it refers to.
        engine.reset();
        ServiceStoreFixture::TearDown();
    }
    DirectSendInput input(int recipients, const QString& text) {
        DirectSendInput in;
        in.recipients = numbers(recipients);
        in.text = text;
        return in;
    }
    // Every run ends with the window usable and the send timer running.
    void expectWindowBack() {
        // Whatever path a run took, the window must be enabled, the timer on and the busy cursor
        // balanced.
        EXPECT_TRUE(view.enabled);
        EXPECT_TRUE(view.timerOn);
        EXPECT_EQ(view.busy, 0);
    }

    RecordingView view;
    std::unique_ptr<DirectSend> engine;
};

// Each opening check refuses with its one box and turns the timer on without clearing the compose
// area. Nothing is written and GetSMSStock is never asked, so these checks come before the stock
// query.
TEST_F(DirectSendTest, OpeningChecksRefuseWithTheirBoxAndStartTheTimer) {
    struct Case {
        int recipients;
        QString text;
        bool online;
        QString box;
    };
    const Case cases[] = {
        {0, QStringLiteral("你好"), true, QStringLiteral("请先选择短信接收者")},
        {2, QStringLiteral("   "), true, QStringLiteral("短信内容不能为空或空格")},
        {2, QStringLiteral("\r\n"), true, QStringLiteral("短信内容不能为空或空格")},
        {2, QStringLiteral("你好"), false, QStringLiteral("当前没有登录，不能发送短消息")},
    };
    for (const Case& c : cases) {
        prompter.clear();
        view.calls.clear();
        // gOnline false stands for no login, which gives the third refusal box.
        gOnline = c.online;
        const auto r = engine->xpSend(input(c.recipients, c.text));
        EXPECT_EQ(r.outcome, DirectSend::Outcome::Refused);
        EXPECT_EQ(prompter.texts(), QStringList{c.box});
        EXPECT_TRUE(view.calls.contains(QStringLiteral("timer on")));
        EXPECT_FALSE(view.calls.contains(QStringLiteral("clear+repeat")));
    }
    EXPECT_EQ(count(), 0);
    EXPECT_TRUE(emu().requests(QStringLiteral("GetSMSStock")).isEmpty());
}

// 230 recipients go out in requests of at most 100 numbers, 100, 100 and 30, each carrying the
// whole text rather than its parts. Every row stores the whole text in Content and Note, with
// SendDate and SmID taken from the fixture clock.
TEST_F(DirectSendTest, MassPathSendsHundredsPerRequestAndRecordsTheWholeText) {
    login();
    const QString text = textOf(80);  // two numbered parts by the fixed splitter
    const auto r = engine->xpSend(input(230, text));
    ASSERT_EQ(r.outcome, DirectSend::Outcome::Sent) << prompter.texts().join(u'|').toStdString();

    const QStringList sent = requestTexts(QStringLiteral("SendLongMessSMS"));
    ASSERT_EQ(sent.size(), 3);
    const QList<int> sizes{100, 100, 30};
    for (int i = 0; i < 3; ++i) {
        const QString phones = sent[i].section(QStringLiteral("&Phones="), 1);
        EXPECT_EQ(phones.split(u';').size(), sizes[i]);
        EXPECT_TRUE(sent[i].contains(QStringLiteral("&SMSs=") + text + QStringLiteral("&Phones=")));
    }
    // The second request starts at the 101st number.
    EXPECT_TRUE(sent[1].contains(QStringLiteral("Phones=13800000101;")));
    EXPECT_EQ(count(), 230);
    EXPECT_EQ(count(QStringLiteral("State=1 AND Content='%1'").arg(text)), 230);
    EXPECT_EQ(count(QStringLiteral("Note='%1'").arg(text)), 230);
    EXPECT_EQ(count(QStringLiteral("SendDate='2026-07-09 10:00:00' AND SmID='260709100000'")), 230);
    // The split question first, then the closing box.
    EXPECT_EQ(prompter.texts(), (QStringList{QStringLiteral("短信内容超长，将拆分为2条进行发送，您确定要发送吗？"),
                                             QStringLiteral("短信发送已完成，请查阅发送记录")}));
    // A run that reaches the service turns the send timer off before anything else.
    EXPECT_EQ(view.calls.first(), QStringLiteral("timer off"));
    EXPECT_TRUE(view.calls.contains(QStringLiteral("clear+repeat")));
    expectWindowBack();
}

// 150 recipients give requests of 100 and 50. The rule applies only to the first.
TEST_F(DirectSendTest, PartialRefusalFailsExactlyTheNamedNumbers) {
    login();
    // The first request: two numbers named; 13800000003 only occurs inside a longer name.
    ASSERT_TRUE(emu().addRule(
        QJsonObject{{"on", "SendLongMessSMS"},
                    {"action", "body"},
                    {"times", 1},
                    {"body", "ErrorCode=2202|SendCount=98|ErrPhones=13800000002;13800000050;138000000039"}}));
    const auto r = engine->xpSend(input(150, QStringLiteral("短的通知")));
    EXPECT_EQ(r.outcome, DirectSend::Outcome::Partial);
    // Only the whole entries 13800000002 and 13800000050 match. 138000000039 begins with
    // 13800000003 but does not fail it, which leaves 148 rows sent.
    EXPECT_EQ(column(QStringLiteral("SELECT RevCode FROM tblSendSM WHERE State=2 ORDER BY RevCode")),
              (QStringList{QStringLiteral("13800000002"), QStringLiteral("13800000050")}));
    EXPECT_EQ(count(QStringLiteral("State=1")), 148);
    EXPECT_EQ(prompter.texts().last(), QStringLiteral("已发送短消息到服务器,部分发送失败，请在发送记录中查看失败记录"));
}

// 250 recipients give requests of 100, 100 and 50. Failing the first or the third request is
// Partial, and failing every request with an unlisted code is Failed. r.failed always equals the
// State=2 rows.
TEST_F(DirectSendTest, ClosingBoxCountsWhatTheServiceAccepted) {
    struct Case {
        QJsonArray rules;
        DirectSend::Outcome outcome;
        QString box;
    };
    const QJsonObject failFirst{{"on", "SendLongMessSMS"}, {"action", "code"}, {"code", 9005}, {"times", 1}};
    // "after": 2 leaves the first two requests alone, so only the last 50 numbers fail.
    const QJsonObject failLast{{"on", "SendLongMessSMS"}, {"action", "code"}, {"code", 9005}, {"after", 2}};
    // A code no list names still fails its numbers.
    const QJsonObject unknown{{"on", "SendLongMessSMS"}, {"action", "code"}, {"code", 4711}};
    const Case cases[] = {
        {{}, DirectSend::Outcome::Sent, QStringLiteral("短信发送已完成，请查阅发送记录")},
        {{failFirst},
         DirectSend::Outcome::Partial,
         QStringLiteral("已发送短消息到服务器,部分发送失败，请在发送记录中查看失败记录")},
        {{failLast},
         DirectSend::Outcome::Partial,
         QStringLiteral("已发送短消息到服务器,部分发送失败，请在发送记录中查看失败记录")},
        {{unknown}, DirectSend::Outcome::Failed, QStringLiteral("短信发送失败")},
    };
    login();
    for (const Case& c : cases) {
        ASSERT_TRUE(emu().setScript(c.rules));
        prompter.clear();
        // Rows are cleared between cases, so each case counts exactly its own 250.
        db().exec(QStringLiteral("DELETE FROM tblSendSM"));
        const auto r = engine->xpSend(input(250, QStringLiteral("通知")));
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(prompter.texts().last(), c.box);
        EXPECT_EQ(count(), 250);
        EXPECT_EQ(r.failed, count(QStringLiteral("State=2")));
    }
}

// 40 recipients × 2 parts × 2 passes (repeat 1) = 160 messages. Stock is 159, so the run stops
// before any SendSMS and writes nothing.
TEST_F(DirectSendTest, PerRecipientStockCountsPartsOfBothPasses) {
    login();
    stockAnswer(159);
    DirectSendInput in = input(40, textOf(66));
    gSignature = QStringLiteral("物业");
    in.signature = true;  // 66 + "(物业)" = 70 characters: two parts each
    in.salutation = 1;
    in.repeat = 1;
    const auto r = engine->xpSend(in);
    EXPECT_EQ(r.outcome, DirectSend::Outcome::Stopped);
    EXPECT_EQ(prompter.texts().last(),
              QStringLiteral("您要发送的短信条数为：160，您剩余的短信发送条数为：159，条数不足，请及时向本公司续费"));
    EXPECT_TRUE(emu().requests(QStringLiteral("SendSMS")).isEmpty());
    EXPECT_EQ(count(), 0);
    EXPECT_FALSE(view.calls.contains(QStringLiteral("clear+repeat")));  // the list and text stay
    expectWindowBack();
}

// Stock 160 covers the 160 messages exactly. Every SendSMS then fails with 2002, so all 160
// requests are made and all 160 rows fail.
TEST_F(DirectSendTest, PerRecipientEveryPartRefusedClosesAsFailed) {
    login();
    stockAnswer(160);
    ASSERT_TRUE(emu().addRule(QJsonObject{{"on", "SendSMS"}, {"action", "code"}, {"code", 2002}}));
    DirectSendInput in = input(40, textOf(66));
    gSignature = QStringLiteral("物业");
    in.signature = true;
    in.salutation = 1;
    in.repeat = 1;
    const auto r = engine->xpSend(in);
    EXPECT_EQ(r.outcome, DirectSend::Outcome::Failed);
    // Each part to each recipient is its own SendSMS request.
    EXPECT_EQ(emu().requests(QStringLiteral("SendSMS")).size(), 160);
    EXPECT_EQ(count(QStringLiteral("State=2")), 160);
    EXPECT_EQ(prompter.texts().last(), QStringLiteral("短信发送失败"));
    // 160 messages: no progress window (only above 200).
    EXPECT_FALSE(view.calls.contains(QStringLiteral("progress 正在发送到服务器，请稍候...")));
}

// Four recipients are sent one at a time. The second recipient's card title is put before the text
// with "：", while its list name goes to UserNames.
TEST_F(DirectSendTest, PerRecipientSalutationAndStopOnNoQuota) {
    login();
    addCard(QStringLiteral("13800000002"), 0, QStringLiteral("王总"));
    // The third message finds the account empty: the two before it and it are recorded.
    ASSERT_TRUE(emu().addRule(QJsonObject{{"on", "SendSMS"}, {"action", "code"}, {"code", 2003}, {"after", 2}}));
    DirectSendInput in = input(4, QStringLiteral("您好"));
    in.recipients[1].name = QStringLiteral("王经理");
    in.salutation = 1;
    const auto r = engine->xpSend(in);
    EXPECT_EQ(r.outcome, DirectSend::Outcome::Partial);
    EXPECT_EQ(requestTexts(QStringLiteral("SendSMS")).size(), 3);
    EXPECT_TRUE(requestTexts(QStringLiteral("SendSMS"))[1].endsWith(QStringLiteral("&SMS=王总：您好")));
    EXPECT_EQ(
        column(QStringLiteral("SELECT RevCode||':'||State||':'||ifnull(UserNames,'') FROM tblSendSM ORDER BY ID")),
        (QStringList{QStringLiteral("13800000001:1:"), QStringLiteral("13800000002:1:王经理"),
                     QStringLiteral("13800000003:2:")}));
}

// A card's title put in front of the text may hold a character code page 936 cannot carry: the
// recipient would get "?" in its place and the record would say the title went. The send is
// refused before anything goes or waits to go, each such recipient named with the characters'
// places in its own message.
TEST_F(DirectSendTest, ATitleTheCodePageCannotCarryRefusesTheSendNamingItsRecipient) {
    const QString yoshi = QString::fromUtf16(u"\U00020BB7");
    // The first character is outside the BMP, so it counts as one character although it takes two
    // UTF-16 units.
    addCard(QStringLiteral("13800000002"), 0, yoshi + QStringLiteral("田女士"));
    addCard(QStringLiteral("13800000003"), 0, QStringLiteral("王总"));
    addCard(QStringLiteral("13800000004"), 0, QStringLiteral("\u2122李"));
    // Only the second and fourth recipients are named; the third recipient's title is carried and
    // is left out of the box.
    const QString box = QStringLiteral(
                            "短信内容中有以下字符无法发送：\n发往13800000002：“%1”（U+20BB7，第1个字）\n"
                            "发往13800000004：“\u2122”（U+2122，第1个字）\n请修改接收者的称呼后再发送")
                            .arg(yoshi);
    // The same refusal holds online and with gOffline set, so nothing is queued either.
    for (const bool offline : {false, true}) {
        SCOPED_TRACE(offline ? "offline" : "online");
        login();
        gOffline = offline;
        prompter.clear();
        DirectSendInput in = input(4, QStringLiteral("您好"));
        in.salutation = 1;
        const auto r = engine->xpSend(in);
        EXPECT_EQ(r.outcome, DirectSend::Outcome::Refused);
        EXPECT_EQ(prompter.texts(), QStringList{box});
        EXPECT_TRUE(emu().requests(QStringLiteral("SendSMS")).isEmpty());
        EXPECT_EQ(count(), 0);
        EXPECT_FALSE(view.calls.contains(QStringLiteral("clear+repeat")));  // the list and text stay
        expectWindowBack();
    }
}

// Offline, each recipient gets a pending row with State=0. Content has the signature appended in
// parentheses, Note keeps the bare text, and the service log stays empty.
TEST_F(DirectSendTest, OfflineRunQueuesPendingRows) {
    gOffline = true;
    gSignature = QStringLiteral("社区");
    DirectSendInput in = input(4, QStringLiteral("明天停水"));
    in.signature = true;
    const auto r = engine->xpSend(in);
    EXPECT_EQ(r.outcome, DirectSend::Outcome::Queued);
    EXPECT_EQ(count(QStringLiteral("State=0 AND Content='明天停水(社区)' AND Note='明天停水'")), 4);
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("已将要发送的短消息加入了待发短信")});
    EXPECT_TRUE(emu().log().isEmpty());
    // A queued run never turns the timer off.
    EXPECT_FALSE(view.calls.contains(QStringLiteral("timer off")));
    expectWindowBack();
}

// A text (its signature included) with a character outside code page 936 would go out, or wait
// in the pending rows, with "?" in its place: every run refuses it before anything is asked of
// the service or written, the character named, the window and the timer as after a refusal.
TEST_F(DirectSendTest, ACharacterTheCodePageCannotCarryIsRefusedByEveryRun) {
    login();
    const QString yoshi = QString::fromUtf16(u"\U00020BB7");
    const QString box = QStringLiteral("短信内容中有以下字符无法发送：%1，请修改后再发送");
    using Send = std::function<DirectSend::Result(const DirectSendInput&)>;
    struct Case {
        const char* name;
        QString text;
        QString signature;
        bool offline;
        Send send;
        QString named;
    };
    // Each case names the character by its place in the composed text. In the signature case the
    // text is "您好(诊所™)", where ™ is the sixth character; in the mass case the emoji counts as one
    // character.
    const Case cases[] = {
        {"pasted, online",
         yoshi + QStringLiteral("田您好"),
         {},
         false,
         [&](const DirectSendInput& in) { return engine->xpSend(in); },
         QStringLiteral("“%1”（U+20BB7，第1个字）").arg(yoshi)},
        {"pasted, offline: no pending row",
         yoshi + QStringLiteral("田您好"),
         {},
         true,
         [&](const DirectSendInput& in) { return engine->xpSend(in); },
         QStringLiteral("“%1”（U+20BB7，第1个字）").arg(yoshi)},
        {"in the signature", QStringLiteral("您好"), QStringLiteral("诊所\u2122"), false,
         [&](const DirectSendInput& in) { return engine->xpSend(in); },
         QStringLiteral("“\u2122”（U+2122，第6个字）")},  // in "您好(诊所™)"
        {"timed",
         QStringLiteral("\u00A9您好"),
         {},
         false,
         [&](const DirectSendInput& in) { return engine->SendTimedDirect(0, in); },
         QStringLiteral("“\u00A9”（U+00A9，第1个字）")},
        {"mass",
         QStringLiteral("您好\U0001F600"),
         {},
         false,
         [&](const DirectSendInput& in) { return engine->SendMassDirect(0, in); },
         QString::fromUtf16(u"“\U0001F600”（U+1F600，第3个字）")},
    };
    // The log size before the loop, so the closing check shows that no case contacted the service.
    const qsizetype logged = emu().log().size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompter.clear();
        view.calls.clear();
        gOffline = c.offline;
        gSignature = c.signature;
        DirectSendInput in = input(3, c.text);
        in.signature = !c.signature.isEmpty();
        const auto r = c.send(in);
        EXPECT_EQ(r.outcome, DirectSend::Outcome::Refused);
        EXPECT_EQ(prompter.texts(), QStringList{box.arg(c.named)});
        // The view gets only a focus on the text and the timer turned on. No "timer off" means the
        // refusal comes before the run takes the timer.
        EXPECT_EQ(view.calls, (QStringList{QStringLiteral("focus text"), QStringLiteral("timer on")}));
        EXPECT_EQ(view.busy, 0);
        EXPECT_TRUE(view.enabled);
    }
    EXPECT_EQ(emu().log().size(), logged) << "nothing reached the service";
    EXPECT_EQ(count(), 0);
    // What the code page carries goes.
    gOffline = false;
    gSignature.clear();
    prompter.clear();
    // A text whose characters are all in code page 936, middle dot included, is sent normally.
    EXPECT_EQ(engine->xpSend(input(1, QStringLiteral("吉田·复诊"))).outcome, DirectSend::Outcome::Sent)
        << prompter.texts().join(u'|').toStdString();
}

// Offline with an 80-character text: the split question is answered Ok, the first recipient's
// long-message question Ok, and the second recipient's Cancel. No row is kept, not even the first
// recipient's, and the compose area stays.
TEST_F(DirectSendTest, CancelInTheLongMessageQuestionSavesNothing) {
    gOffline = true;
    prompter.pushAnswer(MsgAnswer::Ok);      // the split question
    prompter.pushAnswer(MsgAnswer::Ok);      // first recipient's long message
    prompter.pushAnswer(MsgAnswer::Cancel);  // second recipient's
    const auto r = engine->xpSend(input(3, textOf(80)));
    EXPECT_EQ(r.outcome, DirectSend::Outcome::Stopped);
    EXPECT_EQ(count(), 0);
    EXPECT_FALSE(view.calls.contains(QStringLiteral("clear+repeat")));
    expectWindowBack();
}

// Something thrown past the run's own catch (here by the splitter, once the tick is held) still
// gives the window and the send tick back: a held tick would send no timed row again.
TEST_F(DirectSendTest, ARunLeftByAnythingThrownGivesTheWindowAndTheTickBack) {
    login();
    struct NotAnError {};
    // The throwing function sits in the Deps slot the fixture leaves empty. It throws a type the
    // run does not catch.
    DirectSend throwing(DirectSend::Deps{prompter, clock, *ds, view, &fetcher,
                                         [](const QString&, QStringList&, bool, bool) -> bool { throw NotAnError{}; }});
    EXPECT_THROW(throwing.xpSend(input(2, QStringLiteral("你好"))), NotAnError);
    // The timer was already off when the throw came, yet expectWindowBack passes, so the state is
    // given back while the stack unwinds.
    EXPECT_EQ(view.calls.first(), QStringLiteral("timer off"));
    expectWindowBack();
}

// Mode 1 sends through SendLongMessSMSLater. The minutes are dropped: 15:20 goes as
// SendHour=15:00, and the rows are stored at 15:00:00 with State=1.
TEST_F(DirectSendTest, TimedDirectCarriesTheServiceDateAndHour) {
    login();
    clock.set(QDateTime(QDate(2026, 3, 6), QTime(16, 30)));
    DirectSendInput in = input(3, QStringLiteral("会议通知"));
    in.sendDate = QDate(2026, 3, 7);
    in.sendTime = QTime(15, 20);
    const auto r = engine->SendTimedDirect(1, in);
    EXPECT_EQ(r.outcome, DirectSend::Outcome::Sent);
    const QStringList sent = requestTexts(QStringLiteral("SendLongMessSMSLater"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].endsWith(QStringLiteral("&SendDate=03/07/2026&SendHour=15:00"))) << sent[0].toStdString();
    EXPECT_EQ(count(QStringLiteral("SendDate='2026-03-07 15:00:00' AND State=1")), 3);
}

// The clock stands at 14:30:10. Without wholeHour the time must be later than the current minute,
// so 14:30 is refused and 14:31 passes. With wholeHour it must be later than the current hour, so
// 14:59 is refused and 15:00 passes. Only the refusal is checked for the passing cases.
TEST_F(DirectSendTest, SendTimeCheck) {
    login();
    clock.set(QDateTime(QDate(2026, 3, 6), QTime(14, 30, 10)));
    struct Case {
        QDate date;
        QTime time;
        bool wholeHour;
        bool refused;
    };
    const Case cases[] = {
        {QDate(2026, 3, 6), QTime(14, 30), false, true},  // the current minute
        {QDate(2026, 3, 6), QTime(14, 31), false, false},
        {QDate(2026, 3, 6), QTime(14, 59), true, true},  // whole hours: the current hour
        {QDate(2026, 3, 6), QTime(15, 0), true, false},
        {QDate(2026, 3, 7), QTime(0, 0), false, false},  // a later day at any time
        {QDate(2026, 3, 5), QTime(23, 0), false, true},  // a day gone
    };
    for (const Case& c : cases) {
        prompter.clear();
        DirectSendInput in = input(1, QStringLiteral("提醒"));
        in.sendDate = c.date;
        in.sendTime = c.time;
        in.wholeHour = c.wholeHour;
        const auto r = engine->SendMassDirect(1, in);
        if (c.refused) {
            EXPECT_EQ(r.outcome, DirectSend::Outcome::Refused) << c.date.toString().toStdString();
            EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("发送时间要大于当前时间")});
        } else {
            EXPECT_NE(r.outcome, DirectSend::Outcome::Refused) << c.date.toString().toStdString();
        }
    }
}

// Modes 2 and -1 are ignored by all three entry points, with no box, no view call and no row.
TEST_F(DirectSendTest, OtherModesDoNothing) {
    login();
    for (int mode : {2, -1}) {
        EXPECT_EQ(engine->SendTimedDirect(mode, input(2, QStringLiteral("x"))).outcome, DirectSend::Outcome::Ignored);
        EXPECT_EQ(engine->SendMassDirect(mode, input(2, QStringLiteral("x"))).outcome, DirectSend::Outcome::Ignored);
        EXPECT_EQ(engine->addSMS_DB(mode, input(2, QStringLiteral("x"))).outcome, DirectSend::Outcome::Ignored);
    }
    EXPECT_TRUE(prompter.texts().isEmpty());
    EXPECT_TRUE(view.calls.isEmpty());
    EXPECT_EQ(count(), 0);
}

// gWordNum 0 stops the mass send with one box, and the window still comes back.
TEST_F(DirectSendTest, MassDirectNeedsTheServiceLength) {
    login();
    gWordNum = 0;
    const auto r = engine->SendMassDirect(0, input(2, QStringLiteral("x")));
    EXPECT_EQ(r.outcome, DirectSend::Outcome::Stopped);
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("网络错误，请烧后再重试！")});
    expectWindowBack();
}

// 22 characters at gWordNum 20 give two parts of 11, and each part goes to all 150 recipients in
// requests of 100 and 50. Stock is checked at the opening and before each part's walk. The third
// answer, 100, stops the second part after the first has been sent and recorded.
TEST_F(DirectSendTest, MassDirectSendsEveryPartToEveryoneAndSavesBeforeALaterStockRefusal) {
    login();
    gWordNum = 20;
    const QString text = textOf(22);  // two parts of 11 characters
    // Stock for the opening check and the first walk, then too little for the second.
    ASSERT_TRUE(emu().addRule(
        QJsonObject{{"on", "GetSMSStock"}, {"action", "body"}, {"times", 2}, {"body", "ErrorCode=0|Stock=500"}}));
    ASSERT_TRUE(
        emu().addRule(QJsonObject{{"on", "GetSMSStock"}, {"action", "body"}, {"body", "ErrorCode=0|Stock=100"}}));
    const auto r = engine->SendMassDirect(0, input(150, text));
    EXPECT_EQ(r.outcome, DirectSend::Outcome::Stopped);
    const QStringList sent = requestTexts(QStringLiteral("SendMessSMS"));
    ASSERT_EQ(sent.size(), 2);
    EXPECT_TRUE(sent[0].contains(QStringLiteral("SMSs=(1/2)")));
    EXPECT_EQ(prompter.texts().last(),
              QStringLiteral("您要发送的短信条数为：150，您剩余的短信发送条数为：100，条数不足，请及时向本公司续费"));
    // The first part went to all 150 and stays on record, holding that part.
    EXPECT_EQ(count(QStringLiteral("State=1 AND Content LIKE '(1/2)%'")), 150);
    EXPECT_EQ(count(), 150);
}

// 3 recipients × 2 parts × 2 passes = 12 pending rows, 6 of which hold the second part. The
// salutation has no effect here.
TEST_F(DirectSendTest, MassDirectOfflineQueuesOneRowPerPartAndRecipient) {
    gOffline = true;
    gWordNum = 20;
    DirectSendInput in = input(3, textOf(22));
    in.salutation = 1;  // no salutation in a mass send
    in.repeat = 1;
    const auto r = engine->SendMassDirect(0, in);
    EXPECT_EQ(r.outcome, DirectSend::Outcome::Queued);
    EXPECT_EQ(count(QStringLiteral("State=0")), 12);
    EXPECT_EQ(count(QStringLiteral("Content LIKE '(2/2)%'")), 6);
    EXPECT_EQ(prompter.texts().last(), QStringLiteral("已将要发送的短消息加入了待发短信"));
}

// Mode 1 writes 2 recipients × 2 passes = 4 rows with State=1, with the time cut to the hour
// (09:45 becomes 09:00). There is no box, and the compose area is cleared without resetting
// repeat.
TEST_F(DirectSendTest, RecordWriter) {
    gWordNum = 70;
    DirectSendInput in = input(2, QStringLiteral("已寄出"));
    in.sendDate = QDate(2026, 8, 1);
    in.sendTime = QTime(9, 45);
    in.repeat = 1;
    EXPECT_EQ(engine->addSMS_DB(1, in).outcome, DirectSend::Outcome::Recorded);
    EXPECT_EQ(count(QStringLiteral("State=1 AND SendDate='2026-08-01 09:00:00'")), 4);
    EXPECT_TRUE(prompter.texts().isEmpty());
    EXPECT_EQ(view.calls, QStringList{QStringLiteral("clear")});  // "连发两次" untouched

    // Before any keyword check the split has nothing to give: nothing written, one box.
    gWordNum = 0;
    view.calls.clear();
    // With gWordNum 0 the split has nothing to give: Error, one box, no new rows, and still a
    // plain clear.
    EXPECT_EQ(engine->addSMS_DB(0, input(2, QStringLiteral("已寄出"))).outcome, DirectSend::Outcome::Error);
    EXPECT_EQ(count(), 4);
    EXPECT_EQ(prompter.texts().size(), 1);
    EXPECT_EQ(view.calls, QStringList{QStringLiteral("clear")});

    // With the salutation box at 1 no rows are written.
    gWordNum = 70;
    // With salutation 1 the writer reports Recorded, but the count stays at 4.
    in.salutation = 1;
    EXPECT_EQ(engine->addSMS_DB(0, in).outcome, DirectSend::Outcome::Recorded);
    EXPECT_EQ(count(), 4);
}

}  // namespace
}  // namespace tavo
