#pragma once

// Adding many numbers to a recipient list while the window stays responsive: items are
// gathered and put into the list in batches (one insertion for the views), the window gets
// its events every few milliseconds and at every step of the progress bar, and the bar moves
// by the send pages' rule (100 + 900·i div n, only when that exceeds the last shown position
// by more than 30).

#include "client/send/RecipientListModel.h"

#include <QElapsedTimer>
#include <QList>
#include <QSet>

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

class BulkRecipientAdder {
public:
    BulkRecipientAdder(RecipientListModel& model, std::function<void()> yield);
    ~BulkRecipientAdder() { flush(); }

    // Whether the number is in the list or waiting to go in.
    bool listed(const QString& number) const { return m_model.contains(number) || m_pendingNumbers.contains(number); }
    // Queues the item unless its number is listed; true when queued.
    bool add(const RecipientItem& item);
    // Lets the window breathe when it is due (or now), with the queued items in the list first,
    // so a handler that runs meanwhile sees the list as it is.
    void yieldIfDue();
    void yieldNow();
    void flush();

private:
    RecipientListModel& m_model;
    std::function<void()> m_yield;
    QList<RecipientItem> m_pending;
    QSet<QString> m_pendingNumbers;
    QElapsedTimer m_sinceYield;
};

}  // namespace tavo
