#pragma once

// Filling one of the main window's record lists from a recordset: the window disabled and the
// busy cursor shown while it loads, the progress window above 300 rows (raised from 10 towards
// 100, yielding once for every tenth it reaches), and the load error box.

#include <QString>

#include <functional>
#include <memory>

class QObject;

namespace tavo {

class IPrompter;
class ListModel;
class ListItemSource;
struct ListItem;

// The window's parts a list load touches; every member may be empty.
struct ListLoadUi {
    std::function<void()> pushBusyCursor;
    std::function<void()> popBusyCursor;
    std::function<void(bool)> setWindowEnabled;
    // The progress window: shown with a label, maximum 100 and value 10; raised; unloaded.
    std::function<void(const QString&)> showProgress;
    std::function<void(int)> setProgress;
    std::function<void()> unloadProgress;
    // Called at each turn instead of turning the event loop (tests act there); unset: the
    // load's work scope turns it.
    std::function<void()> yield;
    // The window the load keeps from input while it turns the loop.
    QObject* window = nullptr;
};

// The busy cursor and the greyed window for one step of a list, given back however the step
// ends (an exception included), so the window is never left off.
class ListBusy {
public:
    explicit ListBusy(const ListLoadUi& ui);
    ~ListBusy();
    ListBusy(const ListBusy&) = delete;
    ListBusy& operator=(const ListBusy&) = delete;

private:
    const ListLoadUi& m_ui;
};

inline constexpr int kListProgressAbove = 300;

// Replaces the items of `list` with makeItem(0) ... makeItem(n - 1), added in one batch.
// n < 0 means the rows could not be read: the list is emptied and the error box names
// `error`. An exception of makeItem is shown the same way.
// `stopped` is asked after each turn of the event loop: once it says yes (a newer load of
// the list, or the list let go, came in that turn) the load ends there and leaves the list
// as that work left it. Returns whether the load ran to its end.
bool LoadListItems(ListModel& list, qsizetype n, const std::function<ListItem(qsizetype)>& makeItem,
                   const ListLoadUi& ui, IPrompter& prompter, const QString& error = QString(),
                   const std::function<bool()>& stopped = {});

// Shows the rows of a source in `list` (items made when read), with the busy cursor and the
// window disabled while it is put in: there is no per-row work, so no progress window.
void ShowListSource(ListModel& list, std::shared_ptr<const ListItemSource> source, const ListLoadUi& ui);

}  // namespace tavo
