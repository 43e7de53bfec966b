// The send window's direct send: its own splitter (double-byte and single-byte texts), and a
// run over the direct-send engine against the service emulator with the window's question.
#include "client/send/SendWindowDirect.h"
#include "tests/support/ServiceStoreFixture.h"

namespace tavo {
namespace {

// Each case gives a text, the isTil flag, the expected part count and the expected parts. With
// isTil the plan only counts and leaves the text whole in one part. Its limits sit three
// characters lower: 66 wide and 137 narrow, against 69 and 140.
TEST(SendWindowSplit, DoubleAndSingleByteTexts) {
    // 70 double-byte and 141 single-byte characters, each one more than fits in a single part. The
    // 70 split 60 + 10 with "(1/2)", "(待续)" and "(2/2)" added; the 141 split 124 + 17 with "
    // (Continue)" in place of "(待续)".
    const QString wide = QString(70, QChar(u'好'));
    const QString narrow = QString(141, QLatin1Char('a'));
    struct Case {
        QString text;
        bool isTil;
        int count;
        QStringList parts;
    } cases[] = {
        {wide.left(69), false, 1, {wide.left(69)}},
        {wide,
         false,
         2,
         {QStringLiteral("(1/2)") + wide.left(60) + QStringLiteral("(待续)"), QStringLiteral("(2/2)") + wide.left(10)}},
        {narrow.left(140), false, 1, {narrow.left(140)}},
        {narrow,
         false,
         2,
         {QStringLiteral("(1/2)") + narrow.left(124) + QStringLiteral(" (Continue)"),
          QStringLiteral("(2/2)") + narrow.left(17)}},
        {wide.left(66), true, 1, {wide.left(66)}},
        {wide.left(67), true, 2, {wide.left(67)}},
        {narrow.left(137), true, 1, {narrow.left(137)}},
        {narrow.left(138), true, 2, {narrow.left(138)}},
    };
    // The length and the flag are streamed so that a failing case can be told apart from the
    // others.
    for (const Case& c : cases) {
        const SendWindowSplit plan = SendWindowSplitPlan(c.text, c.isTil);
        EXPECT_EQ(plan.count, c.count) << c.text.size() << ' ' << c.isTil;
        EXPECT_EQ(plan.parts, c.parts) << c.text.size() << ' ' << c.isTil;
    }
    // Cancelled, the splitter returns false, yet the two parts are already filled in and the
    // question was asked exactly once.
    ScriptedPrompter prompter;
    prompter.pushAnswer(MsgAnswer::Cancel);
    QStringList parts;
    EXPECT_FALSE(SendWindowSplitSM(prompter, wide, parts, true, false));
    EXPECT_EQ(parts.size(), 2);
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("短信内容超长，将被截成2段发送，您确定要发送吗？")});
}

// The fixture supplies login, the prompter, clock, data store and fetcher, and the record and
// request counters used below.
class SendWindowDirectE2E : public test::ServiceStoreFixture {};

// 150 single-byte characters split in two, so two numbers give four sent records and one question
// before anything goes out.
TEST_F(SendWindowDirectE2E, RunsTheEngineWithTheWindowsQuestion) {
    login();
    IDirectSendView view;
    DirectSendInput in;
    in.recipients = {{QStringLiteral("13700000001"), QStringLiteral("甲")}, {QStringLiteral("13700000002"), QString()}};
    in.text = QString(150, QLatin1Char('a'));
    prompter.pushAnswer(MsgAnswer::Ok);
    const DirectSend::Result r = SendDirect(DirectSend::Deps{prompter, clock, *ds, view, &fetcher, {}, false}, in);
    EXPECT_EQ(r.outcome, DirectSend::Outcome::Sent) << prompter.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(prompter.texts().first(), QStringLiteral("短信内容超长，将被截成2段发送，您确定要发送吗？"));
    // One record per part and number, each holding its part.
    EXPECT_EQ(count(QStringLiteral("State=1")), 4);
    EXPECT_EQ(count(QStringLiteral("Content LIKE '(1/2)%'")), 2);
    EXPECT_EQ(count(QStringLiteral("Content LIKE '(2/2)%'")), 2);

    // Refusals come before anything is read or sent.
    prompter.clear();
    // With no recipients the send is refused with only the ask-for-recipients message, so no
    // scripted answer is needed.
    in.recipients.clear();
    EXPECT_EQ(SendDirect(DirectSend::Deps{prompter, clock, *ds, view, &fetcher, {}, false}, in).outcome,
              DirectSend::Outcome::Refused);
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("请先选择短信接收者")});
}

