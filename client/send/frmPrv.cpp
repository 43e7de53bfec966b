/*
 * Sets up the preview number dialog as a view over a PrvController that holds the compose text.
 * The number box's keys are turned into character codes and checked by the controller before they
 * are typed. OK copies the salutation and the number to the controller and closes only when
 * xpOK_Click accepts them. The salutation row is built hidden.
 */
#include "client/send/frmPrv.h"

#include "client/widgets/AccessibleNames.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tavo {

frmPrv::frmPrv(PrvController::Deps deps, const QString& content, QWidget* owner)
    : QDialog(owner, Qt::Tool), m_c(std::move(deps)) {
    m_c.Content = content;
    setWindowTitle(QStringLiteral("接收预览"));
    auto* lblTil0 = new QLabel(QStringLiteral("预览号码："), this);
    txtPrv = new QLineEdit(this);
    txtPrv->setObjectName(QStringLiteral("txtPrv"));
    // Limits the box to 11 characters.
    txtPrv->setMaxLength(11);
    txtPrv->installEventFilter(this);
    lblTil1 = new QLabel(QStringLiteral("称      呼："), this);
    txtTil = new QLineEdit(this);
    txtTil->setMaxLength(10);
    NameByLabel(lblTil0, txtPrv);
    NameByLabel(lblTil1, txtTil);
    // While hidden, the salutation row takes no space in the grid.
    lblTil1->setVisible(false);
    txtTil->setVisible(false);
    xpOK = new QPushButton(QStringLiteral("确定(&O)"), this);
    xbCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    auto* grid = new QGridLayout(this);
    grid->addWidget(lblTil0, 0, 0);
    grid->addWidget(txtPrv, 0, 1);
    grid->addWidget(lblTil1, 1, 0);
    grid->addWidget(txtTil, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(xpOK);
    buttons->addWidget(xbCancel);
    grid->addLayout(buttons, 2, 0, 1, 2);
    connect(xpOK, &QPushButton::clicked, this, [this] {
        // The salutation is copied first, so xpOK_Click sees the current value.
        m_c.txtTil = txtTil->text();
        if (m_c.xpOK_Click(txtPrv->text())) accept();
    });
    connect(xbCancel, &QPushButton::clicked, this, &QDialog::reject);
    setFixedSize(sizeHint());
}

frmPrv::~frmPrv() = default;

bool frmPrv::eventFilter(QObject* watched, QEvent* event) {
    if (watched == txtPrv && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Backspace becomes 8 and Enter 13, the ASCII codes. Any other key with text gives its
        // first character's code, so typing "5" passes 53.
        int code = 0;
        if (key->key() == Qt::Key_Backspace)
            code = 8;
        else if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            code = 13;
        else if (!key->text().isEmpty())
            code = key->text().at(0).unicode();
        else
            return false;  // caret movement and the like
        // Enter checks the number and never closes the window by itself.
        if (!m_c.txtPrv_KeyPress(txtPrv->text(), code) || code == 13) return true;
    }
    // Keys the controller lets through, and every other event, get the default handling.
    return QDialog::eventFilter(watched, event);
}

}  // namespace tavo
