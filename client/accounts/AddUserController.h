#pragma once

// The logic of the add-account window `frmAddUser`: the checks of name and password, then
// one AddAccount request; the window closes after every request, and MeShow hands the new
// name back when the service created the account.

#include "client/accounts/AccountRequest.h"

#include <QObject>
#include <QString>

#include <functional>

namespace tavo {

class IAccountService;
class IPrompter;

class AddUserController : public AccountFormController {
    Q_OBJECT
public:
    struct Deps {
        IPrompter& prompter;
        IAccountService& service;
        std::function<bool()> isOnline;
        // Whether the account grid already holds the name.
        std::function<bool(const QString&)> exists;
        std::function<void()> pushBusyCursor;
        std::function<void()> popBusyCursor;
    };

    explicit AddUserController(Deps deps, QObject* parent = nullptr);

    // MeShow's start: the new name is forgotten.
    void reset();
    // xbOK: true when the window closes (after the request, whatever its result).
    bool ok(const QString& name, const QString& password, const QString& confirm);

    bool added() const { return m_added; }
    // The name the service accepted; empty when nothing was added since reset().
    QString newName() const { return m_added ? m_newName : QString(); }

private:
    Deps m_deps;
    bool m_added = false;
    QString m_newName;
};

}  // namespace tavo
