// The shutdown sequence: one log-off at most, the birthday marks, the store released.
#include "tests/shell/login/LoginTestSupport.h"
#include "tests/support/FixedClock.h"

#include "client/common/StoreWait.h"
#include "client/common/WorkScope.h"
#include "platform/core/Clock.h"
#include "platform/core/SettingsStore.h"

#include <QTimer>
#include <QWidget>

#include <optional>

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

// A save that waited for the store (a batch's records, say) and whose store came free just
// before the quit runs while the store is still open: the shutdown neither closes the store
// under it nor leaves it to a check that would come after.
TEST_F(ShutdownTest, AWaitForTheStoreRunsBeforeTheStoreCloses) {
    loginOnline();
    gOffline = true;
    bool held = true;
    bool ran = false;
    bool storeOpen = false;
    QObject context;
    WhenStoreFree(
        &context,
        [&] {
            ran = true;
            storeOpen = gDataSets && gDataSets->isOpen();
        },
        [&] { return held; });
    held = false;
    ExitApplication(false, m_clock);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(storeOpen);
    EXPECT_FALSE(gDataSets);
    EXPECT_EQ(StoreWaitsPending(), 0);
    EXPECT_EQ(WorkScope::running(), 0);
}

// The windows go as the quit begins, before the log-off waits for the service, and are
// unloaded by its end.
TEST_F(ShutdownTest, TheWindowsGoBeforeTheLogoffIsAnswered) {
    loginOnline();
    QWidget window;
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    // The first turn of the shutdown is the log-off's wait for the service.
    std::optional<bool> shownAtLogoff;
    QTimer::singleShot(0, &window, [&] { shownAtLogoff = window.isVisible(); });
    ASSERT_TRUE(s_emu->addRule(QJsonObject{{"on", "SMSClientLogoff"}, {"action", "answer"}, {"delay_ms", 300}}));
    ExitApplication(false, m_clock);
    EXPECT_EQ(logoffs(), 1);
    EXPECT_EQ(shownAtLogoff, std::optional<bool>(false));
    EXPECT_FALSE(window.isVisible());
}

}  // namespace
}  // namespace tavo::test
