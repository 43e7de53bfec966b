#include "client/shell/mainwindow/MainWindowHost.h"

#include "client/common/ErrLog.h"
#include "client/shell/login/frmLogin.h"
#include "client/shell/mainwindow/MainControllerAccess.h"
#include "client/shell/mainwindow/frmMain.h"
#include "client/shell/startup/Shutdown.h"
#include "platform/core/AppPaths.h"
#include "platform/core/Clock.h"
#include "platform/core/SettingsStore.h"
#include "platform/gui/QtPrompter.h"
#include "platform/store/DataSets.h"

#include <QApplication>
#include <QDate>
#include <QDesktopServices>
#include <QLayout>
#include <QPixmap>
#include <QPointer>
#include <QScopedValueRollback>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace tavo {
namespace {

// What the main window works with in the running program; made with the window, kept for
// the rest of the process (the window is never deleted before the process ends).
struct MainWindowServices {
    SettingsStore settings;
    AccessMainService service;
    DataSetsMainStore store{std::make_shared<DataSets>()};
};

std::unique_ptr<MainWindowServices> gServices;
// The loaded window: the one start-up, login and shutdown reach.
QPointer<frmMain> gMainWindow;

// A window built ahead of the first login and not loaded yet, and how far it has come.
enum class Stage { None, Frame, Pages, Ready };
QPointer<frmMain> gPrepared;
Stage gStage = Stage::None;
bool gBuildingAhead = false;
// The day it was built: pages take the day's date as they are put in.
QDate gPreparedOn;
const IClock* gClock = nullptr;

const IClock& hostClock() {
    return gClock ? *gClock : SystemClock::instance();
}

// The window and what it works with; the window registers itself as it is made.
void buildFrame() {
    gServices = std::make_unique<MainWindowServices>();
    MainEnvironment env;
    env.prompter = &appPrompter();
    env.clock = &hostClock();
    env.settings = &gServices->settings;
    env.service = &gServices->service;
    env.store = &gServices->store;
    env.isOnline = [] { return IsOnline(); };
    env.exitApplication = [](bool keepMain) { ExitApplication(keepMain); };
    env.hideForQuit = [] { HideForQuit(); };
    env.showLogin = [] { ShowReLoginWindow(gMainWindow); };
    env.programFolder = AppPaths::programFolder();
    env.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    new frmMain(std::move(env));
}

void installPages(frmMain& window) {
    if (mainWindowSetup()) mainWindowSetup()(window);
}

// What the first paint would otherwise do on the user's time: the style and fonts of every
// widget, the layouts, the glyphs of the fonts the window uses. Painting into a picture
// sends no show event, so no page starts any of its work.
void warmUp(frmMain& window) {
    window.ensurePolished();
    if (QLayout* layout = window.layout()) layout->activate();
    QPixmap picture(window.size());
    window.render(&picture);
}

// One step of the building ahead; the next follows on a later turn of the event loop.
void advancePreparation() {
    switch (gStage) {
        case Stage::None: {
            const QScopedValueRollback<bool> ahead(gBuildingAhead, true);
            gPreparedOn = hostClock().today();
            buildFrame();
            gStage = Stage::Frame;
            break;
        }
        case Stage::Frame:
            installPages(*gPrepared);
            gStage = Stage::Pages;
            break;
        case Stage::Pages:
            warmUp(*gPrepared);
            gStage = Stage::Ready;
            break;
        case Stage::Ready:
            return;
    }
    // Only while this is still the window being prepared: a hand-over may have taken it.
    if (gStage != Stage::Ready && gPrepared)
        QTimer::singleShot(0, gPrepared, [window = gPrepared.data()] {
            if (gPrepared == window) advancePreparation();
        });
}

}  // namespace

void RegisterMainWindow(frmMain* window) {
    if (gBuildingAhead)
        gPrepared = window;
    else
        gMainWindow = window;
}

void prepareMainWindow() {
    if (gMainWindow || gPrepared || gStage != Stage::None) return;
    QTimer::singleShot(0, qApp, [] {
        if (!gMainWindow && !gPrepared && gStage == Stage::None) advancePreparation();
    });
}

QWidget* preparedMainWindow() {
    return gStage == Stage::Ready ? gPrepared : nullptr;
}

void discardPreparedMainWindow() {
    delete gPrepared.data();
    gPrepared = nullptr;
    gStage = Stage::None;
}

void SetMainWindowClock(const IClock* clock) {
    gClock = clock;
}

QWidget* showMainWindow() {
    if (!gMainWindow) {
        // A login window left open past midnight: the pages would start on yesterday.
        if (gPrepared && gPreparedOn != hostClock().today()) discardPreparedMainWindow();
        if (gPrepared) {
            // Built ahead: only what is left of it is done now; the warm-up is the first
            // paint's own work anyway.
            if (gStage == Stage::Frame) installPages(*gPrepared);
            gMainWindow = gPrepared;
            gPrepared = nullptr;
            gStage = Stage::None;
        } else {
            buildFrame();  // registers itself as gMainWindow
            installPages(*gMainWindow);
        }
        gMainWindow->load();
    }
    gMainWindow->show();
    return gMainWindow;
}

QWidget* loadedMainWindow() {
    return gMainWindow;
}

void initSrvMainWindow() {
    if (gMainWindow) gMainWindow->InitSrv();
}

void removeTrayIcon() {
    if (gMainWindow) gMainWindow->removeTrayIcon();
}

void stopMainWindowTimers() {
    if (gMainWindow) gMainWindow->controller().stopTimers();
}

}  // namespace tavo
