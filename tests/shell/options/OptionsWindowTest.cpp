// The options window as a user drives it (offscreen), and a picture of it.
#include "client/common/Session.h"
#include "client/shell/options/frmOpt.h"
#include "tests/shell/options/OptionsFakes.h"
#include "tests/store/StoreFixture.h"
#include "tests/support/ScriptedPrompter.h"

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace tavo {
namespace {

// Unlike the controller fixture, the delay timer is left running, so the window asks for the reply
// options by itself. The value after the paths, 100, is the wait passed where OptionsEndToEndTest
// passes waitMs.
class OptionsWindowTest : public test::StoreFixture {
protected:
    std::unique_ptr<frmOpt> open() {
        OptionsController::Deps deps{prompter,
                                     *ds,
                                     sql,
                                     autostart,
                                     [] { return true; },
                                     {},
                                     QStringLiteral("/opt/tavo"),
                                     QStringLiteral("/opt/tavo/TavoSMS"),
                                     100,
                                     1};
        // frmOpt takes ownership of the controller.
        auto w = std::make_unique<frmOpt>(std::make_unique<OptionsController>(std::move(deps)));
        w->show();
        return w;
    }
    // The window asks for the reply options once, a moment after it opens; waiting for that
    // question rather than a fixed time keeps a loaded machine from failing the test.
    bool readAfterOpening() {
        // If no statement arrives within 5000 ms the helper returns false and the ASSERT fails.
        return QTest::qWaitFor([this] { return !sql.sent.isEmpty(); }, 5000);
    }
    void SetUp() override {
        StoreFixture::SetUp();
        ResetSession();
        gUsID = QStringLiteral("2046");
        gAccount = QStringLiteral("li_ming");
    }

    ScriptedPrompter prompter;
    test::FakeSqlExchange sql;
    test::FakeAutostart autostart;
};

TEST_F(OptionsWindowTest, BoxesFollowTheRulesAndAClickIntoTheNumberCountsAsAChange) {
    // isAll "0" shows as the offline radio button. An empty ReCt leaves the answer box disabled.
    sql.next = test::revOptRow(QStringLiteral("0"), QStringLiteral("13912345678"), QString());
    // BtdContent is set so that ticking greetings is not refused later.
    ASSERT_TRUE(test::setOptionRow(*ds, QStringLiteral("BtdContent"), QStringLiteral("生日快乐")));
    auto w = open();
    ASSERT_TRUE(readAfterOpening());
    EXPECT_TRUE(w->chkAutoSend->isChecked());
    EXPECT_TRUE(w->rbOffline->isChecked());
    EXPECT_EQ(w->tPhone->text(), QStringLiteral("13912345678"));
    EXPECT_FALSE(w->tCt->isEnabled());
    // The birthday button stays disabled until greetings are ticked.
    EXPECT_FALSE(w->xpBtd->isEnabled());

    w->chkBtdAuto->click();
    EXPECT_TRUE(w->chkAuto->isChecked());
    EXPECT_FALSE(w->chkAuto->isEnabled());
    EXPECT_TRUE(w->xpBtd->isEnabled());
    EXPECT_TRUE(autostart.present);

    EXPECT_FALSE(w->controller().repliesChanged());
    w->ctOpt->setCurrentIndex(1);
    // A mouse click into the number box counts as a reply change with nothing typed.
    QTest::mouseClick(w->tPhone, Qt::LeftButton);
    EXPECT_TRUE(w->controller().repliesChanged());
    w->chkAutoRe->click();
    EXPECT_TRUE(w->tCt->isEnabled());

    // Only digits reach the day box, two at most.
    w->txtHis->clear();
    // The letter is dropped and the two-digit limit drops the 7, so "4a57" becomes "45".
    QTest::keyClicks(w->txtHis, QStringLiteral("4a57"));
    EXPECT_EQ(w->txtHis->text(), QStringLiteral("45"));
    // The down button lowers the box to 44, and the controller sees it.
    w->udHisDown->click();
    EXPECT_EQ(w->controller().hisText(), QStringLiteral("44"));

    // The answer is missing: OK stops on the reply page with the answer box focused.
    w->ctOpt->setCurrentIndex(0);
    w->xpOK->click();
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("启用回复短信自动应答，应答内容不能为空")});
    // The refusal switches the tab back to page 1 and the window stays open.
    EXPECT_EQ(w->ctOpt->currentIndex(), 1);
    EXPECT_TRUE(w->isVisible());
}

TEST_F(OptionsWindowTest, UntickingAReplyOptionAloneIsSavedByOk) {
    // Each box or button alone, without a click into the number or the answer box.
    const struct {
        const char* name;
        // A pointer to member selects the checkbox. The offline case is a radio button, so it uses
        // nullptr and is clicked separately.
        QCheckBox* frmOpt::*button;
        QString sentStart;
    } cases[] = {
        {"answer", &frmOpt::chkAutoRe, QStringLiteral("Delete From tblRevOpt")},
        {"forwarding", &frmOpt::chkAutoSend, QStringLiteral("Delete From tblRevOpt")},
        {"offline forwarding", nullptr, QStringLiteral("Delete From tblRevOpt")},
    };
    for (const auto& k : cases) {
        sql.sent.clear();
        // The stored row has every reply option on, so each single click below is a real change.
        sql.next = test::revOptRow(QStringLiteral("1"), QStringLiteral("13912345678"), QStringLiteral("稍后回复"));
        auto w = open();
        ASSERT_TRUE(readAfterOpening());
        ASSERT_TRUE(w->chkAutoRe->isChecked()) << k.name;
        ASSERT_TRUE(w->rbAll->isChecked()) << k.name;
        sql.next = {};
        sql.next.replied = sql.next.isOK = true;
        w->ctOpt->setCurrentIndex(1);
        if (k.button)
            (w.get()->*k.button)->click();
        else
            w->rbOffline->click();
        w->xpOK->click();
        // A successful OK hides the window.
        EXPECT_FALSE(w->isVisible()) << k.name;
        ASSERT_EQ(sql.sent.size(), 2) << k.name;
        // All three expect a Delete start, because a save that also inserts begins with the same
        // Delete.
        EXPECT_TRUE(sql.sent[1].startsWith(k.sentStart)) << k.name << sql.sent[1].toStdString();
        EXPECT_TRUE(prompter.texts().isEmpty()) << k.name;
    }
}

TEST_F(OptionsWindowTest, Picture) {
    ASSERT_TRUE(test::setOptionRow(*ds, QStringLiteral("SmIsb"), QStringLiteral("【演示企业】")));
    auto w = open();
    ASSERT_TRUE(readAfterOpening());
    // Both tabs are saved as PNGs under TAVO_BINARY_DIR/screenshots, and mkpath creates the folder
    // when it is missing.
    const QString dir = QString::fromLocal8Bit(qgetenv("TAVO_BINARY_DIR")) + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    EXPECT_TRUE(w->grab().save(dir + QStringLiteral("/frmOpt-general.png")));
    w->ctOpt->setCurrentIndex(1);
    EXPECT_TRUE(w->grab().save(dir + QStringLiteral("/frmOpt-replies.png")));
}

}  // namespace
}  // namespace tavo
