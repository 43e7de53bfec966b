#pragma once

// What the program's readings of its item views share (ItemViewAccessible for trees and lists,
// UniformGridAccessible for the recipient list, HeadedTableAccessible for table views): the view
// told to a reader as a table of rows and columns, through Qt's table interface. Each reading
// says where the table's rows and columns are in the model and makes its cells; the selection
// read and changed by rows and columns, the focus and the cell under a point are read from the
// view here, alike for all, as a user's clicks would pick them. A context menu open over the view
// is its last child while it is open.

#include <QAccessibleWidget>
#include <QModelIndex>

class QAbstractItemView;

namespace tavo {

class ItemTableAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    ItemTableAccessible(QAbstractItemView* view, QAccessible::Role role);

    QAbstractItemView* view() const;

    // The item at a row and column of the table, or an invalid index.
    virtual QModelIndex indexAt(int row, int column) const = 0;
    // The table's row of an item, or -1 when it is in none (a heading, a row not shown).
    virtual int rowOf(const QModelIndex& index) const = 0;
    // The table's column of an item, or -1 when it is in none (a column not read).
    virtual int columnOf(const QModelIndex& index) const = 0;
    // The interface of the item's cell, made when asked; null for an invalid index.
    virtual QAccessibleInterface* cellFor(const QModelIndex& index) const = 0;
    // The words that head a column; empty when it has none.
    virtual QString heading(int column) const = 0;

    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface*> selectedCells() const override;
    QString columnDescription(int column) const override { return heading(column); }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return int(selectedColumns().size()); }
    int selectedRowCount() const override { return int(selectedRows().size()); }
    QList<int> selectedColumns() const override;
    QList<int> selectedRows() const override;
    bool isColumnSelected(int column) const override;
    bool isRowSelected(int row) const override;
    bool selectRow(int row) override;
    bool selectColumn(int column) override;
    bool unselectRow(int row) override;
    bool unselectColumn(int column) override;
    // Nothing to follow here: each reading lets go of the cells it made when the model's rows
    // or columns change, and a cell reads its item when asked.
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

protected:
    // A context menu open over the view (PopupOver) is its child after its items, found there
    // as a menu bar's menu is under its item: the interface of the menu open, or null.
    QAccessibleInterface* openMenu() const;
    // Whether a child is the menu open over the view.
    bool isOpenMenu(const QAccessibleInterface* child) const;
};

}  // namespace tavo
