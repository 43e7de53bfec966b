/*
 * Starts the updater. It sets the application name, locale, settings folder and translations, then
 * builds the service base URLs from the default hosts. The controller gets its dependencies, among
 * them the server check, the XML exchange, chunked file downloads and an exit hook that ends the
 * event loop. The XML receiver's RevFinish is routed to the controller. Form_Load is queued on a
 * zero-delay timer, so it runs only after app.exec() has started the loop.
 */
#include "client/protocol/CheckServer.h"
#include "client/protocol/UpdateRun.h"
#include "client/protocol/xHttp.h"
#include "platform/core/AppPaths.h"
#include "platform/core/Clock.h"
#include "platform/gui/QtPrompter.h"
#include "platform/gui/QtTranslations.h"
#include "platform/gui/QtUserSettings.h"
#include "updater/UpdaterController.h"
#include "updater/frmMain.h"

#include <QApplication>
#include <QSessionManager>
#include <QTimer>

using namespace tavo;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Nimbrel"));
    UseChineseLocale();
    KeepQtSettingsInConfigFolder();
    InstallQtTranslations();
    // The run ends by itself (client started, or a box when no host answers), not when its
    // window is hidden.
    QApplication::setQuitOnLastWindowClosed(false);

    QStringList bases;
    for (const QString& host : DefaultServiceHosts()) bases << QStringLiteral("http://") + host;
    xHttp xmlRec(xHttp::Flavor::Updater);
    nimbrel::UpdaterController controller(
        {appPrompter(),
         SystemClock::instance(),
         AppPaths::programFolder(),
         bases,
         [](const QString& base) { return CheckServer(base); },
         [&xmlRec](const QString& page, const QString& content) { return xmlRec.DownXMl(page, content); },
         [](const QString& url, const QString& dir, const QString& file, const DownloadOptions& o) {
             return DownFileByHTTP(url, dir, file, kUpdateChunkSize, true, o);
         },
         {},
         {},
         [](int code) { QCoreApplication::exit(code); },
         kVersionGuardMs,
         100});
    QObject::connect(&xmlRec, &xHttp::RevFinish, &controller, &nimbrel::UpdaterController::xmlRec_RevFinish);
    // The desktop session ends: no question and no client.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &controller,
                     [&controller](QSessionManager&) { controller.sessionEnding(); });
    // The window is built before the queued Form_Load runs, so its connections to showRequested
    // and the progress signals are in place for the run's first signals.
    nimbrel::frmMain window(controller);
    QTimer::singleShot(0, &controller, [&controller] { controller.Form_Load(); });
    return app.exec();
}
