/*
 * Loads the pending and timed send lists from the "SendSm" store and runs their commands. Pending
 * rows are turned into items while loading, through LoadListItems; timed rows are handed to a
 * TimedItemSource that makes each item when it is read. Every item key is "<RevCode>K<ID>", and
 * IdOfKey turns it back into the ID so that cancel can find the row in a fresh read. m_pendingLoad
 * goes up on each pending load, release and clear, so a pending load still running sees it change
 * and stops. The recordsets of the last loads are kept for the clear commands to save.
 */
#include "client/schedule/SendListsController.h"

#include "client/widgets/ListModels.h"
#include "platform/core/Prompter.h"
#include "platform/store/DataSets.h"

#include <QSet>

namespace tavo {

namespace {

const QString kNoneSelected = QStringLiteral("请先选择要取消发送的短信");
const QString kClearPending = QStringLiteral("您确定要清空当前所有的待发短信吗？");
const QString kNoRecords = QStringLiteral("当前没有记录");
const QString kClearTimed = QStringLiteral("您确定要清空定时列表吗？（已有的定时短信还是会按时发送。）");
const QString kNoFirst = QStringLiteral("请先选择要优先发送的短信");
const QString kPendingText = QStringLiteral("待发");
const QString kLocal = QStringLiteral("本地执行");
const QString kExpiredText = QStringLiteral("已过期");
const QString kAccepted = QStringLiteral("定时短信提交成功");
const QString kRefused = QStringLiteral("定时短信提交失败");

constexpr int kPendingIcon = 4;
constexpr int kTimedIcon = 5;
constexpr qint64 kExpiredMark = 9000;

// "yy-MM-dd HH:mm" of a timed row's due time, by plain arithmetic on the stored parts: no
// date-time object and no time-zone look-up per row.
QString ShortDueText(QDate date, QTime time) {
    // Exactly 14 characters; for example, 2024-03-07 09:05 gives "24-03-07 09:05".
    char16_t buf[14];
    const auto two = [&buf](int at, int v) {
        // v / 10 % 10 keeps only the tens digit, so each field always takes two characters.
        buf[at] = char16_t(u'0' + v / 10 % 10);
        buf[at + 1] = char16_t(u'0' + v % 10);
    };
    int year = date.year() % 100;
    // In C++ the % operator keeps the sign, so -5 % 100 is -5; flipping it keeps the digits in the
    // '0'–'9' range.
    if (year < 0) year = -year;
    two(0, year);
    buf[2] = u'-';
    two(3, date.month());
    buf[5] = u'-';
    two(6, date.day());
    buf[8] = u' ';
    two(9, time.hour());
    buf[11] = u':';
    two(12, time.minute());
    // QChar and char16_t are both 16-bit, so the buffer can be read as 14 QChars.
    return QString(reinterpret_cast<const QChar*>(buf), 14);
}

// The timed list's items made from the rows when read: a list of a million timed rows holds
// the recordset, not a million items with their strings.
class TimedItemSource final : public ListItemSource {
public:
    // Field indexes are looked up once. The row count is taken here, so the source reports the
    // rows the recordset had when it was built.
    explicit TimedItemSource(RecordsetPtr rows)
        : m_rows(std::move(rows)),
          m_id(m_rows->fieldIndex(u"ID")),
          m_number(m_rows->fieldIndex(u"RevCode")),
          m_smId(m_rows->fieldIndex(u"SmID")),
          m_user(m_rows->fieldIndex(u"UserNames")),
          m_content(m_rows->fieldIndex(u"Content")),
          m_date(m_rows->fieldIndex(u"SendDate")),
          m_state(m_rows->fieldIndex(u"State")),
          m_num(m_rows->fieldIndex(u"Num")),
          m_count(int(m_rows->recordCount())) {}
    int count() const override { return m_count; }
    // Logical columns are 0 state text, 1 due time, 2 number, 3 user names and 4 content; any
    // other column is empty.
    QString text(int row, int logical) const override {
        switch (logical) {
            case 0:
                return SendListsController::TimedStateText(m_rows->valueAt(row, m_state).toLongLong(),
                                                           m_rows->valueAt(row, m_num));
            case 1: {
                QDate date;
                QTime time;
                // When the date parts cannot be read, the column is empty.
                return m_rows->dateTimePartsAt(row, m_date, &date, &time) ? ShortDueText(date, time) : QString();
            }
            case 2:
                return m_rows->textAt(row, m_number);
            case 3:
                return m_rows->textAt(row, m_user);
            case 4:
                return m_rows->textAt(row, m_content);
            default:
                return {};
        }
    }
    QString key(int row) const override {
        // Uses the same key format as the pending items, so IdOfKey works on both lists.
        return m_rows->textAt(row, m_number) + QLatin1Char('K') + m_rows->textAt(row, m_id);
    }
    QString tag(int row) const override { return m_rows->textAt(row, m_smId); }
    int icon(int) const override { return kTimedIcon; }
    // Builds the whole item: the state text goes in the main text, and columns 1–4 become the
    // sub-items in order.
    ListItem item(int row) const override {
        ListItem item;
        item.key = key(row);
        item.tag = tag(row);
        item.text = text(row, 0);
        item.icon = kTimedIcon;
        item.subItems = {{{}, text(row, 1)}, {{}, text(row, 2)}, {{}, text(row, 3)}, {{}, text(row, 4)}};
        return item;
    }

private:
    RecordsetPtr m_rows;
    int m_id, m_number, m_smId, m_user, m_content, m_date, m_state, m_num;
    int m_count;
};

}  // namespace

SendListsController::SendListsController(Deps deps) : m_deps(std::move(deps)) {}

// A null Num never counts as expired. State 3 with Num equal to kExpiredMark gives kExpiredText,
// and any other Num gives kLocal. Any state other than 3, 4 or 5 gives an empty text.
QString SendListsController::TimedStateText(qint64 state, const QVariant& num) {
    switch (state) {
        case 3:
            return !num.isNull() && num.toLongLong() == kExpiredMark ? kExpiredText : kLocal;
        case 4:
            return kAccepted;
        case 5:
            return kRefused;
        default:
            return {};
    }
}

qint64 SendListsController::IdOfKey(const QString& key) {
    // Splits at the first 'K'. For example, "13800000001K42" gives 42. A key with no 'K', or with
    // no number after it, gives 0.
    const qsizetype k = key.indexOf(QLatin1Char('K'));
    return k < 0 ? 0 : key.mid(k + 1).toLongLong();
}

void SendListsController::LoadPendingList() {
    // The counter goes up before the read, so a load already running is overtaken.
    ++m_pendingLoad;
    m_pendingRs = m_deps.store.GetRs(QStringLiteral("SendSm"), QStringLiteral("0"));
    load(m_deps.pending, m_pendingRs, false);
}

void SendListsController::LoadTimedList() {
    // Reads states 3, 4 and 5, ordered by SendDate. When the read fails, no sort is set, and load
    // reports the store's error.
    m_timedRs = m_deps.store.GetRs(QStringLiteral("SendSm"), QStringLiteral("3,4,5"));
    if (m_timedRs) m_timedRs->setSort(QStringLiteral("SendDate"));
    load(m_deps.timed, m_timedRs, true);
}

void SendListsController::ReleasePendingList() {
    ++m_pendingLoad;
    m_pendingRs.reset();
}

void SendListsController::ClearPendingItems() {
    ++m_pendingLoad;
    m_deps.pending.clearItems();
}

void SendListsController::ReleaseTimedList() {
    m_timedRs.reset();
}

void SendListsController::load(ListModel& list, RecordsetPtr rs, bool timed) {
    // A failed read passes a count of -1 and the store's last error, in place of rows.
    if (!rs) {
        LoadListItems(list, -1, {}, m_deps.ui, m_deps.prompter, m_deps.store.lastError());
        return;
    }
    if (timed) {
        // The rows stay in the recordset; the list makes an item's texts when it shows them.
        ShowListSource(m_deps.timed, std::make_shared<TimedItemSource>(rs), m_deps.ui);
        return;
    }
    // The load turns the event loop: the rows stay held here whatever happens there, and a
    // newer load of the list, its release or its clearing meanwhile ends this one.
    Recordset& r = *rs;
    // The ticket is compared with m_pendingLoad by the stop check passed to LoadListItems below.
    const quint64 ticket = m_pendingLoad;
    const int fId = r.fieldIndex(u"ID"), fRev = r.fieldIndex(u"RevCode"), fSmId = r.fieldIndex(u"SmID"),
              fUser = r.fieldIndex(u"UserNames"), fCt = r.fieldIndex(u"Content"), fDate = r.fieldIndex(u"SendDate"),
              fState = r.fieldIndex(u"State"), fNum = r.fieldIndex(u"Num");
    // Captures r and the field indexes by reference. These stay valid only while LoadListItems
    // runs inside this call.
    const auto makeItem = [&](qsizetype pos) {
        ListItem item;
        const QString number = r.textAt(pos, fRev);
        item.key = number + QLatin1Char('K') + r.textAt(pos, fId);
        item.tag = r.textAt(pos, fSmId);
        if (timed) {
            item.text = TimedStateText(r.valueAt(pos, fState).toLongLong(), r.valueAt(pos, fNum));
            item.icon = kTimedIcon;
            QDate dueDate;
            QTime dueTime;
            const bool due = r.dateTimePartsAt(pos, fDate, &dueDate, &dueTime);
            item.subItems = {{{}, due ? ShortDueText(dueDate, dueTime) : QString()},
                             {{}, number},
                             {{}, r.textAt(pos, fUser)},
                             {{}, r.textAt(pos, fCt)}};
        } else {
            item.text = kPendingText;
            item.icon = kPendingIcon;
            item.subItems = {{{}, number}, {{}, r.textAt(pos, fUser)}, {{}, r.textAt(pos, fCt)}};
        }
        return item;
    };
    LoadListItems(list, r.recordCount(), makeItem, m_deps.ui, m_deps.prompter, QString(),
                  [this, ticket] { return ticket != m_pendingLoad; });
}

// Deletes the rows of the selected items that the store still holds in `states` (and, for
// timed rows, not expired), saves once, and shows the store again.
void SendListsController::cancel(ListModel& list, const QList<int>& rows, const QString& states, bool timed) {
    // Selected rows with the same ID collapse into one entry.
    QSet<qint64> ids;
    for (int row : rows) ids.insert(IdOfKey(list.item(row).key));
    // The fresh read is filtered by states, so a row that has left those states since the list was
    // shown is not a candidate.
    if (RecordsetPtr now = m_deps.store.GetRs(QStringLiteral("SendSm"), states)) {
        const int fId = now->fieldIndex(u"ID"), fNum = now->fieldIndex(u"Num");
        bool changed = false;
        for (RowId r : now->liveRows()) {
            if (!ids.contains(now->valueOf(r, fId).toLongLong())) continue;
            if (timed) {
                const QVariant num = now->valueOf(r, fNum);
                // An expired timed row is left in the store even when it is selected.
                if (!num.isNull() && num.toLongLong() == kExpiredMark) continue;
            }
            if (now->moveTo(r)) {
                now->markDeleted();
                changed = true;
            }
        }
        // The store is saved only if a row was marked deleted; the list is reloaded either way.
        if (changed) m_deps.store.DatSave(QStringLiteral("SendSm"), now);
    }
    if (timed)
        LoadTimedList();
    else
        LoadPendingList();
}

void SendListsController::xpCancelSend_Click() {
    const QList<int> selected = m_deps.pending.selectedRows();
    if (selected.isEmpty()) {
        m_deps.prompter.warn(kNoneSelected);
        return;
    }
    // State "0" limits the cancel to rows that are still pending.
    cancel(m_deps.pending, selected, QStringLiteral("0"), false);
}

void SendListsController::xpCls_Click() {
    if (!m_deps.prompter.confirmRemoval(kClearPending)) return;
    // Any pending load still running ends before the save.
    ++m_pendingLoad;
    const ListBusy busy(m_deps.ui);
    // The clear removes the rows that are pending in the store now, whatever the list shows.
    RecordsetPtr rs = m_pendingRs ? m_pendingRs : m_deps.store.GetRs(QStringLiteral("SendSm"), QStringLiteral("0"));
    // The save is passed "Df" along with the set.
    if (rs) m_deps.store.DatSave(QStringLiteral("SendSm"), rs, QStringLiteral("Df"));
    // The set that was used is kept, whether it came from the last load or from a fresh read.
    m_pendingRs = rs;
    m_deps.pending.clearItems();
}

void SendListsController::xpTCSend_Click() {
    ListModel& list = m_deps.timed;
    QList<int> cancellable;
    QStringList refused;
    // Only rows showing kLocal can be cancelled. Each other text is collected once, so if two
    // selected rows show kAccepted and one shows kRefused, the warning names two texts.
    for (int row : list.selectedRows()) {
        const QString text = list.item(row).text;
        if (text == kLocal)
            cancellable << row;
        else if (!refused.contains(text))
            refused << text;
    }
    if (!refused.isEmpty()) {
        QString names;
        for (int i = 0; i < refused.size(); ++i)
            names += (i == 0 ? QString() : QStringLiteral("，")) + QStringLiteral("【") + refused.at(i) +
                     QStringLiteral("】");
        m_deps.prompter.warn(QStringLiteral("状态为：") + names + QStringLiteral("的记录不能被取消发送"));
    }
    if (cancellable.isEmpty()) {
        // kNoneSelected is shown only when nothing at all was selected; otherwise the refusal
        // warning has already been shown.
        if (refused.isEmpty()) m_deps.prompter.warn(kNoneSelected);
        return;
    }
    // cancel reads the store again for state 3 and skips expired rows, so a row that changed since
    // it was shown is left alone.
    cancel(list, cancellable, QStringLiteral("3"), true);
}

void SendListsController::xpTCls_Click() {
    ListModel& list = m_deps.timed;
    // An empty list gets a warning and no confirmation question.
    if (list.count() == 0) {
        m_deps.prompter.warn(kNoRecords);
        return;
    }
    if (!m_deps.prompter.confirmRemoval(kClearTimed)) return;
    const ListBusy busy(m_deps.ui);
    // The list's items are taken off before the save drops the rows from the set they are
    // made from.
    QList<int> gone;
    for (int row = 0; row < list.count(); ++row)
        if (list.item(row).text != kAccepted) gone << row;
    list.removeItemsAt(gone);
    RecordsetPtr rs = m_timedRs ? m_timedRs : m_deps.store.GetRs(QStringLiteral("SendSm"), QStringLiteral("3,4,5"));
    // The save is passed "Ds" along with the set.
    if (rs) m_deps.store.DatSave(QStringLiteral("SendSm"), rs, QStringLiteral("Ds"));
    m_timedRs = rs;
}

void SendListsController::SendFirst() {
    ListModel& list = m_deps.pending;
    const QList<int> selected = list.selectedRows();
    if (selected.isEmpty()) {
        m_deps.prompter.warn(kNoFirst);
        return;
    }
    // Only the first selected row moves.
    const int row = selected.first();
    QVector<ListItem> items;
    items.reserve(list.count());
    ListItem top = list.item(row);
    top.tag.clear();  // the moved item keeps its texts and icon, not its tag
    items.push_back(top);
    for (int i = 0; i < list.count(); ++i)
        if (i != row) items.push_back(list.item(i));
    // The list is rebuilt with the chosen item first: with A, B, C and C selected, the order
    // becomes C, A, B, and C is selected at index 0.
    list.clearItems();
    list.appendItems(std::move(items));
    list.setSelected(0, true);
}

}  // namespace tavo
