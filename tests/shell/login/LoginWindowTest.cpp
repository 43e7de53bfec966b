// The login window itself: what it shows, its boxes, the hand-over and its look.
#include "tests/shell/login/LoginTestSupport.h"

#include "client/shell/login/frmLogin.h"
#include "client/shell/login/frmSafeSet.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>

namespace tavo::test {
namespace {

// Fixture over LoginTest: it only changes the quit-on-last-window setting. The tests read the base
// class's deps(), its counters m_mainShown and m_ended, and its keyring.
class LoginWindowTest : public LoginTest {
protected:
    // Closing a test's last window must not end the test program's event loops.
    void SetUp() override {
        // The setting is application-wide and static, so it stays in force for every later test in
        // the same program.
        QApplication::setQuitOnLastWindowClosed(false);
        LoginTest::SetUp();
    }
};

// A fresh installation has no saved login. The window should open with the enterprise ID filled in
// and the user name empty. A click on 登录 should then log in offline: the main window is shown
// once, gOffline is set, and the dialog is hidden and accepted.
TEST_F(LoginWindowTest, NewInstallationShowsTheOfflineIdAndLogsInOffline) {
    frmLogin w(false, nullptr, deps());
    // Every test calls loadWindow before show and goes no further unless it reports Open.
    ASSERT_EQ(w.loadWindow(), LoginController::LoadResult::Open);
    w.show();
    // Waiting for exposure puts the window on screen, so the later grab paints real content.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Quenda－用户登录"));
    EXPECT_EQ(w.txtSvi->text(), QStringLiteral("482736"));
    EXPECT_TRUE(w.txtUser->text().isEmpty());
    EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("pane0"))->text(), kIdleStatusText);
    EXPECT_EQ(w.chkRemb->text(), QStringLiteral("记住密码"));
    EXPECT_EQ(w.chkOffLog->text(), QStringLiteral("脱机登录"));
    EXPECT_EQ(w.Login->text(), QStringLiteral("登录"));
    EXPECT_TRUE(w.Login->isDefault());
    // The security button exists beyond the window's visible part.
    EXPECT_GE(w.xpSafe->x(), w.width());
    EXPECT_EQ(w.xpSafe->text(), QStringLiteral("安全设置"));

    // Only digits go into the enterprise ID.
    w.txtSvi->clear();
    // keyClicks types one character at a time. The box's input rule drops 'a' and 'b', so
    // "10a0b01" ends as "10001".
    QTest::keyClicks(w.txtSvi, QStringLiteral("10a0b01"));
    EXPECT_EQ(w.txtSvi->text(), QStringLiteral("10001"));
    // Puts the prefilled ID back so the login click below uses it.
    w.txtSvi->setText(QStringLiteral("482736"));

    // A null image would mean the window could not be rendered into a pixmap.
    EXPECT_FALSE(w.grab().toImage().isNull());

    // The click is handled synchronously, so the whole hand-over has run by the time it returns.
    QTest::mouseClick(w.Login, Qt::LeftButton);
    EXPECT_EQ(m_mainShown, 1);
    EXPECT_TRUE(gOffline);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Accepted);
}

// A saved login row plus a keyring entry stored under SavedLoginKey(enterprise, user) make the
// window prefill the boxes and tick 记住密码. The stored "wrong12" is then refused by the login.
TEST_F(LoginWindowTest, RememberedPasswordShowsAsAsterisksAndTheWindowStaysUsableAfterAFailure) {
    SaveLoginRow(QStringLiteral("Tempadmin"), QString(), Emulator::enterpriseId(), QString());
    m_keyring.entries.insert(SavedLoginKey(Emulator::enterpriseId(), QStringLiteral("Tempadmin")),
                             QStringLiteral("wrong12"));
    frmLogin w(false, nullptr, deps());
    ASSERT_EQ(w.loadWindow(), LoginController::LoadResult::Open);
    w.show();
    EXPECT_EQ(w.txtUser->text(), Emulator::adminAccount());
    EXPECT_EQ(w.txtSvi->text(), Emulator::enterpriseId());
    EXPECT_TRUE(w.chkRemb->isChecked());
    EXPECT_EQ(w.txtPsw->text(), QStringLiteral("wrong12"));
    // Seven asterisks for the seven characters of "wrong12" show the box is in password echo mode
    // while text() still holds the plain value.
    EXPECT_EQ(w.txtPsw->displayText(), QStringLiteral("*******"));

    // After the refusal the window stays open with its controls enabled again. The status pane
    // counts down the retries left.
    QTest::mouseClick(w.Login, Qt::LeftButton);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.Login->isEnabled());
    EXPECT_TRUE(w.txtSvi->isEnabled());
    EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("pane0"))->text(),
              QStringLiteral("提示信息：密码错误，您还能重试2次"));
}

