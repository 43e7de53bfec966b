#pragma once

// What assistive technology sees of a table view (every QTableView of the program): a table of
// its rows under words that head its columns, with what Qt's own reading on this platform gets
// wrong read as the user sees it.
// - A column is headed by its caption (Qt::AccessibleTextRole first), or, in a view whose first
//   rows are its headings (drawn as cells so that one heading can stand over several columns
//   with others under it, see headWith), by the words of the heading cells above it; those rows
//   are no rows of the table. Where the header shows no caption and the model has only the
//   number it gives a column without one, a table of one column is headed by its own name.
// - A column the view hides is not read: the table's columns are those shown. Qt reads it, a
//   blank heading over its bare values.
// - A row is headed by its header's words or its number where the view shows its row header,
//   and by nothing where it does not. Qt reads a blank header before each row.
// - An item the user ticks is read as a tick box with its state, named by its column's heading
//   when it shows no text, and its action ticks or unticks it, as in lists and trees.
//
// Its cells are made when a reader asks for them and kept (Qt's registry hands out their ids)
// until the table's shape changes. Its children are placed as Qt's own reading of a table view
// places them, for the view's focus and selection events name a child by that place: a place
// for each model column (a hidden one too) after one for the row header, a row of column
// headings and then the model's rows.

#include "client/widgets/ItemTableAccessible.h"

#include <QHash>

class QTableView;

namespace tavo {

class HeadedTableAccessible : public ItemTableAccessible {
public:
    // Lets Qt make this interface for every table view; once per process is enough.
    static void install();
    // Marks the view as one whose first `headingRows` model rows are its headings, and lets Qt
    // make this interface for it. Call it before anything asks for the view's interface.
    static void headWith(QTableView* view, int headingRows);

    HeadedTableAccessible(QTableView* view, int headingRows);
    ~HeadedTableAccessible() override;
    HeadedTableAccessible(const HeadedTableAccessible&) = delete;
    HeadedTableAccessible& operator=(const HeadedTableAccessible&) = delete;

    QTableView* view() const;
    int headingRows() const { return m_headingRows; }
    // The words that head a column of the table, the upper first ("短信内容 分段内容1").
    QString heading(int column) const override;
    // The words of the row header of a model row (its number where it has none).
    QString rowHeading(int modelRow) const;
    // The table's column showing a model column, or -1 for a column the view hides.
    int tableColumn(int modelColumn) const;

    QModelIndex indexAt(int row, int column) const override;
    int rowOf(const QModelIndex& index) const override;
    int columnOf(const QModelIndex& index) const override;
    QAccessibleInterface* cellFor(const QModelIndex& index) const override;

    QAccessible::Role role() const override { return QAccessible::Table; }
    // The places of the view's grid as Qt's table view numbers them in its events: a row of
    // column headings, then the model's rows (the heading rows' cells are headings too), each
    // after a place of the row header.
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;

    int columnCount() const override;
    int rowCount() const override;

private:
    // A cell's interface by its child index, made once.
    QAccessibleInterface* made(int index) const;
    // How many places the grid has (the children but an open menu).
    int places() const;
    // The child index of a place (model row -1: the column headings; column -1: the row header).
    int placeOf(int modelRow, int modelColumn) const;
    // The model column of a table column, or -1.
    int modelColumn(int column) const;
    int modelColumns() const;
    void forgetCells() const;

    int m_headingRows;
    mutable QHash<int, QAccessible::Id> m_cells;  // by child index, only those asked for
    mutable QSize m_madeFor;                      // the model's columns and rows they were made for
};

}  // namespace tavo
