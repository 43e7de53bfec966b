/*
 * A modal certificate re-install window whose logic lives in a CerController built with live
 * dependencies. The install button runs the controller and accepts the dialog only when the
 * install succeeds. While the controller reports busy, the whole window is disabled. The close box
 * asks for confirmation through the controller, and ShowCerWindow returns the controller's isOK
 * once exec ends.
 */
#include "client/shell/frmCer.h"

#include "client/protocol/HttpSync.h"
#include "client/protocol/clsAccess.h"
#include "client/shell/CerController.h"
#include "client/shell/mdlMain.h"
#include "platform/gui/QtPrompter.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavo {

frmCer::frmCer(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmCer"));
    setWindowTitle(QStringLiteral("系统提醒"));
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xBF, 0xDB, 0xFF));
    setPalette(pal);
    setAutoFillBackground(true);

    CerController::Deps deps;
    deps.prompter = &appPrompter();
    deps.cerCheck = [] {
        // A fetcher per check: its connections must not outlive an install that changed
        // which certificates are trusted.
        HttpSync inetCer;
        clsAccess access;
        return access.CerCheck(inetCer);
    };
    deps.endProgram = [] { EndProgram(); };
    m_controller = std::make_unique<CerController>(std::move(deps));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 14);
    layout->setSpacing(14);
    layout->addWidget(new QLabel(QStringLiteral("因证书可能意外丢失，请重新安装证书"), this));
    xbCer = new QPushButton(QStringLiteral("安装证书"), this);
    xbCer->setObjectName(QStringLiteral("xbCer"));
    xbCer->setDefault(true);
    layout->addWidget(xbCer, 0, Qt::AlignHCenter);
    // The window takes the size of its contents and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_controller.get(), &CerController::busyChanged, this, [this](bool busy) { setEnabled(!busy); });
    connect(xbCer, &QPushButton::clicked, this, [this] {
        // accept() sends no close event, so a successful install closes the window without the
        // quit question.
        if (m_controller->install()) accept();
    });
}

frmCer::~frmCer() = default;

bool frmCer::isOK() const {
    return m_controller->isOK();
}

void frmCer::closeEvent(QCloseEvent* event) {
    if (!m_controller->confirmClose()) {
        // Cancelling the question keeps the window open.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

bool ShowCerWindow(QWidget* owner) {
    frmCer window(owner);
    window.exec();
    return window.isOK();
}

}  // namespace tavo
