/*
 * Builds the certificate re-install dialog around a CerController. Its one button calls install(),
 * and a success accepts the dialog. The whole dialog is disabled while the controller is busy, and
 * the close box is refused unless confirmClose() agrees. ShowCerWindow runs it modally and returns
 * whether a re-install succeeded.
 */
#include "client/shell/login/frmCer.h"

#include "client/shell/login/CerController.h"
#include "client/shell/login/CertDialogs.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavo {

frmCer::frmCer(QWidget* parent) : QDialog(parent) {
    StyleCertDialog(*this, QStringLiteral("frmCer"), QStringLiteral("系统提醒"));
    m_controller = std::make_unique<CerController>(LiveCertWindowDeps());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 14);
    layout->setSpacing(14);
    layout->addWidget(new QLabel(QStringLiteral("因证书可能意外丢失，请重新安装证书"), this));
    xbCer = new QPushButton(QStringLiteral("安装证书"), this);
    xbCer->setObjectName(QStringLiteral("xbCer"));
    xbCer->setDefault(true);
    layout->addWidget(xbCer, 0, Qt::AlignHCenter);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Disabling the dialog blocks a second click while an install runs.
    connect(m_controller.get(), &CerController::busyChanged, this, [this](bool busy) { setEnabled(!busy); });
    connect(xbCer, &QPushButton::clicked, this, [this] {
        if (m_controller->install()) accept();
    });
}

frmCer::~frmCer() = default;

bool frmCer::isOK() const {
    return m_controller->isOK();
}

void frmCer::closeEvent(QCloseEvent* event) {
    if (!m_controller->confirmClose()) {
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
