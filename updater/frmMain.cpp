/*
 * Builds the fixed-size updater window and ties it to the controller. The cancel button calls
 * cancelRequested, and showRequested centres the window on the primary screen's available area and
 * shows it. The two progress signals set the bar's maximum and value. closeEvent decides whether a
 * close goes through: it always does once the run is over, a close not made by the user ends the
 * session, and a close by the user is asked like cancel.
 */
#include "updater/frmMain.h"

#include "updater/UpdaterController.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include <cmath>

namespace tavo::nimbrel {

frmMain::frmMain(UpdaterController& controller, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_controller(controller) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("在线升级 "));
    setFixedSize(440, 150);
    setAutoFillBackground(true);
    // The background colour shows only because autoFillBackground is set just above.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(191, 219, 255));
    setPalette(pal);

    m_lblTil = new QLabel(QStringLiteral("正在升级系统中，请稍候..."), this);
    m_lblTil->setObjectName(QStringLiteral("lblTil"));
    m_lblTil->setFont(QFont(QStringLiteral("Tahoma"), 9));
    m_lblTil->setGeometry(16, 14, 408, 24);
    m_pb = new QProgressBar(this);
    m_pb->setObjectName(QStringLiteral("pb"));
    m_pb->setAccessibleName(QStringLiteral("升级进度"));
    m_pb->setTextVisible(false);
    m_pb->setRange(0, 100);
    m_pb->setValue(0);
    m_pb->setGeometry(16, 48, 408, 22);
    m_pbOK = new QPushButton(QStringLiteral("取消"), this);
    m_pbOK->setObjectName(QStringLiteral("pbOK"));
    m_pbOK->setGeometry(336, 100, 88, 30);

    connect(m_pbOK, &QPushButton::clicked, this, [this] { m_controller.cancelRequested(); });
    connect(&m_controller, &UpdateRun::showRequested, this, [this] {
        // The move subtracts the window's centre from the screen's. For example, a 1920x1040 area
        // at the origin has centre (959,519), and the 440x150 window's centre is (219,74), giving
        // (740,445). With no primary screen the window is shown unmoved.
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
        show();
    });
    connect(&m_controller, &UpdateRun::progressMaximum, this, [this](int maximum) { m_pb->setMaximum(maximum); });
    connect(&m_controller, &UpdateRun::progressValue, this,
            [this](double value) { m_pb->setValue(qBound(0, int(std::lround(value)), m_pb->maximum())); });
}

void frmMain::closeEvent(QCloseEvent* event) {
    if (m_controller.over()) {
        event->accept();
        return;
    }
    // A close by the user asks as the cancel button does; any other close ends the updater
    // without the client.
    if (!event->spontaneous()) {
        m_controller.sessionEnding();
        event->accept();
        return;
    }
    // The result of cancelRequested decides: true lets the window close, false keeps it open.
    if (m_controller.cancelRequested())
        event->accept();
    else
        event->ignore();
}

}  // namespace tavo::nimbrel
