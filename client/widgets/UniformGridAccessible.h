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

#include <QAccessibleWidget>
#include <QHash>

#include <functional>

namespace tavo {

class UniformGridView;

class UniformGridAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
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
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    // The list as a table of one column.
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface*> selectedCells() const override;
    // The list's one column is headed by the model's words for it, or else by the list's name.
    QString columnDescription(int column) const override;
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override;
    int selectedRowCount() const override;
    int columnCount() const override;
    int rowCount() const override;
    QList<int> selectedColumns() const override;
    QList<int> selectedRows() const override;
    bool isColumnSelected(int column) const override;
    bool isRowSelected(int row) const override;
    bool selectRow(int row) override;
    bool selectColumn(int column) override;
    bool unselectRow(int row) override;
    bool unselectColumn(int column) override;
    void modelChange(QAccessibleTableModelChangeEvent* event) override;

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
