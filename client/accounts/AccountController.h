#pragma once

// The logic of the account window `frmZh`, without widgets: the account list and the
// enterprise details, and the actions reset password, add and delete a sub-account.
// The quota link opens the quota window through a callback.

#include "client/accounts/AccountService.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace tavo {

class AccountGridModel;
class IPrompter;

inline const QString kInitialPassword = QStringLiteral("qwhz3150");

class AccountController : public QObject {
    Q_OBJECT
public:
    struct Deps {
        IPrompter& prompter;
        IAccountService& service;
        AccountGridModel& grid;
        // Whether the computer has a network connection.
        std::function<bool()> isOnline;
        // The add-account window: the new account's name, or empty when none was added.
        std::function<QString()> addAccountWindow;
    };

    // The detail labels lblTil(n): index n, title, in the order they are laid out.
    struct Detail {
        int index;
        QString title;
    };
    static const QList<Detail>& details();

    explicit AccountController(Deps deps, QObject* parent = nullptr);

    // Loads the list and the details; true when the window is to be shown.
    bool open();
    // The caption of detail label n: its title followed by the value (the title alone before
    // the details are read).
    QString detailCaption(int index) const;

    // The buttons, on a grid row (0-based data row; -1 for none).
    void resetPassword(int row);
    void addAccount();
    // False when the grid is not to get the focus back (a refused delete).
    bool deleteAccount(int row);
    // Reads the details again after an add or a delete.
    void refreshDetails();

    // The list again from the service (used when the deleted balance has no row to go to).
    bool reloadList();

signals:
    void detailsChanged();

private:
    bool loggedIn();
    bool connected();
    QString value(int index) const;

    Deps m_deps;
    EnterpriseInfo m_info;
    bool m_haveInfo = false;
};

// The sum of two balances as decimal text; a text that is no whole number counts as 0.
QString AddBalances(const QString& a, const QString& b);

}  // namespace tavo
