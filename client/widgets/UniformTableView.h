#pragma once

// A table of a long list whose rows all take one height: columns under a header, as a table
// view shows them, but a row's place follows from its number by arithmetic. The view keeps
// nothing per row (no row header, no row sizes), so rows appended to a table of ten million
// cost what they cost in a table of ten, and painting touches only the rows on screen.
//
// It scrolls a row at a time. Selection is the usual table's: a click picks a cell (or its
// row, by the selection behaviour), Shift extends from the anchor, Ctrl toggles, and a drag
// picks what its band covers. The header's sections are the columns; they are not moved.

#include "client/widgets/ModelLinks.h"

#include <QAbstractItemView>

class QHeaderView;

namespace tavo {

class UniformTableView : public QAbstractItemView {
    Q_OBJECT
public:
    explicit UniformTableView(QWidget* parent = nullptr);

    QHeaderView* horizontalHeader() const { return m_header; }
    void setColumnWidth(int column, int width);
    int columnWidth(int column) const;
    // The height of every row, in pixels (at least 1).
    void setRowHeight(int pixels);
    int rowHeight() const { return m_rowHeight; }
    // The first row on screen.
    int topRow() const;

    void setModel(QAbstractItemModel* model) override;
    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int rows() const;
    int columns() const;
    // The row under a height of the viewport (may lie past either end).
    qint64 rowAtY(int y) const;
    // Rows wholly on screen at the viewport's present height (at least 1).
    int rowsOnScreen() const;
    void listChanged();

    QHeaderView* m_header = nullptr;
    int m_rowHeight = 20;
    bool m_laying = false;  // updateGeometries() under way
    ModelLinks m_modelLinks;
};

}  // namespace tavo
