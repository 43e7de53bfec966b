/*
 * Sets the main window's mnuOption hook so that each call builds a fresh store, autostart entry,
 * SQL exchange and controller, then runs the options dialog modally. The birthday callback goes
 * back through the window's hooks when it is clicked, so it uses whatever ShowBirthdaySettings
 * holds at that moment.
 */
#include "client/shell/options/InstallOptionsWindow.h"

#include "client/common/ErrLog.h"
#include "client/shell/mainwindow/frmMain.h"
#include "client/shell/options/Autostart.h"
#include "client/shell/options/OptionsController.h"
#include "client/shell/options/SqlExchange.h"
#include "client/shell/options/frmOpt.h"
#include "platform/core/AppPaths.h"
#include "platform/gui/QtPrompter.h"
#include "platform/store/DataSets.h"

namespace tavo {

void installOptionsWindow(frmMain& window) {
    frmMain* main = &window;
    window.hooks().mnuOption = [main] {
        DataSets store;  // the window's own instance on the process store
        XdgAutostart autostart;
        UdpSqlExchange sql;
        OptionsController::Deps deps{appPrompter(),
                                     store,
                                     sql,
                                     autostart,
                                     [] { return IsOnline(); },
                                     [main] { main->hooks().ShowBirthdaySettings(); },
                                     AppPaths::programFolder(),
                                     AppPaths::programFile(QStringLiteral("TavoSMS"))};
        frmOpt dialog(std::make_unique<OptionsController>(std::move(deps)), main);
        // exec() blocks until the dialog closes, so the dialog and its controller are destroyed
        // before the locals of this scope.
        dialog.exec();
    };
}

}  // namespace tavo
