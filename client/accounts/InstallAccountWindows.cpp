/*
 * Installs three hooks on the main window. Each makes its window on the stack, runs it modally and
 * destroys it on return. The account and password windows get a fresh service, with its own
 * fetcher, each time.
 */
#include "client/accounts/InstallAccountWindows.h"

#include "client/accounts/AccountService.h"
#include "client/accounts/frmEditPsw.h"
#include "client/accounts/frmZd.h"
#include "client/accounts/frmZh.h"
#include "client/common/ErrLog.h"
#include "client/shell/login/Keyring.h"
#include "client/shell/mainwindow/MainController.h"
#include "client/shell/mainwindow/frmMain.h"
#include "client/widgets/BusyCursor.h"
#include "platform/core/Clock.h"
#include "platform/gui/QtPrompter.h"
#include "platform/store/DataSets.h"

namespace tavo {

namespace {

// The SendTickHold lives in a shared_ptr captured by the lambda, so copies of holdSendTick share
// one hold that lasts while any copy remains; holding calls set(false) and letting go calls
// release.
AccountWindowDeps liveDeps(frmMain& window, IAccountService& service) {
    return AccountWindowDeps{appPrompter(),
                             service,
                             [] { return IsOnline(); },
                             [hold = std::make_shared<SendTickHold>(window.controller())](bool on) {
                                 on ? hold->set(false) : hold->release();
                             },
                             [] { PushBusyCursor(); },
                             [] { PopBusyCursor(); }};
}

}  // namespace

void installAccountWindows(frmMain& window) {
    frmMain* main = &window;
    PageHooks& hooks = window.hooks();
    hooks.ShowAccountWindow = [main] {
        // The service is declared before the window in this lambda, so the window, which is given
        // it by reference, is destroyed first.
        ClsAccessAccountService service;  // the window's own fetcher
        frmZh account(liveDeps(*main, service), main);
        account.MeShow();
    };
    hooks.mnuEditPsw = [main] {
        ClsAccessAccountService service;
        // Declared before the dialog for the same reason: the dialog takes it by reference and is
        // destroyed first.
        DataSets store;  // the window's own instance on the process store
        frmEditPsw dialog(liveDeps(*main, service), store, appKeyring(), main);
        dialog.exec();
    };
    hooks.ShowMonthlyBill = [main] {
        // The bill window takes no service, only the prompter, the clock and the connection test.
        frmZd bill(
            appPrompter(), SystemClock::instance(), [] { return IsOnline(); }, main);
        bill.exec();
    };
}

}  // namespace tavo
