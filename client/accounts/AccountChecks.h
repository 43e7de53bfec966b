#pragma once

// The input checks of the add-account and change-password windows, in the order the user
// meets them. Each gives the first problem found, or nothing when the input may go to the
// service.

#include <QString>

#include <functional>
#include <optional>

namespace tavo {

struct InputProblem {
    enum class Field { Name, OldPassword, Password, Confirm };
    QString text;
    QString title;  // empty: the program's title
    Field focus = Field::Name;
    bool selectAll = false;       // the focused box's whole text is selected
    bool clearPasswords = false;  // the password and its confirmation are emptied
};

// Only A-Z, a-z, 0-9 and "_" (an empty text passes).
bool HasOnlyAccountChars(const QString& text);

// exists: whether a row of the account grid carries that name.
std::optional<InputProblem> CheckNewAccount(const QString& name, const QString& password, const QString& confirm,
                                            const std::function<bool(const QString&)>& exists);

// current: the password the session logged in with.
std::optional<InputProblem> CheckPasswordChange(const QString& oldPassword, const QString& newPassword,
                                                const QString& confirm, const QString& current);

}  // namespace tavo
