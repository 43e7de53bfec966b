#include "client/accounts/InstallAccountWindows.h"
#include "client/addressbook/InstallAddressBook.h"
#include "client/catalog/InstallCatalog.h"
#include "client/records/InstallRecordsPage.h"
#include "client/schedule/InstallSchedulePages.h"
#include "client/send/InstallComposePage.h"
#include "client/send/InstallCustomPage.h"
#include "client/shell/mainwindow/frmMain.h"
#include "client/shell/options/InstallOptionsWindow.h"
#include "client/shell/startup/mdlMain.h"
#include "platform/gui/EmptyPasteGuard.h"

#include <QApplication>

namespace {

// Pages built outside the shell are put into the main window once it exists.
void wireClient() {
    tavo::SetMainWindowSetup([](tavo::frmMain& window) {
        tavo::installComposePage(window);
        tavo::installCustomPage(window);
        tavo::installCatalog(window);
        tavo::installAddressBook(window);
        tavo::installSchedulePages(window);
        tavo::installOptionsWindow(window);
        tavo::installAccountWindows(window);
        tavo::installRecordsPage(window);
    });
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TavoSMS"));
    QApplication::setApplicationVersion(QStringLiteral(TAVO_VERSION));
    QApplication::setQuitOnLastWindowClosed(true);
    tavo::EmptyPasteGuard::install();
    wireClient();
    if (!tavo::Main(QApplication::arguments().mid(1))) return tavo::ProgramExitCode();
    return app.exec();
}
