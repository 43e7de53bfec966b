/*
 * The shared table reading works only through the subclass's mapping: indexAt turns a table place
 * into a model index, rowOf and columnOf turn an index back into a place or -1, and cellFor makes
 * the cell. Selection is read from the view's selection model, and only items with both a table
 * row and a table column count, so heading rows and hidden columns are left out. Changes go
 * through the same model and follow the view's selection mode, as the user's clicks would. The
 * context menu is looked up over the view each time it is asked for and never kept.
 */
#include "client/widgets/ItemTableAccessible.h"

#include "client/widgets/ContextMenuOver.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QMenu>

#include <algorithm>

namespace tavo {

ItemTableAccessible::ItemTableAccessible(QAbstractItemView* view, QAccessible::Role role)
    : QAccessibleWidget(view, role) {}

QAbstractItemView* ItemTableAccessible::view() const {
    // The constructor takes only a QAbstractItemView, so this cast holds.
    return static_cast<QAbstractItemView*>(widget());
}

void* ItemTableAccessible::interface_cast(QAccessible::InterfaceType type) {
    // Cast to the base pointer so that a caller casting back gets the right address under multiple
    // inheritance.
    if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessibleInterface* ItemTableAccessible::openMenu() const {
    QMenu* menu = OpenMenuOver(view());
    return menu ? QAccessible::queryAccessibleInterface(menu) : nullptr;
}

bool ItemTableAccessible::isOpenMenu(const QAccessibleInterface* child) const {
    QMenu* menu = OpenMenuOver(view());
    // Compared by the object behind the interface, so any interface for the open menu matches; a
    // null child gives false.
    return menu && child && child->object() == menu;
}

QAccessibleInterface* ItemTableAccessible::cellAt(int row, int column) const {
    return cellFor(indexAt(row, column));
}

QAccessibleInterface* ItemTableAccessible::childAt(int x, int y) const {
    const QAbstractItemView* v = view();
    // x and y are screen coordinates. A point over a header or over empty viewport gives an
    // invalid index and so no child.
    const QModelIndex at = v->indexAt(v->viewport()->mapFromGlobal(QPoint(x, y)));
    return at.isValid() ? cellFor(at) : nullptr;
}

QAccessibleInterface* ItemTableAccessible::focusChild() const {
    const QModelIndex current = view()->currentIndex();
    // A current item in a heading row or a hidden column is no cell of the table, so the table
    // then has no focus child.
    return rowOf(current) >= 0 && columnOf(current) >= 0 ? cellFor(current) : nullptr;
}

int ItemTableAccessible::selectedCellCount() const {
    const QItemSelectionModel* picked = view()->selectionModel();
    if (!picked) return 0;
    int n = 0;
    // The bool adds 1 or 0. With whole rows selected, a row shown in three columns counts 3 cells.
    for (const QModelIndex& at : picked->selectedIndexes()) n += rowOf(at) >= 0 && columnOf(at) >= 0;
    return n;
}

QList<QAccessibleInterface*> ItemTableAccessible::selectedCells() const {
    QList<QAccessibleInterface*> cells;
    if (const QItemSelectionModel* picked = view()->selectionModel())
        for (const QModelIndex& at : picked->selectedIndexes())
            if (rowOf(at) >= 0 && columnOf(at) >= 0) cells << cellFor(at);
    return cells;
}

QList<int> ItemTableAccessible::selectedRows() const {
    QList<int> rows;
    const QItemSelectionModel* picked = view()->selectionModel();
    // Rows are asked for at the model column under table column 0. selectedRows lists only rows
    // the selection model counts as wholly selected. An empty table reports none.
    const QModelIndex first = indexAt(0, 0);
    if (!picked || !first.isValid()) return rows;
    for (const QModelIndex& at : picked->selectedRows(first.column()))
        if (const int row = rowOf(at); row >= 0) rows << row;
    // The selection model lists rows in the order they were picked, so they are sorted here.
    std::sort(rows.begin(), rows.end());
    return rows;
}

QList<int> ItemTableAccessible::selectedColumns() const {
    QList<int> columns;
    for (int c = 0; c < columnCount(); ++c)
        if (isColumnSelected(c)) columns << c;
    return columns;
}

bool ItemTableAccessible::isRowSelected(int row) const {
    const QModelIndex at = indexAt(row, 0);
    const QItemSelectionModel* picked = view()->selectionModel();
    // Table row to model row through indexAt; a row outside the table gives an invalid index and
    // false.
    return at.isValid() && picked && picked->isRowSelected(at.row(), at.parent());
}

bool ItemTableAccessible::isColumnSelected(int column) const {
    const QModelIndex at = indexAt(0, column);
    const QItemSelectionModel* picked = view()->selectionModel();
    return at.isValid() && picked && picked->isColumnSelected(at.column(), at.parent());
}

bool ItemTableAccessible::selectRow(int row) {
    const QModelIndex at = indexAt(row, 0);
    QItemSelectionModel* picked = view()->selectionModel();
    if (!at.isValid() || !picked) return false;
    switch (view()->selectionMode()) {
        case QAbstractItemView::NoSelection:
            return false;
        case QAbstractItemView::SingleSelection:
            // Clears the earlier pick so that only one row stays selected.
            view()->clearSelection();
            break;
        case QAbstractItemView::ContiguousSelection:
            // A row away from the run starts a new one.
            if (!isRowSelected(row - 1) && !isRowSelected(row + 1)) view()->clearSelection();
            break;
        default:
            break;
    }
    // The Rows flag widens the index to its whole model row.
    picked->select(at, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    return true;
}

bool ItemTableAccessible::unselectRow(int row) {
    const QModelIndex at = indexAt(row, 0);
    QItemSelectionModel* picked = view()->selectionModel();
    if (!at.isValid() || !picked) return false;
    // By default only this row goes.
    QItemSelection dropped(at, at);
    switch (view()->selectionMode()) {
        case QAbstractItemView::SingleSelection:
            // Once an item is picked the user cannot go back to none.
            if (selectedRowCount() == 1) return false;
            break;
        case QAbstractItemView::ContiguousSelection:
            if (selectedRowCount() == 1) return false;
            // Taken from inside the run, the rows below it go too, so the run stays one.
            if ((row == 0 || isRowSelected(row - 1)) && isRowSelected(row + 1))
                dropped = QItemSelection(at, indexAt(rowCount() - 1, 0));
            break;
        default:
            break;
    }
    picked->select(dropped, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    return true;
}

bool ItemTableAccessible::selectColumn(int column) {
    QItemSelectionModel* picked = view()->selectionModel();
    const int rows = rowCount();
    const QAbstractItemView::SelectionMode mode = view()->selectionMode();
    // A column is every row: only a view that may pick many can pick it.
    if (!picked || rows == 0 || column < 0 || column >= columnCount() || mode == QAbstractItemView::NoSelection ||
        (mode == QAbstractItemView::SingleSelection && rows > 1))
        return false;
    // Without the Rows flag only this column's items are picked, from the first table row to the
    // last. A single-selection view with one row may pick it, since that is one item.
    picked->select(QItemSelection(indexAt(0, column), indexAt(rows - 1, column)), QItemSelectionModel::Select);
    return true;
}

bool ItemTableAccessible::unselectColumn(int column) {
    QItemSelectionModel* picked = view()->selectionModel();
    const QAbstractItemView::SelectionMode mode = view()->selectionMode();
    if (!picked || column < 0 || column >= columnCount() ||
        (mode != QAbstractItemView::MultiSelection && mode != QAbstractItemView::ExtendedSelection))
        return false;
    // Clears the whole selection, other columns and rows included, not only this column.
    view()->clearSelection();
    return true;
}

}  // namespace tavo
