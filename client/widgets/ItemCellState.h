#pragma once

#include <QAbstractItemView>
#include <QAccessible>
#include <QItemSelectionModel>
#include <QModelIndex>
#include <QRect>

namespace tavo {

// What the accessible cells of the program's item views (trees and lists, the recipient list,
// the headed tables) tell a reader alike, each read from the model and the view when asked.

// Whether the user ticks the item: it can be ticked and has a tick state.
inline bool IsTickable(const QModelIndex& at) {
    return at.isValid() && (at.flags() & Qt::ItemIsUserCheckable) && at.data(Qt::CheckStateRole).isValid();
}

// An item the user ticks is read as a tick box with its state. Qt's own readings of lists,
// trees and tables read it as a plain cell, and the Linux bridge does not pass on that it can
// be ticked.
inline void AddTickState(QAccessible::State& st, const QModelIndex& at) {
    if (!IsTickable(at)) return;
    const auto mark = Qt::CheckState(at.data(Qt::CheckStateRole).toInt());
    st.checkable = true;
    st.checked = mark == Qt::Checked;
    st.checkStateMixed = mark == Qt::PartiallyChecked;
}

// The action of an item: one the user ticks is ticked or unticked, any other is picked or let
// go, as a click does.
inline void ToggleItem(QAbstractItemView& view, const QModelIndex& at) {
    if (!at.isValid() || !(at.flags() & Qt::ItemIsEnabled)) return;
    if (IsTickable(at)) {
        const bool ticked = at.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        view.model()->setData(at, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        return;
    }
    QItemSelectionModel* picked = view.selectionModel();
    const QAbstractItemView::SelectionMode mode = view.selectionMode();
    if (!picked || mode == QAbstractItemView::NoSelection) return;
    const auto rows = view.selectionBehavior() == QAbstractItemView::SelectRows ? QItemSelectionModel::Rows
                                                                                : QItemSelectionModel::NoUpdate;
    if (!picked->isSelected(at)) {
        if (mode == QAbstractItemView::SingleSelection) picked->clearSelection();
        picked->select(at, QItemSelectionModel::Select | rows);
    } else if (mode == QAbstractItemView::MultiSelection || mode == QAbstractItemView::ExtendedSelection) {
        picked->select(at, QItemSelectionModel::Deselect | rows);
    }
}

// An item's words: its spoken text where the model gives one, else what it shows.
inline QString ItemSpokenText(const QModelIndex& at, QAccessible::Text t) {
    if (!at.isValid()) return {};
    if (t == QAccessible::Name) {
        const QString spoken = at.data(Qt::AccessibleTextRole).toString();
        return spoken.isEmpty() ? at.data(Qt::DisplayRole).toString() : spoken;
    }
    if (t == QAccessible::Description) return at.data(Qt::AccessibleDescriptionRole).toString();
    return {};
}

// A place in the view's viewport on the screen; nothing for a place not laid out.
inline QRect ItemOnScreen(const QAbstractItemView& view, const QRect& inViewport) {
    return inViewport.isNull() ? QRect() : inViewport.translated(view.viewport()->mapToGlobal(QPoint(0, 0)));
}

// Whether the item is picked and current, and how the view lets it be picked.
inline void AddItemSelectionState(QAccessible::State& st, const QAbstractItemView& view, const QModelIndex& at) {
    if (const QItemSelectionModel* picked = view.selectionModel()) {
        if (picked->isSelected(at)) st.selected = true;
        if (picked->currentIndex() == at) st.focused = true;
    }
    if (at.flags() & Qt::ItemIsSelectable) {
        st.selectable = true;
        st.focusable = true;
        if (view.selectionMode() == QAbstractItemView::MultiSelection) st.multiSelectable = true;
        if (view.selectionMode() == QAbstractItemView::ExtendedSelection) st.extSelectable = true;
    }
}

}  // namespace tavo
