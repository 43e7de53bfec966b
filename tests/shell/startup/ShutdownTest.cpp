// The shutdown sequence: one log-off at most, the birthday marks, the store released.
#include "tests/shell/login/LoginTestSupport.h"
#include "tests/support/FixedClock.h"

#include "platform/core/Clock.h"
#include "platform/core/SettingsStore.h"

#include <gtest/gtest.h>

namespace tavo::test {
namespace {

class ShutdownTest : public LoginTest {
protected:
    void SetUp() override {
        LoginTest::SetUp();
        if (HasFatalFailure()) return;
        m_clock.set(QDateTime(QDate(2026, 3, 15), QTime(18, 0)));
    }
    // An online session through the login window's own path.
    void loginOnline() {
        auto c = makeController();
        ASSERT_EQ(c->load(), LoginController::LoadResult::Open);
        fill(*c, Emulator::enterpriseId(), Emulator::adminAccount(), Emulator::adminPassword());
        ASSERT_EQ(c->login(), LoginController::LoginResult::HandedOver);
        ASSERT_TRUE(gDataSets && gDataSets->isOpen());
    }
    qsizetype logoffs() { return s_emu->requests(QStringLiteral("SMSClientLogoff")).size(); }
    FixedClock m_clock;
};

TEST_F(ShutdownTest, ExitCommandAndUnloadSendOneLogoff) {
    loginOnline();
    const QString session = gActiveID;
    // The exit command runs the sequence, then the main window's unload runs it again.
    ExitApplication(false, m_clock);
    ExitApplication(true, m_clock);
    EXPECT_TRUE(gExiting);
    EXPECT_FALSE(gDataSets);
    const QJsonArray sent = s_emu->requests(QStringLiteral("SMSClientLogoff"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].toObject().value(QStringLiteral("text")).toString(), QStringLiteral("ActiveID=") + session);
}

TEST_F(ShutdownTest, NoLogoffOfflineOrWithoutConnection) {
    loginOnline();
    gOffline = true;
    ExitApplication(true, m_clock);
    EXPECT_EQ(logoffs(), 0);

    ResetShutdownForTests();
    gOffline = false;
    EnvGuard offline("TAVOSMS_ONLINE", QByteArray("0"));
    ExitApplication(true, m_clock);
    EXPECT_EQ(logoffs(), 0);
    EXPECT_TRUE(gExiting);
}

TEST_F(ShutdownTest, OnlyTodaysBirthdayMarkSurvives) {
    {
        SettingsStore s;
        s.setValue(QStringLiteral("Bt"), QStringLiteral("2026-03-14"), QStringLiteral("1"));
        s.setValue(QStringLiteral("Bt"), QStringLiteral("2026-03-15"), QStringLiteral("1"));
        s.setValue(QStringLiteral("Bt"), QStringLiteral("2025-12-31"), QStringLiteral("1"));
        s.setValue(QStringLiteral("HisDate"), QStringLiteral("Date"), QStringLiteral("2026-03-01"));
    }
    gOffline = true;
    ExitApplication(true, m_clock);
    SettingsStore s;
    EXPECT_EQ(s.keys(QStringLiteral("Bt")), QStringList{QStringLiteral("2026-03-15")});
    EXPECT_EQ(s.value(QStringLiteral("HisDate"), QStringLiteral("Date")).toString(), QStringLiteral("2026-03-01"));
}

TEST_F(ShutdownTest, NothingToReleaseOrDeleteIsFine) {
    gOffline = true;
    ExitApplication(true, m_clock);
    ExitApplication(false, m_clock);
    EXPECT_TRUE(gExiting);
    SettingsStore s;
    EXPECT_TRUE(s.keys(QStringLiteral("Bt")).isEmpty());
}

}  // namespace
}  // namespace tavo::test
