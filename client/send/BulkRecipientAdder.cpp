/*
 * Computes when the progress bar moves and times the adder's turns of the event loop, publishing
 * queued items before each turn.
 */
#include "client/send/BulkRecipientAdder.h"

#include "client/send/RecipientController.h"

namespace tavo {

std::optional<int> ProgressSteps::at(qint64 i) {
    // With no items, no position is ever given, which also avoids dividing by zero.
    if (m_n <= 0) return std::nullopt;
    const qint64 p = qint64(kProgressSpan) * i / m_n;
    // m_last starts at 0 and stores the unshifted position, so kProgressBase is added only to what
    // is returned.
    if (p - m_last <= kProgressStep) return std::nullopt;
    m_last = p;
    return static_cast<int>(p + kProgressBase);
}

BulkRecipientAdder::BulkRecipientAdder(RecipientListModel& model, std::function<void()> yield, int yieldEveryMs)
    : m_model(model), m_yield(std::move(yield)), m_yieldEveryMs(yieldEveryMs) {
    m_sinceYield.start();
}

void BulkRecipientAdder::yieldNow() {
    flush();
    if (m_yield) m_yield();
    // Restarting after the yield counts the next interval from its end.
    m_sinceYield.restart();
}

void BulkRecipientAdder::yieldIfDue() {
    if (m_sinceYield.elapsed() >= m_yieldEveryMs) yieldNow();
}

}  // namespace tavo
