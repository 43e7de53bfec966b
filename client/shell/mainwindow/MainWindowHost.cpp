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

#include <QPointer>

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
QPointer<frmMain> gMainWindow;

}  // namespace

void RegisterMainWindow(frmMain* window) {
    gMainWindow = window;
}

QWidget* showMainWindow() {
    if (!gMainWindow) {
        gServices = std::make_unique<MainWindowServices>();
        MainEnvironment env;
        env.prompter = &appPrompter();
        env.clock = &SystemClock::instance();
        env.settings = &gServices->settings;
        env.service = &gServices->service;
        env.store = &gServices->store;
        env.isOnline = [] { return IsOnline(); };
        env.exitApplication = [](bool keepMain) { ExitApplication(keepMain); };
        env.showLogin = [] { ShowReLoginWindow(gMainWindow); };
        env.programFolder = AppPaths::programFolder();
        new frmMain(std::move(env));  // registers itself as gMainWindow
        if (mainWindowSetup()) mainWindowSetup()(*gMainWindow);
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
