// The receive preview against the service emulator: the number box, the split question, one
// SendSMS request per part and the records the answers leave.
#include "client/send/PrvController.h"
#include "tests/support/ServiceStoreFixture.h"

namespace tavo {
namespace {

// Runs the receive-preview controller against the service emulator through the store fixture, and
// checks that a preview splits long text, sends each part and keeps the right records. Each
// emulator test logs in, builds a PrvController, sets Content and calls xpOK_Click with a number.
// It then checks the prompter's boxes, the SendSMS request texts and the tblSendSM rows. The
// number-box and ReceivePreviewText tests run without the emulator, over an unopened store or a
// reset session.
class Prv : public test::ServiceStoreFixture {
protected:
    // Each call gives a new controller over the fixture's prompter, clock, store and fetcher; the
    // tests call it after login().
    PrvController make() { return PrvController({prompter, clock, *ds, &fetcher}); }
};

const QString kNumber = QStringLiteral("13912345678");

// Gives 75 characters from ten consecutive code points starting at 甲, which is too long for one
// part, so the preview splits it into 60 and 15.
QString text75() {
    QString s;
    for (int i = 0; i < 75; ++i) s += QChar(u'甲' + i % 10);
    return s;
}

TEST_F(Prv, LongTextAsksThenSendsTwoNumberedParts) {
    login();
    PrvController c = make();
    c.Content = text75();
    prompter.pushAnswer(MsgAnswer::Ok);
    EXPECT_TRUE(c.xpOK_Click(kNumber));
    EXPECT_EQ(prompter.texts(), (QStringList{QStringLiteral("短信内容超长，将拆分为2条进行发送，您确定要发送吗？"),
                                             QStringLiteral("接收预览发送成功")}));
    const QString t = text75();
    // Worked split: part one is "(1/2)", the first 60 characters and "(待续)"; part two is "(2/2)"
    // and the last 15.
    const QStringList parts{QStringLiteral("(1/2)") + t.left(60) + QStringLiteral("(待续)"),
                            QStringLiteral("(2/2)") + t.mid(60)};
    EXPECT_EQ(requestTexts(QStringLiteral("SendSMS")),
              (QStringList{QStringLiteral("ActiveID=") + gActiveID + QStringLiteral("&Phone=") + kNumber +
                               QStringLiteral("&SMS=") + parts[0],
                           QStringLiteral("ActiveID=") + gActiveID + QStringLiteral("&Phone=") + kNumber +
                               QStringLiteral("&SMS=") + parts[1]}));
    // Each part leaves its own record with State 1. Both share one SmID, and Note holds the whole
    // unsplit text.
    EXPECT_EQ(column(QStringLiteral("SELECT Content||'|'||State||'|'||SmID||'|'||Note FROM tblSendSM ORDER BY ID")),
              (QStringList{parts[0] + QStringLiteral("|1|260709100000|") + t,
                           parts[1] + QStringLiteral("|1|260709100000|") + t}));

    // Cancelling the question sends nothing and keeps the window.
    prompter.clear();
    prompter.pushAnswer(MsgAnswer::Cancel);
    EXPECT_FALSE(c.xpOK_Click(kNumber));
    EXPECT_EQ(requestTexts(QStringLiteral("SendSMS")).size(), 2);
}

TEST_F(Prv, NoQuotaAfterAnAcceptedPartKeepsItsRecord) {
    login();
    // The first SendSMS is answered normally and later ones get code 2003, so only the first
    // part's record remains.
    ASSERT_TRUE(emu().addRule(QJsonObject{{"on", "SendSMS"}, {"after", 1}, {"action", "code"}, {"code", 2003}}));
    PrvController c = make();
    c.Content = text75();
    prompter.pushAnswer(MsgAnswer::Ok);
    EXPECT_TRUE(c.xpOK_Click(kNumber));
    EXPECT_EQ(prompter.texts().last(), QStringLiteral("您允许发送短信的条数为零，不能发送短信"));
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(count(QStringLiteral("State=1")), 1);
}

TEST_F(Prv, AnswersDecideRecordsAndTheClosingBox) {
    struct Case {
        int code;
        qint64 records;
        QString box;
    } cases[] = {
        {9099, 0, QStringLiteral("短信发送失败")},
        {2002, 1, QStringLiteral("短信发送失败")},
        {9001, 0, QStringLiteral("短信发送失败")},
    };
    login();
    for (const Case& k : cases) {
        // Resetting the emulator drops the previous case's rule. Logging in again and emptying the
        // table makes count() see only this case's records.
        ASSERT_TRUE(emu().reset());
        login();
        db().exec(QStringLiteral("DELETE FROM tblSendSM"));
        ASSERT_TRUE(emu().addRule(QJsonObject{{"on", "SendSMS"}, {"action", "code"}, {"code", k.code}}));
        prompter.clear();
        PrvController c = make();
        c.Content = QStringLiteral("短");
        EXPECT_TRUE(c.xpOK_Click(kNumber));
        EXPECT_EQ(prompter.texts(), QStringList{k.box}) << k.code;
        EXPECT_EQ(count(), k.records) << k.code;
    }
}

// The key checks need no fetcher and no open store. 'a' is refused, a digit and backspace (8)
// pass, and Enter (13) checks for exactly 11 characters.
TEST(PrvNumberBox, KeysAndChecks) {
    ScriptedPrompter prompter;
    FixedClock clock;
    DataSets unopened(&clock);
    PrvController c({prompter, clock, unopened});
    EXPECT_FALSE(c.txtPrv_KeyPress(QString(), 'a'));
    EXPECT_TRUE(c.txtPrv_KeyPress(QString(), '5'));
    EXPECT_TRUE(c.txtPrv_KeyPress(QStringLiteral("1"), 8));
    EXPECT_FALSE(c.txtPrv_KeyPress(QStringLiteral("1391234567"), 13));
    EXPECT_EQ(prompter.texts().last(), QStringLiteral("输入的手机号码要等于11位"));
    EXPECT_TRUE(c.txtPrv_KeyPress(QStringLiteral("23912345678"), 13));  // only the length counts
    EXPECT_TRUE(c.isPhoneOK());
    EXPECT_FALSE(c.txtPrv_KeyPress(QStringLiteral("139123456789"), 10));
    EXPECT_EQ(prompter.texts().last(), QStringLiteral("输入的手机号码不能大于11位"));
    EXPECT_FALSE(c.isPhoneOK());
    // An empty or short number keeps the window open.
    EXPECT_FALSE(c.xpOK_Click(QString()));
    EXPECT_EQ(prompter.texts().last(), QStringLiteral("预览号码不能为空"));
    EXPECT_FALSE(c.xpOK_Click(QStringLiteral("1391234567")));
}

// ReceivePreviewText returns the text to preview, or nothing with a box; the empty flag is set
// only when the content is empty.
TEST(PrvOpening, TextSignatureAndLogin) {
    ScriptedPrompter prompter;
    ResetSession();
    bool empty = false;
    EXPECT_FALSE(ReceivePreviewText(prompter, QString(), false, &empty));
    EXPECT_TRUE(empty);
    EXPECT_FALSE(ReceivePreviewText(prompter, QStringLiteral("x"), false));
    EXPECT_EQ(prompter.texts(),
              (QStringList{QStringLiteral("短信内容不能为空"), QStringLiteral("当前没有登录，不能发送接收预览")}));
    // With gOffline set, the missing login no longer refuses, and passing true appends the
    // signature in parentheses.
    gOffline = true;
    gSignature = QStringLiteral("物业");
    EXPECT_EQ(ReceivePreviewText(prompter, QStringLiteral("x"), true),
              std::optional<QString>(QStringLiteral("x(物业)")));
    // The preview is a real message: a character outside code page 936, in the text or the
    // signature, is named and the window does not open.
    prompter.clear();
    // This character lies outside the BMP and is two UTF-16 units, yet the box names it as the 1st
    // character.
    const QString yoshi = QString::fromUtf16(u"\U00020BB7");
    EXPECT_FALSE(ReceivePreviewText(prompter, yoshi + QStringLiteral("田您好"), false, &empty));
    EXPECT_FALSE(empty);
    // In the signed text "x(物业™)", ™ is the 5th character, so positions count across the text and
    // signature together.
    gSignature = QStringLiteral("物业\u2122");
    EXPECT_FALSE(ReceivePreviewText(prompter, QStringLiteral("x"), true));
    EXPECT_EQ(prompter.texts(),
              (QStringList{
                  QStringLiteral("短信内容中有以下字符无法发送：“%1”（U+20BB7，第1个字），请修改后再发送").arg(yoshi),
                  QStringLiteral("短信内容中有以下字符无法发送：“\u2122”（U+2122，第5个字），请修改后再发送")}));
    // Clears the session globals set here so they do not reach later tests.
    ResetSession();
}

}  // namespace
}  // namespace tavo
