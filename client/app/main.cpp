#include "client/addressbook/InstallAddressBook.h"
#include "client/catalog/InstallCatalog.h"
#include "client/protocol/FrmSmsUdp.h"
#include "client/protocol/frmMesg.h"
#include "client/send/InstallComposePage.h"
#include "client/shell/BusyCursor.h"
#include "client/shell/frmMain.h"
#include "client/shell/mdlMain.h"

#include <QApplication>

namespace {

// Pages built outside the shell are put into the main window once it exists; the batch
// link's result box gives back the busy cursor the send pushed.
void wireClient() {
    tavo::frmMesg::setPopBusyCursor([] { tavo::PopBusyCursor(); });
    tavo::SetMainWindowSetup([](tavo::frmMain& window) {
        tavo::FrmSmsUdp::setDefaultOwner(&window);
        tavo::installComposePage(window);
        tavo::installCatalog(window);
        tavo::installAddressBook(window);
    });
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TavoSMS"));
    QApplication::setApplicationVersion(QStringLiteral(TAVO_VERSION));
    QApplication::setQuitOnLastWindowClosed(true);
    wireClient();
    if (!tavo::Main(QApplication::arguments().mid(1))) return tavo::ProgramExitCode();
    return app.exec();
}
