#pragma once

// The logic of the change-password window `frmEditPsw`: the checks, one ModifyAccount
// request for the logged-in account, then the local update: the saved login of the account
// whose hash matches the old password takes the new one, a password remembered in the
// keyring is replaced, and the session's password becomes the new one.

#include "client/accounts/AccountRequest.h"

#include <QObject>
#include <QString>

#include <functional>

namespace tavo {

class DataSets;
class IAccountService;
class IKeyring;
class IPrompter;

class EditPswController : public AccountFormController {
    Q_OBJECT
public:
    struct Deps {
        IPrompter& prompter;
        IAccountService& service;
        DataSets& store;
        IKeyring& keyring;
        std::function<bool()> isOnline;
        std::function<void()> pushBusyCursor;
        std::function<void()> popBusyCursor;
    };

    explicit EditPswController(Deps deps, QObject* parent = nullptr);

    // xbOK: true when the window closes (after the request, whatever its result).
    bool ok(const QString& oldPassword, const QString& newPassword, const QString& confirm);

private:
    void updateLocal(const QString& newPassword);

    Deps m_deps;
};

}  // namespace tavo