// Each case is refused either by the window's own checks (code 0) or by a scripted answer from the
// login page. The case names the line edit that must end up with the focus and all its text
// selected.
TEST_F(LoginWindowTest, AfterARefusalTheFocusIsBackOnTheBoxAtFaultWithItsTextSelected) {
    struct Case {
        const char* name;
        QString svi, user, psw;
        int code;  // the login page's answer; 0: the model's
        const char* box;
    };
    const Case cases[] = {
        {"empty enterprise ID", "", "admin", "x", 0, "txtSvi"},
        {"empty user name", Emulator::enterpriseId(), "", "x", 0, "txtUser"},
        {"wrong password", Emulator::enterpriseId(), Emulator::adminAccount(), "nope", 0, "txtPsw"},
        {"unknown enterprise", "99999", Emulator::adminAccount(), "x", 9002, "txtSvi"},
        {"unknown account", Emulator::enterpriseId(), "nobody", "x", 9003, "txtUser"},
        {"verification failed", Emulator::enterpriseId(), Emulator::adminAccount(), "x", 1002, "txtPsw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The failed-attempt count is static, so it is reset to give each case the same starting
        // count.
        LoginController::ResetFailedAttemptsForTests();
        // Drops the previous case's rule. A new rule is scripted only when the case gives a
        // nonzero code.
        ASSERT_TRUE(s_emu->clearScript());
        if (c.code) {
            ASSERT_TRUE(s_emu->addRule(loginRule(c.code)));
        }
        frmLogin w(false, nullptr, deps());
        ASSERT_EQ(w.loadWindow(), LoginController::LoadResult::Open);
        w.show();
        w.txtSvi->setText(c.svi);
        w.txtUser->setText(c.user);
        w.txtPsw->setText(c.psw);
        // Focus is put on the button first, so a passing check proves the refusal moved it back to
        // the box.
        w.Login->setFocus();
        QTest::mouseClick(w.Login, Qt::LeftButton);
        ASSERT_TRUE(w.isVisible());
        // The box is looked up by object name, so the names in the table must match the window's
        // children.
        auto* edit = w.findChild<QLineEdit*>(QString::fromLatin1(c.box));
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(w.focusWidget(), edit);
        // For the empty enterprise ID case, text and selection are both empty, so the check there
        // only compares empty strings.
        EXPECT_EQ(edit->selectedText(), edit->text());
        // m_ended is checked after the loop, so none of the six closes may end the program.
        w.close();
    }
    EXPECT_EQ(m_ended, 0);
}

// With the keyring unreachable, a remembered login still succeeds. A second window must then come
// up with the box unticked and no password, keeping only the user name.
TEST_F(LoginWindowTest, WithoutAKeyringTheRememberBoxComesBackUnticked) {
    m_keyring.reachable = false;
    {
        frmLogin w(false, nullptr, deps());
        ASSERT_EQ(w.loadWindow(), LoginController::LoadResult::Open);
        w.txtSvi->setText(Emulator::enterpriseId());
        w.txtUser->setText(Emulator::adminAccount());
        w.txtPsw->setText(Emulator::adminPassword());
        w.chkRemb->setChecked(true);
        QTest::mouseClick(w.Login, Qt::LeftButton);
        ASSERT_EQ(m_mainShown, 1);
    }
    // Drops the global data sets and closes the process store left by the first login before the
    // second window loads.
    gDataSets.reset();
    DataSets::closeProcessStore();
    frmLogin w(false, nullptr, deps());
    ASSERT_EQ(w.loadWindow(), LoginController::LoadResult::Open);
    EXPECT_FALSE(w.chkRemb->isChecked());
    EXPECT_TRUE(w.txtPsw->text().isEmpty());
    EXPECT_EQ(w.txtUser->text(), Emulator::adminAccount());
}

// Closing the only login window must not count as ending the program.
TEST_F(LoginWindowTest, CloseBoxOfTheOnlyWindowJustClosesIt) {
    frmLogin w(false, nullptr, deps());
    ASSERT_EQ(w.loadWindow(), LoginController::LoadResult::Open);
    w.show();
    w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(m_ended, 0);
}

// Inside the login's turn (controls off, status shown, the request about to go): a second
// click on 登录, Esc, the close box and 安全设置 all wait; the one login goes on the wire once
// and hands over once.
TEST_F(LoginWindowTest, WhatTheUserDoesDuringTheLoginWaitsForIt) {
    // deps() is copied so its repaint hook can be replaced. The test's comment places that call
    // inside the login's turn.
    LoginController::Deps d = deps();
    // The hook captures this pointer by reference, so it sees the address set after w is
    // constructed.
    frmLogin* window = nullptr;
    bool visibleInside = false, loginEnabledInside = true;
    // The hook performs every interfering action first, then records whether the window stayed
    // visible and whether either button was enabled.
    d.repaint = [&] {
        window->close();
        QTest::keyClick(window, Qt::Key_Escape);
        QTest::mouseClick(window->Login, Qt::LeftButton);
        QTest::mouseClick(window->xpSafe, Qt::LeftButton);
        visibleInside = window->isVisible();
        loginEnabledInside = window->Login->isEnabled() || window->xpSafe->isEnabled();
    };
    frmLogin w(false, nullptr, d);
    // This must be set before the click, since the hook dereferences it without a check.
    window = &w;
    ASSERT_EQ(w.loadWindow(), LoginController::LoadResult::Open);
    w.show();
    w.txtSvi->setText(Emulator::enterpriseId());
    w.txtUser->setText(Emulator::adminAccount());
    w.txtPsw->setText(Emulator::adminPassword());
    QTest::mouseClick(w.Login, Qt::LeftButton);
    EXPECT_TRUE(visibleInside);
    EXPECT_FALSE(loginEnabledInside);
    // One SMSClientLogin request on the emulator shows the second click did not send another
    // login.
    EXPECT_EQ(s_emu->requests(QStringLiteral("SMSClientLogin")).size(), 1);
    EXPECT_EQ(m_mainShown, 1);
    EXPECT_EQ(m_ended, 0);
    EXPECT_EQ(w.result(), QDialog::Accepted);
    // gOnline is expected because this login goes to the emulator rather than offline.
    EXPECT_TRUE(gOnline);
}

TEST_F(LoginWindowTest, SecuritySettingsLook) {
    frmSafeSet w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("安全设置"));
    EXPECT_TRUE(w.optCommon->isChecked());
    EXPECT_FALSE(w.xbCer->isEnabled());
    QTest::mouseClick(w.optEncrypt, Qt::LeftButton);
    EXPECT_TRUE(w.xbCer->isEnabled());
    EXPECT_FALSE(w.grab().toImage().isNull());
}

}  // namespace
}  // namespace tavo::test
