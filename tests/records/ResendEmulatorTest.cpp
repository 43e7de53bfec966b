// The resend over the real service client against the service emulator.
#include "client/common/Session.h"
#include "client/protocol/HttpSync.h"
#include "client/protocol/clsAccess.h"
#include "client/records/AccessResendService.h"
#include "client/records/RecordResend.h"
#include "tests/records/RecordsFixture.h"
#include "tests/support/Emulator.h"

#include <QJsonArray>
#include <QTimer>

namespace tavo {
namespace {

class ResendEmulatorTest : public test::RecordsFixture {
protected:
    void SetUp() override {
        RecordsFixture::SetUp();
        // The emulator must have started; otherwise the fixture stops here and the emulator's
        // error is shown.
        ASSERT_TRUE(emu.ok()) << emu.error().toStdString();
        emu.applyEnvironment();
        ResetSession();
        // The server address is pointed at the emulator before the login, so the login and every
        // later request of this fixture go to it.
        gServerUrl = emu.httpBase();
        HttpSync fetcher;
        fetcher.setTimeoutMs(10000);
        clsAccess access;
        // The login must return 0 for the resend tests to run against a logged-in session.
        ASSERT_EQ(access.Login(fetcher, test::Emulator::enterpriseId(), test::Emulator::adminAccount(),
                               test::Emulator::adminPassword(), QStringLiteral("1")),
                  0);
        gOnline = true;
        // The clock is fixed, so every time the resend reads from it is the same in each run.
        clock.set(QDateTime(QDate(2026, 5, 4), QTime(9, 7, 5)));
        ListModel& l = list(QStringLiteral("lvwQef"));
        for (int i = 1; i <= 4; ++i) {
            ListItem item;
            item.key = QStringLiteral("%1K").arg(i);
            // The first two columns are left empty; the third holds the number and the fourth the
            // text. For i = 1 this gives 13900000001 and 重发1, which the first SendSMS request is
            // later checked against.
            item.subItems = {
                {{}, {}}, {{}, {}}, {{}, QStringLiteral("1390000000%1").arg(i)}, {{}, QStringLiteral("重发%1").arg(i)}};
            l.addItem(item);
            l.setSelected(i - 1, true);
        }
    }
    void TearDown() override {
        ResetSession();
        RecordsFixture::TearDown();
    }
    void resend() {
        // Online state is read through the member `online` on each call, so a test can set it to
        // false between resends; the timer callback starts or stops the fixture's QTimer.
        RecordResend r(RecordResend::Deps{prompter, clock, *ds, service, [this](bool on) { on ? timer.start() : timer.stop(); }, [this] { return online; }, {}, {}});
        r.ResendSelected(list(QStringLiteral("lvwQef")));
    }

    test::Emulator emu;
    AccessResendService service;
    QTimer timer;
    bool online = true;
};

TEST_F(ResendEmulatorTest, AnswersBecomeStatesAndTheStockIsChecked) {
    // A stock of 3 against 4 selected records only raises the shortage prompt, and no SendSMS
    // request is made.
    ASSERT_TRUE(emu.addRule(
        QJsonObject{{"on", "GetSMSStock"}, {"action", "body"}, {"body", "ErrorCode=0|Stock=3"}, {"times", 1}}));
    resend();
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("您要发送的短信条数为：4条，您剩余的短信发送条数为：3条，"
                                                           "条数不足，请及时向本公司续费")});
    EXPECT_EQ(emu.requests(QStringLiteral("SendSMS")).size(), 0);

    prompter.clear();
    ASSERT_TRUE(
        emu.addRule(QJsonObject{{"on", "SendSMS"}, {"action", "code"}, {"code", 2002}, {"after", 1}, {"times", 1}}));
    resend();
    const QJsonArray sent = emu.requests(QStringLiteral("SendSMS"));
    ASSERT_EQ(sent.size(), 4);
    EXPECT_TRUE(
        sent[0].toObject()[QStringLiteral("text")].toString().contains(QStringLiteral("Phone=13900000001&SMS=重发1")));
    EXPECT_EQ(column(QStringLiteral("SELECT State FROM tblSendSM ORDER BY ID")),
              (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("1")}));
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("被选中的这条（些）短消息发送失败")});

    prompter.clear();
    // Offline, the resend only prompts, and the SendSMS count stays at the 4 sent before.
    online = false;
    resend();
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("请确保您已经连上Internet")});
    EXPECT_EQ(emu.requests(QStringLiteral("SendSMS")).size(), 4);
}

}  // namespace
}  // namespace tavo
