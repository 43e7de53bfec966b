#pragma once

// What assistive technology sees of a UniformGridView: a list whose children are its rows, each
// named by the text it shows. The view keeps nothing per item, and neither does this: an item's
// interface is made when a reader asks for that row and kept (Qt's registry hands out its id)
// only until the list next changes, so a reader that asks how many items a list of ten million
// has makes none.
//
// As a list view's, the list is a table of one column: a reader asks for a row, the selection or
// a row picked through it, and the bridge tells it that the list manages its items (on Linux the
// table interface is what sets "manages descendants"), so it does not walk them all. Each item
// is a cell of that table and is toggled in or out of the selection by its action.

#include "client/widgets/ItemTableAccessible.h"

#include <QHash>

#include <functional>

namespace tavo {

class UniformGridView;

class UniformGridAccessible : public ItemTableAccessible {
public:
    explicit UniformGridAccessible(UniformGridView* view);
    ~UniformGridAccessible() override;
    UniformGridAccessible(const UniformGridAccessible&) = delete;
    UniformGridAccessible& operator=(const UniformGridAccessible&) = delete;

    // Lets Qt make this interface for every UniformGridView; once per process is enough.
    static void install();

    QAccessible::Role role() const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;

    // The list as a table of one column, a row an item.
    QModelIndex indexAt(int row, int column) const override;
    int rowOf(const QModelIndex& index) const override;
    int columnOf(const QModelIndex& index) const override { return rowOf(index) >= 0 ? 0 : -1; }
    QAccessibleInterface* cellFor(const QModelIndex& index) const override;
    // The list's one column is headed by the model's words for it, or else by the list's name.
    QString heading(int column) const override;
    int columnCount() const override;
    int rowCount() const override;
    // The selection is read a run of rows at a time, never an index for each row picked.
    int selectedCellCount() const override;
    QList<QAccessibleInterface*> selectedCells() const override;
    int selectedRowCount() const override { return selectedCellCount(); }
    QList<int> selectedRows() const override;

private:
    UniformGridView* view() const;
    // Lets go of the items made before the list last changed.
    void forgetItems() const;
    // Calls `take` with each selected row, in order, once, as long as it returns true; a row
    // counts as selected as it does for the selection model (picked, selectable and enabled).
    // Nothing is kept per row.
    void forEachSelectedRow(const std::function<bool(int)>& take) const;

    mutable QHash<int, QAccessible::Id> m_items;  // by row, only those asked for
    mutable quint64 m_madeAt = 0;                 // the view's change count they were made at
};

}  // namespace tavo
