#pragma once

// Adding many numbers to a recipient list while the window stays responsive: items are
// queued in the list and shown in batches (one insertion for the views), the window gets
// its events every few milliseconds and at every step of the progress bar, and the bar moves
// by the send pages' rule (100 + 900·i div n, only when that exceeds the last shown position
// by more than 30).

#include "client/send/RecipientListModel.h"

#include <QElapsedTimer>

#include <functional>
#include <optional>

namespace tavo {

// The bar position for item i of n, when it has moved far enough since the last one shown.
class ProgressSteps {
public:
    explicit ProgressSteps(qint64 n) : m_n(n) {}
    std::optional<int> at(qint64 i);

private:
    qint64 m_n;
    qint64 m_last = 0;
};

// How long a list's load may run between two turns of the event loop.
inline constexpr int kListYieldEveryMs = 15;

class BulkRecipientAdder {
public:
    BulkRecipientAdder(RecipientListModel& model, std::function<void()> yield, int yieldEveryMs = kListYieldEveryMs);
    ~BulkRecipientAdder() { flush(); }

    // Whether the number is in the list or waiting to go in.
    bool listed(const QString& number) const { return m_model.contains(number); }
    // Queues the item unless its number is listed; true when queued.
    bool add(const RecipientItem& item) { return m_model.queue(item.number, item.text, item.icon); }
    // The same for a number given by its code; a null text means the number's own.
    bool addCode(quint64 code, int icon, const QString* text) { return m_model.queueCode(code, icon, text); }
    // Lets the window breathe when it is due (or now), with the queued items in the list first,
    // so a handler that runs meanwhile sees the list as it is.
    void yieldIfDue();
    void yieldNow();
    void flush() { m_model.publish(); }

private:
    RecipientListModel& m_model;
    std::function<void()> m_yield;
    int m_yieldEveryMs;
    QElapsedTimer m_sinceYield;
};

}  // namespace tavo