// There are 230 numbers and two parts. Each part goes out on its own, in requests of at most 100
// numbers, which gives six requests and 460 records.
TEST_F(SendWindowDirectE2E, ASplitTextGoesPartByPartToTheNumbersInHundreds) {
    login();
    gSendMode = 1;  // the service's long-message mode does not turn the parts into one message
    IDirectSendView view;
    DirectSendInput in;
    // Each number is "138" plus i padded to eight digits. For example, i = 100 gives 13800000100,
    // the first number of the second hundred.
    for (int i = 0; i < 230; ++i) in.recipients.append({QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0')), {}});
    in.text = QString(150, QLatin1Char('a'));  // two parts of the window's splitter
    const QStringList parts = SendWindowSplitPlan(in.text, false).parts;
    ASSERT_EQ(parts.size(), 2);
    prompter.pushAnswer(MsgAnswer::Ok);
    const DirectSend::Result r = SendDirect(DirectSend::Deps{prompter, clock, *ds, view, &fetcher, {}, false}, in);
    EXPECT_EQ(r.outcome, DirectSend::Outcome::Sent) << prompter.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(requestTexts(QStringLiteral("SendLongMessSMS")).isEmpty());
    const QStringList sent = requestTexts(QStringLiteral("SendMessSMS"));
    ASSERT_EQ(sent.size(), 6);  // each part to 100, 100 and 30 numbers
    const QList<int> sizes{100, 100, 30};
    // Request i carries part i / 3 to the (i % 3)-th hundred. So i = 4 is part 2 sent to numbers
    // 100 through 199, hence the check on sent[4] below.
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(sent[i].contains(QStringLiteral("SMSs=") + parts[i / 3] + QStringLiteral("&Phones="))) << i;
        EXPECT_EQ(sent[i].section(QStringLiteral("&Phones="), 1).split(u';').size(), sizes[i % 3]) << i;
    }
    EXPECT_TRUE(sent[4].contains(QStringLiteral("Phones=13800000100;")));
    EXPECT_EQ(r.saved, 460);
    // Content holds the part and Note the whole text, with one sent record per number for each
    // part.
    for (const QString& part : parts)
        EXPECT_EQ(count(QStringLiteral("State=1 AND Content='%1' AND Note='%2'").arg(part, in.text)), 230);
    // The last number, 13800000229, has one record for each of the two parts.
    EXPECT_EQ(count(QStringLiteral("RevCode='13800000229'")), 2);
    EXPECT_EQ(prompter.texts().last(), QStringLiteral("短信发送已完成，请查阅发送记录"));
}

// Offline and without login nothing is requested. Each part for each number is saved as a pending
// record with State=0, so 2 × 2 = 4 records.
TEST_F(SendWindowDirectE2E, OfflineEveryPartOfEveryNumberIsAPendingRecord) {
    gOffline = true;
    IDirectSendView view;
    DirectSendInput in;
    in.recipients = {{QStringLiteral("13700000001"), {}}, {QStringLiteral("13700000002"), {}}};
    in.text = QString(150, QLatin1Char('a'));
    const QStringList parts = SendWindowSplitPlan(in.text, false).parts;
    ASSERT_EQ(parts.size(), 2);
    prompter.pushAnswer(MsgAnswer::Ok);
    const DirectSend::Result r = SendDirect(DirectSend::Deps{prompter, clock, *ds, view, &fetcher, {}, false}, in);
    EXPECT_EQ(r.outcome, DirectSend::Outcome::Queued) << prompter.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(r.requests, 0);
    EXPECT_EQ(r.saved, 4);
    for (const QString& part : parts)
        EXPECT_EQ(count(QStringLiteral("State=0 AND Content='%1' AND Note='%2'").arg(part, in.text)), 2);
    EXPECT_EQ(prompter.texts().last(), QStringLiteral("已将要发送的短消息加入了待发短信"));
}

}  // namespace
}  // namespace tavo
