/*
 * Drives the account window. open checks login and connection, fills the shared grid from the
 * service and reads the enterprise details; the row actions call the service and then patch the
 * grid and read the details again. Every refusal or service failure goes through the prompter, and
 * tell shows text only for a code AccountMessage knows. m_info and m_haveInfo hold the last
 * details read, and detailsChanged asks the labels to fetch detailCaption again.
 */
#include "client/accounts/AccountController.h"

#include "client/accounts/AccountGridModel.h"
#include "client/accounts/AccountMessages.h"
#include "client/common/Session.h"
#include "platform/core/Prompter.h"

namespace tavo {

namespace {

// A code with no message for that call is dropped silently, with no warning.
void tell(IPrompter& prompter, AccountCall call, qint32 code) {
    if (const auto text = AccountMessage(call, code)) prompter.warn(*text);
}

// Surrounding blanks are ignored; empty or non-numeric text counts as 0.
qint64 balanceValue(const QString& text) {
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

}  // namespace

// Example: "120" and " 30" give "150"; "12" and "n/a" give "12".
QString AddBalances(const QString& a, const QString& b) {
    return QString::number(balanceValue(a) + balanceValue(b));
}

// The indexes match the cases of value(); an index not listed here has no caption.
const QList<AccountController::Detail>& AccountController::details() {
    static const QList<Detail> all = {
        {18, QStringLiteral("用户名称：")},     {19, QStringLiteral("地址：")},
        {20, QStringLiteral("联系人：")},       {21, QStringLiteral("联系电话：")},
        {25, QStringLiteral("邮箱：")},         {28, QStringLiteral("用户帐号：")},
        {26, QStringLiteral("可授权用户数：")}, {27, QStringLiteral("剩余子帐户数：")},
    };
    return all;
}

AccountController::AccountController(Deps deps, QObject* parent) : QObject(parent), m_deps(std::move(deps)) {}

bool AccountController::loggedIn() {
    // True only when gOffline is false and gOnline is true.
    return !gOffline && gOnline;
}

bool AccountController::connected() {
    // Without an isOnline callback the window counts as having no connection.
    return m_deps.isOnline && m_deps.isOnline();
}

bool AccountController::open() {
    // Login is checked before the connection, so being logged out and unconnected shows only the
    // login warning.
    if (!loggedIn()) {
        m_deps.prompter.warn(kLoginOnlyText);
        return false;
    }
    if (!connected()) {
        m_deps.prompter.warn(kNoConnectionText);
        return false;
    }
    QList<AccountRow> rows;
    const qint32 code = m_deps.service.getAccounts(&rows);
    bool listed = false;
    if (code == 0) {
        m_deps.grid.setAccounts(rows);
        listed = true;
    } else if (code == 4601 || code == 9000 || code == 9001 || code == 9099) {
        tell(m_deps.prompter, AccountCall::ListAccounts, code);
        return false;
    }
    EnterpriseInfo info;
    // The details are read even when the list failed, and a failure here stops the opening.
    const qint32 infoCode = m_deps.service.getUserInfo(&info);
    if (infoCode != 0) {
        tell(m_deps.prompter, AccountCall::UserInfo, infoCode);
        return false;
    }
    m_info = info;
    m_haveInfo = true;
    emit detailsChanged();
    return listed;
}

QString AccountController::value(int index) const {
    switch (index) {
        case 18:
            return m_info.userName;
        case 19:
            return m_info.addr;
        case 20:
            return m_info.contact;
        case 21:
            return m_info.phone;
        case 25:
            return m_info.email;
        case 28:
            return m_info.userId;
        case 26:
            return m_info.totalAccounts;
        case 27:
            return m_info.unusedAccounts;
        default:
            return QString();
    }
}

QString AccountController::detailCaption(int index) const {
    for (const Detail& d : details())
        if (d.index == index) return m_haveInfo ? d.title + value(index) : d.title;
    return QString();
}

void AccountController::refreshDetails() {
    EnterpriseInfo info;
    const qint32 code = m_deps.service.getUserInfo(&info);
    if (code == 0) {
        m_info = info;
        m_haveInfo = true;
        emit detailsChanged();
    } else {
        // On failure the previous details and m_haveInfo are kept, so the labels go on showing the
        // old values.
        tell(m_deps.prompter, AccountCall::UserInfo, code);
    }
}

bool AccountController::reloadList() {
    QList<AccountRow> rows;
    const qint32 code = m_deps.service.getAccounts(&rows);
    if (code != 0) {
        tell(m_deps.prompter, AccountCall::ListAccounts, code);
        return false;
    }
    m_deps.grid.setAccounts(rows);
    return true;
}

void AccountController::resetPassword(int row) {
    AccountGridModel& grid = m_deps.grid;
    // An out-of-range row, including -1 for no selection, does nothing and shows nothing.
    if (row < 0 || row >= grid.rowCount()) return;
    // The admin check comes before the login check, so it answers even when logged out.
    if (!grid.hasLink(row)) {
        m_deps.prompter.warn(QStringLiteral("管理员帐户不能清除密码"));
        return;
    }
    if (!loggedIn()) {
        m_deps.prompter.warn(kNotLoggedInText);
        return;
    }
    if (!connected()) {
        m_deps.prompter.warn(kNoConnectionText);
        return;
    }
    // An empty password asks the service to restore the initial password; the success message
    // appends kInitialPassword.
    const qint32 code = m_deps.service.modifyAccount(grid.account(row), QString());
    if (code == 0)
        m_deps.prompter.warn(QStringLiteral("帐户密码成功恢复成初始密码：") + kInitialPassword);
    else
        tell(m_deps.prompter, AccountCall::ResetPassword, code);
}

void AccountController::addAccount() {
    if (!m_deps.addAccountWindow) return;
    const QString name = m_deps.addAccountWindow();
    // An empty name means nothing was added: the grid and the details stay as they were.
    if (name.isEmpty()) return;
    // The row is added locally with balance "0" instead of reloading the list; refreshDetails then
    // reads the counts again.
    m_deps.grid.appendSubAccount(name);
    refreshDetails();
}

bool AccountController::deleteAccount(int row) {
    AccountGridModel& grid = m_deps.grid;
    // Every exit returns true except a failed delAccount, including the out-of-range, admin,
    // declined, logged-out and unconnected cases.
    if (row < 0 || row >= grid.rowCount()) return true;
    if (!grid.hasLink(row)) {
        m_deps.prompter.warn(QStringLiteral("管理员帐户不能删除"));
        return true;
    }
    const QString account = grid.account(row);
    // The user is asked to confirm before the login and connection checks run.
    if (!m_deps.prompter.confirmRemoval(QStringLiteral("您确定要删除子帐户【") + account + QStringLiteral("】吗？"),
                                        kProgramTitle, MsgIcon::Warning))
        return true;
    if (!loggedIn()) {
        m_deps.prompter.warn(kNotLoggedInText);
        return true;
    }
    if (!connected()) {
        m_deps.prompter.warn(kNoConnectionText);
        return true;
    }
    const qint32 code = m_deps.service.delAccount(account);
    if (code != 0) {
        tell(m_deps.prompter, AccountCall::DeleteAccount, code);
        return false;
    }
    m_deps.prompter.warn(QStringLiteral("帐户删除成功"));
    // The service gives the deleted balance back to the administrator: show it on that row.
    const QString released = grid.balance(row);
    grid.removeAccountRow(row);
    // Looked up after the removal because the admin's index drops by one when it stood below row.
    // Example: "100" on the deleted row and "500" on the admin's gives "600".
    const int admin = grid.adminRow();
    if (admin >= 0)
        grid.setBalance(admin, AddBalances(grid.balance(admin), released));
    else
        reloadList();
    refreshDetails();
    return true;
}

}  // namespace tavo
