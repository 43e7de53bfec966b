// The reply options over the real UDP SQL link of the service emulator, on loopback.
#include "client/common/Session.h"
#include "client/shell/options/SqlExchange.h"
#include "tests/shell/options/OptionsFakes.h"
#include "tests/store/StoreFixture.h"
#include "tests/support/Emulator.h"
#include "tests/support/ScriptedPrompter.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

namespace tavo {
namespace {

class OptionsEndToEndTest : public test::StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        ASSERT_TRUE(emu.ok()) << emu.error().toStdString();
        emu.applyEnvironment();
        ResetSession();
        gServerUrl = emu.httpBase();
        gUsID = QStringLiteral("2046");
        gAccount = QStringLiteral("li_ming");
        gOnline = true;
    }

    std::unique_ptr<OptionsController> make(int waitMs = 5000) {
        OptionsController::Deps deps{prompter,
                                     *ds,
                                     link,
                                     autostart,
                                     [] { return true; },
                                     {},
                                     QStringLiteral("/opt/tavo"),
                                     QStringLiteral("/opt/tavo/TavoSMS"),
                                     waitMs,
                                     1};
        auto c = std::make_unique<OptionsController>(std::move(deps));
        c->load();
        return c;
    }

    QStringList sqlTexts() {
        QStringList out;
        for (const QJsonValue& v : emu.datagrams(QStringLiteral("sql")))
            out.append(v.toObject()[QStringLiteral("text")].toString());
        return out;
    }

    test::Emulator emu;
    ScriptedPrompter prompter;
    UdpSqlExchange link;
    test::FakeAutostart autostart;
};

TEST_F(OptionsEndToEndTest, TheReplyOptionsAreSavedAndReadBack) {
    auto c = make();
    ASSERT_TRUE(c->tmrDelay().isActive());
    QTest::qWait(200);  // the one read after the window opened (the table is empty)
    ASSERT_EQ(sqlTexts(), QStringList{QStringLiteral("Select * from tblRevOpt Where usID=2046 And Account='li_ming'")});
    EXPECT_FALSE(c->autoSend());

    c->setAutoSend(true);
    c->setForwardChoice(2);  // 离线转发
    c->setPhoneText(QStringLiteral("13912345678"));
    c->setAutoAnswer(true);
    c->setAnswerText(QStringLiteral("Back at 5, don't wait"));
    c->replyBoxClicked();
    emu.clearLog();
    EXPECT_TRUE(c->ok());
    EXPECT_EQ(sqlTexts(), QStringList{QStringLiteral(
                              "Delete From tblRevOpt Where usID=2046 And Account='li_ming';Insert Into "
                              "tblRevOpt(usID,Account,isAll,RevCode,ReCt) Values(2046,'li_ming',0,'13912345678','Back "
                              "at 5, don''t wait')")});
    EXPECT_TRUE(prompter.texts().isEmpty());

    // The next opening shows what the service now holds.
    auto again = make();
    QTest::qWait(200);
    EXPECT_TRUE(again->autoSend());
    EXPECT_EQ(again->forwardChoice(), 2);
    EXPECT_EQ(again->phoneText(), QStringLiteral("13912345678"));
    EXPECT_TRUE(again->autoAnswer());
    EXPECT_EQ(again->answerText(), QStringLiteral("Back at 5, don't wait"));
}

// An automatic answer the code page cannot carry would be kept by the service with "?" and sent
// to everyone who writes in: it is refused and nothing reaches the SQL link. Changed to one with
// the euro sign (0x80 in code page 936), it is kept and read back as typed.
TEST_F(OptionsEndToEndTest, TheAutomaticAnswerGoesAsTypedOrNotAtAll) {
    auto c = make();
    QTest::qWait(200);  // the read after the window opened
    emu.clearLog();
    c->setAutoAnswer(true);
    c->setAnswerText(QString::fromUtf16(u"已收到\U0001F600，稍后回复"));
    EXPECT_FALSE(c->ok());
    EXPECT_EQ(prompter.texts(),
              QStringList{QString::fromUtf16(
                  u"自动应答内容中有以下字符无法发送：“\U0001F600”（U+1F600，第4个字），请修改后再保存")});
    QTest::qWait(100);
    EXPECT_TRUE(sqlTexts().isEmpty()) << sqlTexts().join(u'|').toStdString();

    prompter.clear();
    c->setAnswerText(QStringLiteral("已收到€，稍后回复"));
    EXPECT_TRUE(c->ok());
    EXPECT_TRUE(prompter.texts().isEmpty()) << prompter.texts().join(u'|').toStdString();
    EXPECT_EQ(sqlTexts(),
              QStringList{QStringLiteral(
                  "Delete From tblRevOpt Where usID=2046 And Account='li_ming';Insert Into "
                  "tblRevOpt(usID,Account,isAll,RevCode,ReCt) Values(2046,'li_ming',0,'','已收到€，稍后回复')")});

    auto again = make();
    QTest::qWait(200);
    EXPECT_TRUE(again->autoAnswer());
    EXPECT_EQ(again->answerText(), QStringLiteral("已收到€，稍后回复"));
}

TEST_F(OptionsEndToEndTest, ASilentLinkGivesTheFailureAndTheWindowStays) {
    ASSERT_TRUE(emu.addRule(QJsonObject{{"on", "udp:sql"}, {"action", "silence"}}));
    auto c = make(600);
    c->tmrDelay().stop();
    c->setAutoAnswer(true);
    c->setAnswerText(QStringLiteral("稍后回复"));
    c->replyBoxClicked();
    EXPECT_FALSE(c->ok());
    ASSERT_EQ(prompter.shown().size(), 1u);
    EXPECT_EQ(prompter.shown()[0].text, QStringLiteral("回复短信设置保存到服务器失败，请稍后再试"));
    EXPECT_EQ(prompter.shown()[0].title, QStringLiteral("选项设置"));
    EXPECT_EQ(sqlTexts().size(), 1);
}

}  // namespace
}  // namespace tavo
