/*
 * Keeps the bill window's month between the earliest date and today, builds the bill page address
 * from it, and switches to the browser page once exactly that address has loaded. query asks the
 * browser to navigate; navigationComplete, given the address reached, decides whether the load
 * counts.
 */
#include "client/accounts/BillController.h"

#include "client/accounts/AccountMessages.h"
#include "client/common/Session.h"
#include "platform/core/Clock.h"
#include "platform/core/Prompter.h"

namespace tavo {

// The month number has no leading zero (March gives 3), and the day of the date plays no part.
QString MonthBillUrl(const QString& serverUrl, const QString& usId, const QDate& month) {
    return serverUrl + QStringLiteral("/TavoSMSJM/GetMonthBill.asp?ActiveID=") + usId + QStringLiteral("&theYear=") +
           QString::number(month.year()) + QStringLiteral("&theMonth=") + QString::number(month.month());
}

BillController::BillController(Deps deps, QObject* parent) : QObject(parent), m_deps(std::move(deps)) {
    m_date = latestDate();
}

QDate BillController::latestDate() const {
    return m_deps.clock.today();
}

// Invalid dates are ignored; a date before the earliest becomes the earliest, and one after today
// becomes today.
void BillController::setDate(const QDate& date) {
    if (!date.isValid()) return;
    m_date = qBound(earliestDate(), date, latestDate());
}

void BillController::query() {
    if (gOffline || !gOnline) {
        m_deps.prompter.warn(kLoginOnlyText);
        return;
    }
    if (!m_deps.isOnline || !m_deps.isOnline()) {
        m_deps.prompter.warn(kNoConnectionText);
        return;
    }
    // The address uses the session's server and enterprise ID at the time of the query.
    if (m_deps.navigate) m_deps.navigate(QUrl(MonthBillUrl(gServerUrl, gUsID, m_date)));
}

void BillController::navigationComplete(const QUrl& reached) {
    // Only the page asked for by the current month counts: not a redirect elsewhere, and
    // not a page that arrives after the month was changed.
    if (reached != QUrl(MonthBillUrl(gServerUrl, gUsID, m_date))) return;
    // pageChanged fires only on the switch from the blank page; focus is requested on every
    // matching load.
    if (m_page != 1) {
        m_page = 1;
        emit pageChanged(1);
    }
    emit browserFocusRequested();
}

}  // namespace tavo
