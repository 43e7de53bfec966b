/*
 * Builds the Qt application, gives it its names, the Chinese locale, the settings folder, the
 * translations and a set of process-wide input and window helpers, then registers the main-window
 * page setup. The command-line arguments, without the program path, go to Main. When Main returns
 * false the process ends with ProgramExitCode() and no event loop runs; otherwise the Qt event
 * loop runs until the last window closes.
 */
#include "client/app/ClientMain.h"

#include "client/accounts/InstallAccountWindows.h"
#include "client/addressbook/InstallAddressBook.h"
#include "client/catalog/InstallCatalog.h"
#include "client/common/ErrLog.h"
#include "client/records/InstallRecordsPage.h"
#include "client/schedule/InstallSchedulePages.h"
#include "client/send/InstallComposePage.h"
#include "client/send/InstallCustomPage.h"
#include "client/shell/mainwindow/frmMain.h"
#include "client/shell/options/InstallOptionsWindow.h"
#include "client/shell/startup/mdlMain.h"
#include "client/widgets/AccessibleNames.h"
#include "client/widgets/InputHold.h"
#include "platform/gui/DateTimeTyping.h"
#include "platform/gui/EmptyPasteGuard.h"
#include "platform/gui/QtTranslations.h"
#include "platform/gui/QtUserSettings.h"
#include "platform/gui/WindowFrames.h"

#include <QApplication>
#include <QStyle>

namespace tavo {

// Pages built outside the shell are put into the main window once it exists.
void WireClient() {
    // The callback receives the built main window and installs each page into it in this order.
    SetMainWindowSetup([](frmMain& window) {
        installComposePage(window);
        installCustomPage(window);
        installCatalog(window);
        installAddressBook(window);
        installSchedulePages(window);
        installOptionsWindow(window);
        installAccountWindows(window);
        installRecordsPage(window);
    });
}

int RunClient(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TavoSMS"));
    QApplication::setApplicationVersion(QStringLiteral(TAVO_VERSION));
    QApplication::setQuitOnLastWindowClosed(true);
    UseChineseLocale();
    KeepQtSettingsInConfigFolder();
    InstallQtTranslations();
    EmptyPasteGuard::install();
    InstallWorkInputHold();
    InstallSpokenNames();
    LogAnswerFaults();
    DateTimeTyping::install();
    WindowFrames::install(QApplication::style()->standardIcon(QStyle::SP_ComputerIcon));
    // Registered before Main runs, so the page setup is in place whenever the main window gets
    // built.
    WireClient();
    if (!Main(QApplication::arguments().mid(1))) return ProgramExitCode();
    return app.exec();
}

}  // namespace tavo
