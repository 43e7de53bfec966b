// The client's own start-up run in the test process up to the main window: the login
// window's offline entry hands over to the main window, which comes up offline. With
// TAVO_SCREENSHOT set, a picture of that window is written there for a person to look at.

#include "client/shell/MainWindowHost.h"
#include "client/shell/common/Session.h"
#include "client/shell/frmLogin.h"
#include "client/shell/frmMain.h"
#include "client/shell/mdlMain.h"
#include "platform/store/DataSets.h"
#include "platform/store/Store.h"
#include "tests/support/Emulator.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace tavo::test {
namespace {

// Sets environment variables for the life of the object and puts each one back when it is
// destroyed: a variable that had a value gets that value again, and one that was not set is unset
// again.
class ScopedEnv {
public:
    void set(const QByteArray& name, const QByteArray& value) {
        const char* n = name.constData();
        // The old state is saved before qputenv overwrites it, and an empty optional marks a
        // variable that was not set at all, as opposed to one set to an empty value.
        m_saved.append({name, qEnvironmentVariableIsSet(n) ? std::optional(qgetenv(n)) : std::nullopt});
        qputenv(n, value);
    }
    ~ScopedEnv() {
        // Restores in reverse order, so if one name is set twice, its first saved entry (the value
        // from before the test) is put back last and wins.
        for (auto it = m_saved.crbegin(); it != m_saved.crend(); ++it) {
            if (it->second)
                qputenv(it->first.constData(), *it->second);
            else
                qunsetenv(it->first.constData());
        }
    }

private:
    QList<std::pair<QByteArray, std::optional<QByteArray>>> m_saved;
};

// Returns the first visible frmLogin among the top-level widgets, or null when none is visible.
frmLogin* openLoginWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* login = qobject_cast<frmLogin*>(w); login && login->isVisible()) return login;
    return nullptr;
}

TEST(MainWindowStartup, OfflineEntryFromTheLoginWindowOpensTheMainWindowOffline) {
    Emulator emu;
    ASSERT_TRUE(emu.ok()) << emu.error().toStdString();
    QTemporaryDir root;
    const QString program = root.filePath(QStringLiteral("program"));
    QDir().mkpath(program);
    ScopedEnv env;
    // Points the home and config folders into the temporary root, so that start-up reads and
    // writes there.
    env.set("TAVOSMS_HOME", program.toUtf8());
    env.set("TAVOSMS_CONFIG", root.filePath(QStringLiteral("config")).toUtf8());
    env.set("TAVOSMS_AUTOANSWER", "ok");
    // Each emulator entry is "name=value". section splits at the first '=', and section('=', 1)
    // keeps the rest of the text, so a value may itself contain '='.
    for (const QString& kv : emu.environment()) env.set(kv.section('=', 0, 0).toUtf8(), kv.section('=', 1).toUtf8());
    // The store must exist in the program folder before Main starts.
    ASSERT_TRUE(CreateStore(QDir(program).filePath(QString::fromLatin1(kStoreFileName))));

    // Clears session and start-up state left by earlier tests. With quit-on-last-window-closed
    // turned off, closing the login window cannot end the application before the main window is
    // up.
    ResetSession();
    ResetStartupForTests();
    QApplication::setQuitOnLastWindowClosed(false);
    ASSERT_TRUE(Main({QStringLiteral("/Run")}));
    frmLogin* login = openLoginWindow();
    ASSERT_NE(login, nullptr);
    ASSERT_EQ(login->txtSvi->text(), QStringLiteral("482736"));
    QTest::mouseClick(login->Login, Qt::LeftButton);
    // Lets the events posted by the click run before the main window is looked for.
    QCoreApplication::processEvents();

    auto* main = qobject_cast<frmMain*>(loadedMainWindow());
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(gOffline);
    EXPECT_EQ(main->statusPaneText(0), QStringLiteral("脱机"));
    EXPECT_EQ(main->currentPage(), MainController::kComposePage);
    // Offline, the heartbeat timer stays stopped while the plan timer runs.
    EXPECT_FALSE(main->controller().tmrHb().isActive());
    EXPECT_TRUE(main->controller().tmrPlan().isActive());

    const QString shot = qEnvironmentVariable("TAVO_SCREENSHOT");
    if (!shot.isEmpty()) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
        EXPECT_TRUE(main->grab().save(shot));
    }

    // Teardown runs in order: delete the window, process events so deferred deletions happen,
    // reset start-up and session state, then close the process store. This leaves a fresh state
    // for later tests.
    delete main;
    QCoreApplication::processEvents();
    ResetStartupForTests();
    ResetSession();
    DataSets::closeProcessStore();
}

}  // namespace
}  // namespace tavo::test
