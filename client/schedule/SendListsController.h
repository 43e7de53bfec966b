#pragma once

// The pending list (records tab 3 "待发记录", `lvwSendLst`) and the timed list (records tab 2
// "定时记录", `lvwTSendLst`): loading them from the send records, and their commands.
//
// The lists show the store: each load reads the rows anew, and each cancel works on the rows
// as the store holds them at that moment, so a row that the send timer has sent meanwhile is
// never deleted (a pending row is cancelled only while it is still pending, a timed row only
// while it is kept locally and not expired) and the list is then loaded again.
//
// Widget-free: the list models, the progress window and the window state come in through Deps.

#include "client/schedule/ListLoad.h"
#include "platform/store/Recordset.h"

#include <QString>

namespace tavo {

class DataSets;
class IPrompter;
class ListModel;
struct ListItem;

class SendListsController {
public:
    struct Deps {
        IPrompter& prompter;
        DataSets& store;
        ListModel& pending;  // lvwSendLst
        ListModel& timed;    // lvwTSendLst
        ListLoadUi ui;
    };

    explicit SendListsController(Deps deps);

    void LoadPendingList();
    void LoadTimedList();
    void ReleasePendingList();
    void ReleaseTimedList();
    // Empties the pending list (the send timer has sent its rows); a load under way ends.
    void ClearPendingItems();

    void xpCancelSend_Click();  // pending: cancel the selected rows
    void xpCls_Click();         // pending: clear the list
    void xpTCSend_Click();      // timed: cancel the selected rows shown "本地执行"
    void xpTCls_Click();        // timed: clear the list but the rows the service accepted
    // Moves the selected pending item to the top of the list (the store is not changed).
    void SendFirst();

    // The text a timed row shows for its State and Num.
    static QString TimedStateText(qint64 state, const QVariant& num);
    // The row ID an item key ("<number>K<ID>") names.
    static qint64 IdOfKey(const QString& key);

    // The page recordsets of the last loads (null before a load and after a release).
    const RecordsetPtr& pendingRows() const { return m_pendingRs; }
    const RecordsetPtr& timedRows() const { return m_timedRs; }

private:
    void load(ListModel& list, RecordsetPtr rs, bool timed);
    void cancel(ListModel& list, const QList<int>& rows, const QString& states, bool timed);

    Deps m_deps;
    RecordsetPtr m_pendingRs;
    // Counts the pending list's loads, releases and clearings: a load that sees it move
    // while it turns the event loop was overtaken and ends.
    quint64 m_pendingLoad = 0;
    RecordsetPtr m_timedRs;
};

}  // namespace tavo
