/*
 * Shows the security settings dialog: a choice between plain and encrypted transmission, a note, a
 * certificate button and OK, all driven by a SafeSetController. The radio buttons report user
 * clicks to the controller. The controller's selectionChanged and busyChanged signals set the
 * checked option, the certificate button and the dialog's enabled state. OK closes the dialog only
 * when the controller's confirm accepts.
 */
#include "client/shell/login/frmSafeSet.h"

#include "client/shell/login/CertDialogs.h"
#include "client/shell/login/SafeSetController.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace tavo {

frmSafeSet::frmSafeSet(QWidget* parent) : QDialog(parent) {
    StyleCertDialog(*this, QStringLiteral("frmSafeSet"), QStringLiteral("安全设置"));
    m_controller = std::make_unique<SafeSetController>(LiveCertWindowDeps());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(10);
    layout->addWidget(new QLabel(QStringLiteral("请选择数据传输模式"), this));
    optCommon = new QRadioButton(QStringLiteral("普通模式"), this);
    optCommon->setObjectName(QStringLiteral("optCommon"));
    optEncrypt = new QRadioButton(QStringLiteral("加密模式"), this);
    optEncrypt->setObjectName(QStringLiteral("optEncrypt"));
    optCommon->setChecked(true);
    auto* options = new QHBoxLayout;
    options->addSpacing(12);
    options->addWidget(optCommon);
    options->addSpacing(24);
    options->addWidget(optEncrypt);
    options->addStretch();
    layout->addLayout(options);

    lblNote = new QLabel(this);
    lblNote->setObjectName(QStringLiteral("lblNote"));
    // The runs of blanks mark where the note's lines end; shown as line ends, the lines
    // break there whatever the font.
    QString note = kSafeSetNoteText;
    // For example, "数字证       书" becomes "数字证" and "书" on two lines; single spaces are kept.
    note.replace(QRegularExpression(QStringLiteral(" {2,}")), QStringLiteral("\n"));
    lblNote->setText(note);
    lblNote->setWordWrap(false);
    layout->addWidget(lblNote);

    xbCer = new QPushButton(QStringLiteral("数字证书"), this);
    xbCer->setObjectName(QStringLiteral("xbCer"));
    xbCer->setEnabled(false);
    xpOK = new QPushButton(QStringLiteral("确定(&O)"), this);
    xpOK->setObjectName(QStringLiteral("xpOK"));
    xpOK->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(xbCer);
    buttons->addWidget(xpOK);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // clicked, unlike toggled, is not emitted by setChecked. So when showSelection checks a
    // button, it does not call back into the controller.
    connect(optCommon, &QRadioButton::clicked, this, [this] { m_controller->selectEncrypt(false); });
    connect(optEncrypt, &QRadioButton::clicked, this, [this] { m_controller->selectEncrypt(true); });
    connect(m_controller.get(), &SafeSetController::selectionChanged, this, &frmSafeSet::showSelection);
    // The whole dialog, OK included, is disabled while the controller is busy.
    connect(m_controller.get(), &SafeSetController::busyChanged, this, [this](bool busy) { setEnabled(!busy); });
    connect(xbCer, &QPushButton::clicked, this, [this] { m_controller->installCertificate(); });
    connect(xpOK, &QPushButton::clicked, this, [this] {
        // When confirm returns false, the dialog stays open.
        if (m_controller->confirm()) accept();
    });

    // open runs after every connection, so the selection it reports reaches showSelection. Until
    // then 普通模式 is checked and the certificate button is off.
    m_controller->open();
}

frmSafeSet::~frmSafeSet() = default;

void frmSafeSet::showSelection() {
    const bool encrypt = m_controller->encryptSelected();
    (encrypt ? optEncrypt : optCommon)->setChecked(true);
    xbCer->setEnabled(m_controller->certButtonEnabled());
}

void ShowSafeSetWindow(QWidget* owner) {
    frmSafeSet window(owner);
    // Blocks until the dialog closes; its result is discarded.
    window.exec();
}

}  // namespace tavo
