/*
 * Builds the start-up update window and wires it to an UpdateController. ShowUpdateWindow
 * assembles the controller's dependencies over the real service, makes the window the controller's
 * parent and the controller the xHttp object's parent, so deleting the window deletes all three.
 * It then calls Form_Load; the window stays hidden until the controller emits showRequested.
 * Progress signals drive the bar. The cancel button and the close box both ask the controller, and
 * a confirmed cancel or unloadRequested hides the window and deletes it later, after any running
 * download has returned.
 */
#include "client/shell/startup/frmUpdate.h"

#include "client/common/ErrLog.h"
#include "client/common/Session.h"
#include "client/protocol/CheckServer.h"
#include "client/protocol/UpdateNames.h"
#include "client/protocol/xHttp.h"
#include "client/shell/login/frmLogin.h"
#include "client/shell/startup/UpdateController.h"
#include "client/shell/startup/mdlMain.h"
#include "platform/core/AppPaths.h"
#include "platform/core/Clock.h"
#include "platform/gui/QtPrompter.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSessionManager>
#include <QVBoxLayout>

#include <cmath>

namespace tavo {

namespace {

// The user's cancel holds for the rest of this run of the program.
bool gUpdateCancelled = false;

}  // namespace

frmUpdate::frmUpdate(UpdateController& controller, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_controller(controller) {
    setObjectName(QStringLiteral("frmUpdate"));
    setWindowTitle(QStringLiteral("在线升级 "));
    m_lblTil = new QLabel(QStringLiteral("正在升级在线升级组件中，请稍候..."), this);
    m_lblTil->setObjectName(QStringLiteral("lblTil"));
    m_pb = new QProgressBar(this);
    m_pb->setObjectName(QStringLiteral("pb"));
    m_pb->setAccessibleName(QStringLiteral("升级进度"));
    m_pb->setRange(0, 100);
    m_pb->setValue(0);
    m_pb->setTextVisible(false);
    m_pbOK = new QPushButton(QStringLiteral("取消"), this);
    m_pbOK->setObjectName(QStringLiteral("pbOK"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_pbOK);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_lblTil);
    layout->addWidget(m_pb);
    layout->addLayout(buttons);
    setFixedSize(440, 150);

    // The window stays when the controller's cancelRequested returns false.
    connect(m_pbOK, &QPushButton::clicked, this, [this] {
        if (m_controller.cancelRequested()) unload();
    });
    connect(&m_controller, &UpdateRun::showRequested, this, [this] {
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
        show();
    });
    connect(&m_controller, &UpdateRun::progressMaximum, this, [this](int maximum) { m_pb->setMaximum(maximum); });
    // The value is rounded, then clamped to the bar's current maximum; for example, 250.6 with a
    // maximum of 200 shows 200, and a negative value shows 0.
    connect(&m_controller, &UpdateRun::progressValue, this,
            [this](double value) { m_pb->setValue(qBound(0, int(std::lround(value)), m_pb->maximum())); });
    connect(&m_controller, &UpdateController::unloadRequested, this, &frmUpdate::unload);
}

void frmUpdate::closeEvent(QCloseEvent* event) {
    // The close box asks as the cancel button does; closing by code does not.
    if (m_unloading || m_controller.cancelRequested()) {
        // Once the flag is set, any later close, such as one from code during the unload, is
        // accepted without asking the controller again.
        m_unloading = true;
        event->accept();
        return;
    }
    event->ignore();
}

void frmUpdate::unload() {
    m_unloading = true;
    hide();
    // A cancel can come while a file comes in, from inside the download's own event loop,
    // which would then delete the controller (a child of this window) under the download.
    // The download stops after its current chunk; the window goes once it has returned.
    if (m_controller.downloading()) {
        // UniqueConnection keeps a second unload during the same download from connecting
        // deleteLater twice.
        connect(&m_controller, &UpdateRun::downloadReturned, this, &QObject::deleteLater, Qt::UniqueConnection);
        return;
    }
    // Deferred deletion lets the signal handler that called unload return before the window and
    // the controller it owns are destroyed.
    deleteLater();
}

frmUpdate* ShowUpdateWindow() {
    IPrompter& prompter = appPrompter();
    const QString folder = AppPaths::programFolder();
    QStringList bases;
    for (const QString& host : DefaultServiceHosts()) bases << QStringLiteral("http://") + host;

    auto* xmlRec = new xHttp(xHttp::Flavor::Client);
    UpdateRun::Deps run{
        prompter,
        SystemClock::instance(),
        folder,
        bases,
        [](const QString& base) { return CheckServer(base); },
        [xmlRec](const QString& page, const QString& content) { return xmlRec->DownXMl(page, content); },
        [](const QString& url, const QString& dir, const QString& file, const DownloadOptions& o) {
            return DownFileByHTTP(url, dir, file, kUpdateChunkSize, true, o);
        },
        {},
        {},
        [](int code) { EndProgram(code); },
        kVersionGuardMs,
        100};
    // gUpdateCancelled is passed by reference, so a cancel made in this window is still seen by
    // any later controller in the same process.
    auto* controller =
        new UpdateController({std::move(run), [] { return IsOnline(); }, [](const QString& base) { gServerUrl = base; },
                              [] { ShowLoginWindow(); }, gUpdateCancelled});
    auto* window = new frmUpdate(*controller);
    // Parenting ties lifetimes together: the window owns the controller and the controller owns
    // xmlRec, which the download lambda above captures.
    controller->setParent(window);
    xmlRec->setParent(controller);
    QObject::connect(xmlRec, &xHttp::RevFinish, controller, &UpdateController::xmlRec_RevFinish);
    // When the desktop session asks applications to save their data, the controller is told
    // through sessionEnding.
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, controller,
                     [controller](QSessionManager&) { controller->sessionEnding(); });
    // Form_Load does nothing when a cancel happened earlier in this run, and the window is still
    // returned in that case.
    controller->Form_Load();
    return window;
}

}  // namespace tavo
