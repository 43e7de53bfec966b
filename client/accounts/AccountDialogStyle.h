#pragma once

// The look every account dialog shares: a fixed tool dialog in the windows' blue, and
// password boxes that show "*".

#include <QDialog>
#include <QString>

#include <functional>

class QLayout;
class QLineEdit;
class QPushButton;
class QWidget;

namespace tavo {

void StyleAccountDialog(QDialog& dialog, const QString& objectName, const QString& caption);
QLineEdit* NewPasswordBox(QWidget* parent, int maxLength, const QString& objectName);
// The window's OK (the default button) and Cancel (which closes it) under its body.
void LayOutAccountDialog(QDialog& dialog, QLayout* body, QPushButton* ok, QPushButton* cancel);

class AccountFormController;
struct InputProblem;

// The windows that check a name or the old password and a new password with its
// confirmation, then send one request: the add-account and the change-password windows.
class AccountFormDialog : public QDialog {
public:
    QLineEdit* txtPsw = nullptr;
    QLineEdit* txtConfirm = nullptr;
    QPushButton* xbOK = nullptr;
    QPushButton* xbCancel = nullptr;

protected:
    // Styled as StyleAccountDialog, with the two password boxes and the buttons made.
    AccountFormDialog(QWidget* parent, const QString& objectName, const QString& caption, int passwordLength);
    // Lays body out above the buttons and joins the controller: a refusal clears and focuses
    // the boxes it names (first: the name or old-password box), the window is disabled while
    // the request runs, and xbOK runs confirm.
    void join(QLayout* body, AccountFormController& controller, QLineEdit* first, std::function<void()> confirm);

private:
    void showProblem(const InputProblem& problem, QLineEdit* first);
};

}  // namespace tavo
