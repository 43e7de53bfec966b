#pragma once

// What assistive technology sees of a table view whose first rows are its column headings,
// drawn as cells so that one heading can stand over several columns with others under it: a
// table of the rows under the headings, each column headed by the words of the heading cells
// above it. Qt's own reading of such a view counts each heading row as a row of data.
//
// Its cells are made when a reader asks for them and kept (Qt's registry hands out their ids)
// until the table's shape changes. Its children are placed as Qt's own reading of a table view
// places them, for the view's focus and selection events name a child by that place.

#include <QAccessibleWidget>
#include <QHash>

class QTableView;

namespace tavo {

class HeadedTableAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    // Marks the view as one whose first `headingRows` model rows are its headings, and lets Qt
    // make this interface for it. Call it before anything asks for the view's interface.
    static void headWith(QTableView* view, int headingRows);

    HeadedTableAccessible(QTableView* view, int headingRows);
    ~HeadedTableAccessible() override;
    HeadedTableAccessible(const HeadedTableAccessible&) = delete;
    HeadedTableAccessible& operator=(const HeadedTableAccessible&) = delete;

    QTableView* view() const;
    int headingRows() const { return m_headingRows; }
    // The words of the headings over a column, the upper first ("短信内容 分段内容1").
    QString heading(int column) const;

    QAccessible::Role role() const override { return QAccessible::Table; }
    // The places of the view's grid as Qt's table view numbers them in its events: a row of
    // column headings, then the model's rows (the heading rows' cells are headings too), each
    // after a place of the hidden row header.
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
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
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return int(selectedRows().size()); }
    int columnCount() const override;
    int rowCount() const override;
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override;
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override;
    bool selectRow(int row) override;
    bool selectColumn(int) override { return false; }
    bool unselectRow(int row) override;
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent* event) override;

private:
    // A cell's interface by its child index, made once.
    QAccessibleInterface* made(int index) const;
    // The child index of a place (model row -1: the column headings; column -1: the row header).
    int placeOf(int modelRow, int column) const;
    void forgetCells() const;

    int m_headingRows;
    mutable QHash<int, QAccessible::Id> m_cells;  // by child index, only those asked for
    mutable QSize m_madeFor;                      // the rows and columns they were made for
};

}  // namespace tavo
