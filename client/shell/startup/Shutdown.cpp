#include "client/shell/startup/Shutdown.h"

#include "client/common/ErrLog.h"
#include "client/common/Session.h"
#include "client/common/WorkScope.h"
#include "client/protocol/HttpSync.h"
#include "client/protocol/clsAccess.h"
#include "client/shell/mainwindow/MainWindowHost.h"
#include "platform/core/Clock.h"
#include "platform/core/SettingsStore.h"
#include "platform/store/DataSets.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

namespace tavo {
namespace {

// The exit command runs the sequence and then the main window's unload runs it again;
// the service hears the log-off once.
bool gLogoffSent = false;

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
}

void ExitApplication(bool keepMain) noexcept {
    ExitApplication(keepMain, SystemClock::instance());
}

void ExitApplication(bool keepMain, const IClock& clock) noexcept {
    gExiting = true;
    std::unique_ptr<clsAccess> access;
    step([&] { access = std::make_unique<clsAccess>(); });
    step([] { removeTrayIcon(); });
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
    // The user has quit: a click in a window still shown must start nothing now, while the
    // log-off waits for the service and the store's last events run.
    std::vector<std::unique_ptr<WorkScope>> held;
    step([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) held.push_back(std::make_unique<WorkScope>(w));
    });
    step([&] {
        if (!gLogoffSent && access && IsOnline() && !gOffline) {
            gLogoffSent = true;
            HttpSync fetcher;
            access->LoginOff(fetcher, gActiveID);
        }
    });
    step([] {
        if (gDataSets) gDataSets->DestroyCom();
        DataSets::closeProcessStore();
    });
    step([&] {
        if (!held.empty()) held.front()->turn();
    });
    step([&] {
        gDataSets.reset();
        access.reset();
        held.clear();
    });
    step([keepMain] {
        QWidget* main = loadedMainWindow();
        QList<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isWindow() && !(keepMain && w == main)) windows << w;
        for (const QPointer<QWidget>& w : windows)
            if (w) w->close();
    });
}

}  // namespace tavo
