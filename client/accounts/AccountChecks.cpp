/*
 * Checks the fields of the add-account and change-password windows in a fixed order and stops at
 * the first failure. Each failure is an InputProblem naming the message, the box to focus, and
 * whether to select that box's text or empty both password boxes. HasOnlyAccountChars is the
 * character rule both checks share.
 */
#include "client/accounts/AccountChecks.h"

#include "client/accounts/AccountMessages.h"

namespace tavo {

namespace {

// Only the 52 unaccented Latin letters pass; QChar::isLetter would also pass letters of other
// scripts.
bool isAsciiLetter(QChar c) {
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

// Both checks use this text for a mismatch, and with it they ask for both password boxes to be
// emptied under kConfirmTitle.
const QString kMismatchText = QStringLiteral("密码未被确认，请确保密码和确认密码完全相符");
const QString kPasswordCharsText = QStringLiteral("密码只能由英文、数字、下划线组成，请重新输入！");

}  // namespace

bool HasOnlyAccountChars(const QString& text) {
    // An empty text never enters the loop and so passes; any space, accent or other script fails.
    for (const QChar c : text) {
        if (!isAsciiLetter(c) && !(c >= QLatin1Char('0') && c <= QLatin1Char('9')) && c != QLatin1Char('_'))
            return false;
    }
    return true;
}

std::optional<InputProblem> CheckNewAccount(const QString& name, const QString& password, const QString& confirm,
                                            const std::function<bool(const QString&)>& exists) {
    using F = InputProblem::Field;
    // Tested before the character set, so "_abc" or "1abc" get the first-letter message rather
    // than the character one.
    if (name.isEmpty() || !isAsciiLetter(name.front()))
        return InputProblem{QStringLiteral("用户名必须以字母开头，长度为5-20位！"), {}, F::Name};
    if (!HasOnlyAccountChars(name))
        return InputProblem{QStringLiteral("用户名只能由英文、数字、下划线组成，长度为5-20位！"), {}, F::Name};
    // No space passes HasOnlyAccountChars, so trimming leaves the name unchanged; the length
    // counts QChars, e.g. "ab12" is 4 and refused.
    const QString trimmed = name.trimmed();
    if (trimmed.size() < 5 || trimmed.size() > 20)
        return InputProblem{QStringLiteral("用户名长度为必须5-20位，请重新输入！"), {}, F::Name};
    // Only this name refusal selects the box's text; a null exists callback skips the duplicate
    // check.
    if (exists && exists(trimmed)) return InputProblem{QStringLiteral("该帐户已存在"), {}, F::Name, true};
    // The mismatch is tested before the password rules, so a bad password typed differently twice
    // is first reported as a mismatch.
    if (password != confirm) return InputProblem{kMismatchText, kConfirmTitle, F::Password, false, true};
    if (!HasOnlyAccountChars(password)) return InputProblem{kPasswordCharsText, {}, F::Password};
    const qsizetype length = password.trimmed().size();
    if (length < 6 || length > 20)
        return InputProblem{QStringLiteral("密码的长度必须为6-20位，请重新输入！"), {}, F::Password};
    return std::nullopt;
}

std::optional<InputProblem> CheckPasswordChange(const QString& oldPassword, const QString& newPassword,
                                                const QString& confirm, const QString& current) {
    using F = InputProblem::Field;
    if (oldPassword.isEmpty()) return InputProblem{QStringLiteral("旧密码不能为空"), {}, F::OldPassword};
    // Compared exactly with the session's password, with no trimming; this refusal selects the
    // old-password text.
    if (oldPassword != current) return InputProblem{QStringLiteral("输入的旧密码验证失败"), {}, F::OldPassword, true};
    // Unlike CheckNewAccount, the length is tested before the match and the characters, and on the
    // untrimmed text.
    if (newPassword.size() < 6 || newPassword.size() > 20)
        return InputProblem{QStringLiteral("密码的长度必须为6-20位，请重新输入"), {}, F::Password};
    if (newPassword != confirm) return InputProblem{kMismatchText, kConfirmTitle, F::Password, false, true};
    if (!HasOnlyAccountChars(newPassword)) return InputProblem{kPasswordCharsText, {}, F::Password};
    return std::nullopt;
}

}  // namespace tavo
