/*
 * Builds the quota window and hands every decision to an AssignController made from the shared
 * account-window dependencies and the grid. load asks the controller to prepare a grid row, then
 * copies its account name and stock text into the two labels. MeShow runs the dialog only when
 * load returned true. The OK button passes the typed count to the controller's assign, and the
 * window closes with accept only when that returns true. Any close goes through done, which tells
 * the controller first.
 */
#include "client/accounts/frmAssign.h"

#include "client/accounts/AccountDialogStyle.h"
#include "client/accounts/AssignController.h"
#include "client/widgets/AccessibleNames.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace tavo {

frmAssign::frmAssign(AccountWindowDeps deps, AccountGridModel& grid, QWidget* parent) : QDialog(parent) {
    StyleAccountDialog(*this, QStringLiteral("frmAssign"), QStringLiteral("短信分配"));
    m_controller = std::make_unique<AssignController>(AssignController::Deps{
        deps.prompter, deps.service, grid, deps.holdSendTick, deps.isOnline, deps.pushBusyCursor, deps.popBusyCursor});

    lblName = new QLabel(this);
    lblName->setObjectName(QStringLiteral("lblName"));
    lblName->setMinimumWidth(200);
    lblStock = new QLabel(this);
    lblStock->setObjectName(QStringLiteral("lblStock"));
    lblStock->setMinimumWidth(60);
    txtNum = new QLineEdit(this);
    txtNum->setObjectName(QStringLiteral("txtNum"));
    // Digits only, and no more than a count the service can hold has digits.
    txtNum->setMaxLength(kCountMaxDigits);
    // The validator refuses any non-digit keystroke. Because the pattern uses *, an empty box is
    // still accepted, so assign can receive empty text. The validator is parented to the box and
    // is deleted with it.
    txtNum->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), txtNum));
    xpOK = new QPushButton(QStringLiteral("分配(&O)"), this);
    xpOK->setObjectName(QStringLiteral("xpOK"));
    xbCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    xbCancel->setObjectName(QStringLiteral("xbCancel"));

    auto* grid2 = new QGridLayout;
    grid2->addWidget(new QLabel(QStringLiteral("分配帐户名称："), this), 0, 0);
    grid2->addWidget(lblName, 0, 1, 1, 3);
    grid2->addWidget(new QLabel(QStringLiteral("可分配数量："), this), 1, 0);
    grid2->addWidget(lblStock, 1, 1);
    grid2->addWidget(LabelFor(QStringLiteral("分配数量："), txtNum, this), 1, 2);
    grid2->addWidget(txtNum, 1, 3);
    LayOutAccountDialog(*this, grid2, xpOK, xbCancel);

    // The controller owns no widgets. It signals when the count box should take focus, and this
    // window moves the focus.
    connect(m_controller.get(), &AssignController::countFocusRequested, this, [this] { txtNum->setFocus(); });
    connect(xpOK, &QPushButton::clicked, this, &frmAssign::confirm);
}

frmAssign::~frmAssign() = default;

// The labels are filled even when the controller returns false, from whatever name and stock it
// holds at that point.
bool frmAssign::load(int row) {
    const bool show = m_controller->load(row);
    lblName->setText(m_controller->accountName());
    lblStock->setText(m_controller->stockText());
    return show;
}

void frmAssign::MeShow(int row) {
    if (load(row)) exec();
}

void frmAssign::confirm() {
    if (m_controller->assign(txtNum->text())) accept();
}

// accept, reject and the title-bar close all end in done, so the controller's close runs before
// the base class ends the modal loop.
void frmAssign::done(int result) {
    m_controller->close();
    QDialog::done(result);
}

}  // namespace tavo
