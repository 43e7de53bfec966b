#pragma once

// The reminder page (page 8 "任务提醒" of the main window, and the same list in `frmSmsTx`):
// the list `lvwPlan` of reminder tasks, latest first, and its commands: add, edit (button or
// double-click), delete the selected tasks, clear all.
//
// Tasks are written with their time to the minute ("yyyy-MM-dd HH:mm:00"); an edit starts from
// the time the store holds. The reminder timer changes the texts of the items, and the commands
// decide on those texts. A save that fails reloads the list from the store and writes an error
// log line, so the page never shows what was not stored.
//
// Widget-free: the task dialog, the list model and the window's parts come in through Deps.

#include "client/schedule/ListLoad.h"
#include "platform/store/Recordset.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace tavo {

class DataSets;
class IPrompter;
class ListModel;

// What the task dialog gives back on OK.
struct PlanEntry {
    QString content;  // as typed
    QDateTime when;   // to the minute
};

class PlanListController {
public:
    struct Deps {
        IPrompter& prompter;
        DataSets& store;
        ListModel& list;  // lvwPlan
        ListLoadUi ui;
        // frmPlan.AddPlan and frmPlan.EditPlan: the entry on OK, none on Cancel.
        std::function<std::optional<PlanEntry>()> addPlan;
        std::function<std::optional<PlanEntry>(const PlanEntry& current)> editPlan;
        // Scrolls the list to a row and makes it the current one.
        std::function<void(int row)> showRow;
        // Writes an error-log line (procedure name, description).
        std::function<void(const QString& procedure, const QString& description)> logError;
    };

    static inline const QString kWaiting = QStringLiteral("等待提醒");
    static inline const QString kReminded = QStringLiteral("已提醒");
    static inline const QString kRemindedLate = QStringLiteral("过期后提醒");

    explicit PlanListController(Deps deps);

    void LoadReminderList();
    void ReleaseReminderList();

    void xbAddPlan_Click();
    // The edit button on the list's current row (-1: none).
    void xbEditPlan_Click(int currentRow);
    // A double-click: the row under the last mouse-button press (-1: none).
    void lvwPlan_DblClick(int rowAtPress);
    void xbDelPlan_Click();
    void xbClsPlan_Click();
    // Clears the selection when no item lies where the mouse button was last pressed.
    void DeselectAtPress(int rowAtPress);
    // Takes an object and does nothing (kept for the callers that name it).
    void IgnoreObject(const void* object) { (void)object; }

    // The list's item of a task row.
    static ListItem ItemOf(qint64 id, const QString& state, const QDateTime& when, const QString& content);
    // A task's ID from its item key ("<ID>K").
    static qint64 IdOfKey(const QString& key);

    const RecordsetPtr& rows() const { return m_rs; }

private:
    void edit(int row);
    RecordsetPtr pageRows();
    // Saves the page rows; on failure logs it and shows the store again.
    bool save(const QString& procedure);

    Deps m_deps;
    RecordsetPtr m_rs;
    // Counts the list's loads and releases: a load that sees it move while it turns the
    // event loop was overtaken and ends.
    quint64 m_load = 0;
};

}  // namespace tavo
