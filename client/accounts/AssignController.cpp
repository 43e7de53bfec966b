/*
 * Drives the quota window. load holds the main window's send timer, names the account from the
 * grid row and reads the stock. assign validates the count, sends it, and on success reloads the
 * grid. close releases the hold once, and the destructor calls it, so the timer is given back
 * however the window ends.
 */
#include "client/accounts/AssignController.h"

#include "client/accounts/AccountGridModel.h"
#include "client/accounts/AccountMessages.h"
#include "client/accounts/AccountService.h"
#include "client/common/Session.h"
#include "platform/core/Prompter.h"

#include <limits>

namespace tavo {

// Digits are summed in 64 bits and refused as soon as the value passes the 32-bit maximum: '007'
// gives '7', '2147483648' gives nullopt. Stopping at that point also keeps a long string from
// overflowing the sum.
std::optional<QString> AssignController::CountText(const QString& box) {
    if (box.isEmpty()) return std::nullopt;
    qint64 value = 0;
    for (const QChar c : box) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
        if (value > std::numeric_limits<qint32>::max()) return std::nullopt;
    }
    return QString::number(value);
}

AssignController::AssignController(Deps deps, QObject* parent) : QObject(parent), m_deps(std::move(deps)) {}

AssignController::~AssignController() {
    close();
}

bool AssignController::load(int row) {
    // The hold is taken only once, even when load runs again while holding.
    if (m_deps.holdSendTick && !m_holding) {
        m_deps.holdSendTick(true);
        m_holding = true;
    }
    m_name = m_deps.grid.account(row);
    // Not logged in: the window is closed, which releases the hold, and is not shown. With no
    // connection it still shows, but without a stock.
    if (gOffline || !gOnline) {
        m_deps.prompter.warn(kNotLoggedInText);
        close();
        return false;
    }
    if (!m_deps.isOnline || !m_deps.isOnline()) {
        m_deps.prompter.warn(kNoConnectionText);
        return true;
    }
    qint32 stock = 0;
    // m_stock keeps its previous text when the stock request fails.
    if (m_deps.service.getSMSStock(&stock) == 0) m_stock = QString::number(stock);
    return true;
}

bool AssignController::assign(const QString& countBox) {
    if (countBox.isEmpty()) {
        m_deps.prompter.warn(kCountEmptyText);
        emit countFocusRequested();
        return false;
    }
    const auto count = CountText(countBox);
    if (!count) {
        // The box takes digits only, so this is a count no account can hold.
        m_deps.prompter.warn(kCountTooLargeText);
        emit countFocusRequested();
        return false;
    }
    if (m_deps.pushBusyCursor) m_deps.pushBusyCursor();
    // Each return path after the cursor push calls pop, keeping push and pop paired.
    const auto pop = [this] {
        if (m_deps.popBusyCursor) m_deps.popBusyCursor();
    };
    const qint32 code = m_deps.service.assignSMSs(m_name, *count);
    if (code == 0) {
        qint32 stock = 0;
        if (m_deps.service.getSMSStock(&stock) == 9000) m_deps.prompter.warn(QStringLiteral("当前用户没有登录"));
        QList<AccountRow> rows;
        const qint32 listCode = m_deps.service.getAccounts(&rows);
        // The grid is replaced only when the reload succeeds; a reload failure is only reported,
        // and the assignment still closes the window.
        if (listCode == 0)
            m_deps.grid.setAccounts(rows);
        else if (const auto text = AccountMessage(AccountCall::ReloadAccounts, listCode))
            m_deps.prompter.warn(*text);
        close();
        pop();
        return true;
    }
    if (const auto text = AccountMessage(AccountCall::AssignQuota, code)) {
        m_deps.prompter.warn(*text);
        close();
        pop();
        return true;
    }
    // A failure code with no mapped message leaves the window open.
    pop();
    return false;
}

// m_closed makes close run once, so the destructor's call after an explicit close does nothing;
// holdSendTick(false) runs only when this controller took the hold, which needed holdSendTick to
// be set.
void AssignController::close() {
    if (m_closed) return;
    m_closed = true;
    if (m_holding) m_deps.holdSendTick(false);
    m_holding = false;
}

}  // namespace tavo
