/*
 * Builds the add-account dialog: a controller made from the shared window deps and a
 * name-existence test, a name box of at most 20 characters, and password and confirmation boxes,
 * joined to the controller by the base dialog. MeShow resets the controller, runs the dialog and
 * returns the name added or an empty string.
 */
#include "client/accounts/frmAddUser.h"

#include "client/accounts/AddUserController.h"
#include "client/widgets/AccessibleNames.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace tavo {

frmAddUser::frmAddUser(AccountWindowDeps deps, std::function<bool(const QString&)> exists, QWidget* parent)
    : AccountFormDialog(parent, QStringLiteral("frmAddUser"), QStringLiteral("添加子帐户"), 20) {
    // exists is moved into the controller; the other deps are taken from the shared set.
    m_controller = std::make_unique<AddUserController>(AddUserController::Deps{
        deps.prompter, deps.service, deps.isOnline, std::move(exists), deps.pushBusyCursor, deps.popBusyCursor});

    txtUser = new QLineEdit(this);
    txtUser->setObjectName(QStringLiteral("txtUser"));
    txtUser->setMaxLength(20);
    // Characters from an input method (beyond code 255) are not taken.
    txtUser->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[\\x{0}-\\x{ff}]*")), txtUser));

    auto* grid = new QGridLayout;
    grid->addWidget(LabelFor(QStringLiteral("子帐户："), txtUser, this), 0, 0);
    grid->addWidget(txtUser, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("用户名必须以字母开头，5-20位"), this), 0, 2, 1, 2);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    grid->addWidget(line, 1, 0, 1, 4);
    grid->addWidget(LabelFor(QStringLiteral("密   码："), txtPsw, this), 2, 0);
    grid->addWidget(txtPsw, 2, 1);
    grid->addWidget(LabelFor(QStringLiteral("密码确认："), txtConfirm, this), 2, 2);
    grid->addWidget(txtConfirm, 2, 3);
    auto* line2 = new QFrame(this);
    line2->setFrameShape(QFrame::HLine);
    line2->setFrameShadow(QFrame::Sunken);
    grid->addWidget(line2, 3, 0, 1, 4);
    // confirm, passed here as the confirm action, accepts the dialog only when the controller says
    // the window closes.
    join(grid, *m_controller, txtUser, [this] { confirm(); });
}

frmAddUser::~frmAddUser() = default;

QString frmAddUser::MeShow() {
    m_controller->reset();
    exec();
    // newName is empty unless this run's request added an account, since reset cleared the
    // previous one.
    return m_controller->newName();
}

void frmAddUser::confirm() {
    // ok is false on a refusal, so the dialog stays open for correction; after a request, whatever
    // its result, it closes.
    if (m_controller->ok(txtUser->text(), txtPsw->text(), txtConfirm->text())) accept();
}

}  // namespace tavo
