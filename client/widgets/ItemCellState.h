#pragma once

#include <QAbstractItemView>
#include <QAccessible>
#include <QItemSelectionModel>
#include <QModelIndex>
#include <QRect>

namespace tavo {

// What the accessible cells of the program's item views (trees and lists, the recipient list,
// the headed tables) tell a reader alike, each read from the model and the view when asked.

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
