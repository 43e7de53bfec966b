#pragma once

// What assistive technology sees of a table view whose first rows are its column headings,
// drawn as cells so that one heading can stand over several columns with others under it: a
// table of the rows under the headings, each column headed by the words of the heading cells
// above it. Qt's own reading of such a view counts each heading row as a row of data.
//
// Its cells are made when a reader asks for them and kept (Qt's registry hands out their ids)
// until the table's shape changes.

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
    // The column headings first, one a column, then the cells row by row.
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
    void forgetCells() const;

    int m_headingRows;
    mutable QHash<int, QAccessible::Id> m_cells;  // by child index, only those asked for
    mutable QSize m_madeFor;                      // the rows and columns they were made for
};

}  // namespace tavo
