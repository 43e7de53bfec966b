// The send window's direct send: its own splitter (double-byte and single-byte texts), and a
// run over the direct-send engine against the service emulator with the window's question.
#include "client/send/SendWindowDirect.h"
#include "tests/support/ServiceStoreFixture.h"

namespace tavo {
namespace {

TEST(SendWindowSplit, DoubleAndSingleByteTexts) {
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
    for (const Case& c : cases) {
        const SendWindowSplit plan = SendWindowSplitPlan(c.text, c.isTil);
        EXPECT_EQ(plan.count, c.count) << c.text.size() << ' ' << c.isTil;
        EXPECT_EQ(plan.parts, c.parts) << c.text.size() << ' ' << c.isTil;
    }
    ScriptedPrompter prompter;
    prompter.pushAnswer(MsgAnswer::Cancel);
    QStringList parts;
    EXPECT_FALSE(SendWindowSplitSM(prompter, wide, parts, true, false));
    EXPECT_EQ(parts.size(), 2);
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("短信内容超长，将被截成2段发送，您确定要发送吗？")});
}

class SendWindowDirectE2E : public test::ServiceStoreFixture {};

TEST_F(SendWindowDirectE2E, RunsTheEngineWithTheWindowsQuestion) {
    login();
    IDirectSendView view;
    DirectSendInput in;
    in.recipients = {{QStringLiteral("13700000001"), QStringLiteral("甲")}, {QStringLiteral("13700000002"), QString()}};
    in.text = QString(150, QLatin1Char('a'));
    prompter.pushAnswer(MsgAnswer::Ok);
    const DirectSend::Result r = SendDirect(DirectSend::Deps{prompter, clock, *ds, view, &fetcher}, in);
    EXPECT_EQ(r.outcome, DirectSend::Outcome::Sent) << prompter.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(prompter.texts().first(), QStringLiteral("短信内容超长，将被截成2段发送，您确定要发送吗？"));
    EXPECT_EQ(count(QStringLiteral("State=1")), 2);

    // Refusals come before anything is read or sent.
    prompter.clear();
    in.recipients.clear();
    EXPECT_EQ(SendDirect(DirectSend::Deps{prompter, clock, *ds, view, &fetcher}, in).outcome,
              DirectSend::Outcome::Refused);
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("请先选择短信接收者")});
}

}  // namespace
}  // namespace tavo
