#include "client/shell/startup/Shutdown.h"

#include "client/common/ErrLog.h"
#include "client/common/Session.h"
#include "client/common/StoreWait.h"
#include "client/common/WorkScope.h"
#include "client/protocol/HttpSync.h"
#include "client/protocol/clsAccess.h"
#include "client/shell/mainwindow/MainWindowHost.h"
#include "platform/core/Clock.h"
#include "platform/core/SettingsStore.h"
#include "platform/store/DataSets.h"

#include <QApplication>
#include <QEventLoopLocker>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace tavo {
namespace {

// The exit command runs the sequence and then the main window's unload runs it again;
// the service hears the log-off once.
bool gLogoffSent = false;

// Keeps the program running from the confirmed quit until the windows are unloaded: hidden
// windows end nothing when they close, so its release is what ends the program then.
std::unique_ptr<QEventLoopLocker> gQuitLock;

template <typename F>
void step(F&& f) noexcept {
    try {
        f();
    } catch (...) {
    }
}

}  // namespace

void ResetShutdownForTests() {
    gLogoffSent = false;
    gQuitLock.reset();
}

void HideForQuit() noexcept {
    step([] {
        if (!gQuitLock) gQuitLock = std::make_unique<QEventLoopLocker>();
    });
    step([] { removeTrayIcon(); });
    step([] {
        QList<QPointer<QWidget>> shown;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) shown << w;
        for (const QPointer<QWidget>& w : shown)
            if (w) w->hide();
    });
}

void ExitApplication(bool keepMain) noexcept {
    ExitApplication(keepMain, SystemClock::instance());
}

void ExitApplication(bool keepMain, const IClock& clock) noexcept {
    gExiting = true;
    // The user sees the program go at once, whatever the log-off and the last work wait for.
    HideForQuit();
    std::unique_ptr<clsAccess> access;
    step([&] { access = std::make_unique<clsAccess>(); });
    step([&] {
        // The birthday greeting keeps one mark per day; only today's still matters.
        SettingsStore settings;
        const QString today = clock.today().toString(QStringLiteral("yyyy-MM-dd"));
        const QString section = QStringLiteral("Bt");
        for (const QString& key : settings.keys(section))
            if (key != today) settings.remove(section, key);
        settings.sync();
    });
    step([] { stopMainWindowTimers(); });
    // The user has quit: the windows are hidden, and the scope holds no input; it only turns
    // the loop once the store is released, so the store's last events run.
    std::unique_ptr<WorkScope> last;
    step([&] { last = std::make_unique<WorkScope>(nullptr); });
    step([&] {
        if (!gLogoffSent && access && IsOnline() && !gOffline) {
            gLogoffSent = true;
            HttpSync fetcher;
            access->LoginOff(fetcher, gActiveID);
        }
    });
    // What waits for a free store (a batch's records, a tick's save) runs while the store is
    // still open; the quit waited for the store, so each finds it free.
    step([] { RunStoreWaitsNow(); });
    step([] {
        if (gDataSets) gDataSets->DestroyCom();
        DataSets::closeProcessStore();
    });
    step([&] {
        if (last) last->turn();
    });
    step([&] {
        gDataSets.reset();
        access.reset();
        last.reset();
    });
    step([keepMain] {
        QWidget* main = loadedMainWindow();
        QList<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isWindow() && !(keepMain && w == main)) windows << w;
        for (const QPointer<QWidget>& w : windows)
            if (w) w->close();
    });
    // The windows are gone (hidden ones close without ending the program): the program ends
    // when its event loop next runs, unless something else keeps it.
    step([] { gQuitLock.reset(); });
}

}  // namespace tavo
