/*
 * Holds the TaskPlan rows of the reminder page in m_rs, fills the list model from them and applies
 * add, edit, delete and clear to both the rows and the list items before saving through the store.
 * m_load works as a ticket. Each load takes a new value, and a release or a clear moves it, so a
 * load that is turning the event loop ends once its value is stale. Items are keyed "<ID>K" and
 * carry the state as text, then the time and the content as sub-items. A failed save logs the
 * procedure name and reloads the list from the store.
 */
#include "client/schedule/PlanListController.h"

#include "client/schedule/TimeText.h"

#include "client/widgets/ListModels.h"
#include "platform/core/Prompter.h"
#include "platform/store/DataSets.h"

namespace tavo {

namespace {

const QString kSelectToEdit = QStringLiteral("请选择要修改的任务");
const QString kSelectToEditAtPointer = QStringLiteral("请先选择要修改的任务");
const QString kRemindedNoEdit = QStringLiteral("已提醒的任务不能修改，只能删除");
const QString kLateNoEdit = QStringLiteral("过期后提醒的任务不能修改，只能删除");
const QString kDeleteQuestion = QStringLiteral("您确定要删除当前所选择的记录吗？");
const QString kSelectToDelete = QStringLiteral("请先选择要删除的任务");
const QString kClearQuestion = QStringLiteral("您确定要清除所有的任务吗");
const QString kDataSet = QStringLiteral("TaskPlan");

}  // namespace

PlanListController::PlanListController(Deps deps) : m_deps(std::move(deps)) {}

ListItem PlanListController::ItemOf(qint64 id, const QString& state, const QDateTime& when, const QString& content) {
    ListItem item;
    // For example, ID 42 gives the key "42K", which IdOfKey reads back as 42.
    item.key = QString::number(id) + QLatin1Char('K');
    item.tag = QString::number(id);
    item.text = state;
    // Sub-item 0 is the time to the minute with a two-digit year; an invalid time shows as empty
    // text.
    item.subItems = {{{}, when.isValid() ? when.toString(QStringLiteral("yy-MM-dd HH:mm")) : QString()}, {{}, content}};
    return item;
}

qint64 PlanListController::IdOfKey(const QString& key) {
    // A key whose part before the first 'K' is not a number gives 0.
    return key.section(QLatin1Char('K'), 0, 0).toLongLong();
}

void PlanListController::LoadReminderList() {
    const quint64 ticket = ++m_load;
    // The load turns the event loop: the rows stay held here whatever happens there (the page
    // left lets the list's rows go), and a newer load or a release meanwhile ends this one.
    const RecordsetPtr rs = m_deps.store.GetRs(kDataSet);
    // Kept even when null, so that pageRows tries the store again later.
    m_rs = rs;
    if (!rs) {
        LoadListItems(m_deps.list, -1, {}, m_deps.ui, m_deps.prompter, m_deps.store.lastError());
        return;
    }
    Recordset& r = *rs;
    // Latest first.
    r.setSort(QStringLiteral("PlanDate DESC"));
    const int fId = r.fieldIndex(u"ID"), fState = r.fieldIndex(u"State"), fDate = r.fieldIndex(u"PlanDate"),
              fContent = r.fieldIndex(u"Content");
    LoadListItems(
        m_deps.list, r.recordCount(),
        [&](qsizetype pos) {
            return ItemOf(r.valueAt(pos, fId).toLongLong(), r.textAt(pos, fState), r.valueAt(pos, fDate).toDateTime(),
                          r.textAt(pos, fContent));
        },
        m_deps.ui, m_deps.prompter, QString(), [this, ticket] { return ticket != m_load; });
}

void PlanListController::ReleaseReminderList() {
    // Moving the ticket ends any load under way at its next turn.
    ++m_load;
    m_rs.reset();
}

RecordsetPtr PlanListController::pageRows() {
    // Fetched again after a release or a failed fetch.
    if (!m_rs) m_rs = m_deps.store.GetRs(kDataSet);
    return m_rs;
}

bool PlanListController::save(const QString& procedure) {
    // Having no rows counts as a failed save, so it too is logged and followed by a reload.
    if (m_rs && m_deps.store.DatSave(kDataSet, m_rs)) return true;
    if (m_deps.logError)
        m_deps.logError(procedure,
                        m_deps.store.lastError().isEmpty() ? QStringLiteral("保存失败") : m_deps.store.lastError());
    LoadReminderList();
    return false;
}

void PlanListController::xbAddPlan_Click() {
    if (!m_deps.addPlan) return;
    const std::optional<PlanEntry> entry = m_deps.addPlan();
    if (!entry) return;
    RecordsetPtr rs = pageRows();
    if (!rs) return;
    rs->addNew();
    rs->setValue(u"PlanDate", ToMinute(entry->when));
    rs->setValue(u"Content", entry->content);
    // A failed save has already reloaded the list, so no item is added by hand.
    if (!save(QStringLiteral("xbAddPlan_Click"))) return;
    // The save stands on the new row, with its ID and the state the store gave it.
    ListModel& list = m_deps.list;
    // Built from the saved row, so the item carries the ID and State the store gave it. It goes
    // last in the list, alone in the selection, and is scrolled to.
    list.addItem(ItemOf(rs->integer(u"ID"), rs->text(u"State"), rs->dateTime(u"PlanDate"), rs->text(u"Content")));
    const int row = list.count() - 1;
    list.clearSelection();
    list.setSelected(row, true);
    if (m_deps.showRow) m_deps.showRow(row);
}

void PlanListController::xbEditPlan_Click(int currentRow) {
    if (currentRow < 0 || currentRow >= m_deps.list.count()) {
        m_deps.prompter.warn(kSelectToEdit);
        return;
    }
    edit(currentRow);
}

void PlanListController::lvwPlan_DblClick(int rowAtPress) {
    if (rowAtPress < 0 || rowAtPress >= m_deps.list.count()) {
        m_deps.prompter.warn(kSelectToEditAtPointer);
        return;
    }
    edit(rowAtPress);
}

void PlanListController::edit(int row) {
    ListModel& list = m_deps.list;
    const ListItem item = list.item(row);
    // The decision rests on the item's text, which the reminder timer sets.
    if (item.text == kReminded) {
        m_deps.prompter.warn(kRemindedNoEdit);
        return;
    }
    if (item.text == kRemindedLate) {
        m_deps.prompter.warn(kLateNoEdit);
        return;
    }
    RecordsetPtr rs = pageRows();
    const qint64 id = IdOfKey(item.key);
    const bool found = rs && rs->findFirst(Predicate::equal(QStringLiteral("ID"), id));
    PlanEntry current{item.subItems.value(1).text, found ? rs->dateTime(u"PlanDate") : QDateTime()};
    // When the store row is not found, the time is parsed back from the item's text. The two-digit
    // year gets a century prefix so that it fits the four-digit pattern.
    if (!current.when.isValid())
        current.when = QDateTime::fromString(QStringLiteral("20") + item.subItems.value(0).text,
                                             QStringLiteral("yyyy-MM-dd HH:mm"));
    if (!m_deps.editPlan) return;
    const std::optional<PlanEntry> entry = m_deps.editPlan(current);
    if (!entry) return;
    // The row is sought again after the dialog, so the values land on the task's row wherever the
    // recordset's position was left. A task not found still has its item changed, and the save
    // still runs.
    if (found && rs->findFirst(Predicate::equal(QStringLiteral("ID"), id))) {
        rs->setValue(u"PlanDate", ToMinute(entry->when));
        rs->setValue(u"Content", entry->content);
    }
    list.setSubItemText(row, 0, ToMinute(entry->when).toString(QStringLiteral("yy-MM-dd HH:mm")));
    list.setSubItemText(row, 1, entry->content);
    save(QStringLiteral("xbEditPlan_Click"));
}

void PlanListController::xbDelPlan_Click() {
    // Confirmation is asked before the selection is checked, so an empty selection warns only
    // after the question.
    if (!m_deps.prompter.confirmRemoval(kDeleteQuestion)) return;
    const ListLoadUi& ui = m_deps.ui;
    if (ui.pushBusyCursor) ui.pushBusyCursor();
    ListModel& list = m_deps.list;
    const QList<int> selected = list.selectedRows();
    if (selected.isEmpty()) {
        m_deps.prompter.warn(kSelectToDelete);
        // The busy cursor is given back on this early return as well.
        if (ui.popBusyCursor) ui.popBusyCursor();
        return;
    }
    RecordsetPtr rs = pageRows();
    for (int row : selected)
        if (rs && rs->findFirst(Predicate::equal(QStringLiteral("ID"), IdOfKey(list.item(row).key)))) rs->markDeleted();
    list.removeItemsAt(selected);
    save(QStringLiteral("xbDelPlan_Click"));
    if (ui.popBusyCursor) ui.popBusyCursor();
}

void PlanListController::xbClsPlan_Click() {
    if (!m_deps.prompter.confirmRemoval(kClearQuestion)) return;
    // A load under way would bring the cleared tasks back into the list.
    ++m_load;
    const ListBusy busy(m_deps.ui);
    if (RecordsetPtr rs = pageRows()) {
        // Without this, only the rows of the current filter would be deleted.
        rs->clearFilter();
        // The loop returns to the first row after each mark and stops only at eof, so it ends once
        // the marked rows no longer show.
        for (rs->moveFirst(); !rs->eof(); rs->moveFirst()) rs->markDeleted();
    }
    m_deps.list.clearItems();
    save(QStringLiteral("xbClsPlan_Click"));
}

void PlanListController::DeselectAtPress(int rowAtPress) {
    // A press on empty space clears the selection; a press on an item leaves it.
    if (rowAtPress < 0 || rowAtPress >= m_deps.list.count()) m_deps.list.clearSelection();
}

}  // namespace tavo
