#pragma once

// Models behind the client's list views and grids. They hold plain values (no object per
// cell), take rows in batches and report one change per batch, so a view stays quick with
// 100,000 rows.
//
// ListModel is a report-style list: columns with a key, a caption and a width; items with a
// key, a text, an icon number, a tag, a checked flag and sub-items (sub-item k shows in
// column k + 1). Keys are unique within a list (an empty key is no key). The selection
// lives in the model's own QItemSelectionModel, which views share, so code can read and
// change it without a widget.
//
// GridModel is a cell grid in the manner of the program's grids: a number of fixed
// (heading) rows at the top, then data rows; a key per column; cells addressed by (row,
// column) counted from 0 over all rows, fixed ones included. Views show the first fixed
// row as the header and the data rows as rows.

#include <QAbstractTableModel>
#include <QHash>
#include <QItemSelectionModel>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

namespace tavo {

struct ListColumn {
    QString key;
    QString text;
    int widthTwips = 1440;
};

struct ListSubItem {
    QString key;
    QString text;
};

struct ListItem {
    QString key;
    QString text;
    QString tag;
    int icon = 0;
    bool checked = false;
    QVector<ListSubItem> subItems;
};

// Items made only when they are read: a list of very many rows keeps its rows in a compact
// form of its own (a recordset, say) and makes an item, or the one text a view shows, from a
// row when it is asked for.
class ListItemSource {
public:
    virtual ~ListItemSource() = default;
    virtual int count() const = 0;
    virtual ListItem item(int row) const = 0;
    // The text of logical column `logical` (0: the item's text, k: sub-item k - 1).
    virtual QString text(int row, int logical) const;
    virtual QString key(int row) const { return item(row).key; }
    virtual QString tag(int row) const { return item(row).tag; }
    virtual int icon(int row) const { return item(row).icon; }
    // Row of the item with that key, -1 when none (a search unless the source knows better).
    virtual int rowOfKey(const QString& key) const;
};

class ListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Roles beyond the standard ones, on column 0 of a row.
    enum Role { KeyRole = Qt::UserRole + 1, TagRole, IconRole };

    explicit ListModel(QObject* parent = nullptr);

    // ---- Columns, in the order added (logical order) ----------------------------------------
    int columnTotal() const { return m_columns.size(); }
    const ListColumn& column(int logical) const { return m_columns.at(logical); }
    void addColumn(const QString& key, const QString& text, int widthTwips);
    void clearColumns();
    // Logical index of the column with that key, -1 when none.
    int columnByKey(const QString& key) const;
    // Where a column shows, 1 = first. Moving one column shifts the others along.
    int displayPosition(int logical) const;
    void setDisplayPosition(int logical, int position);
    // Logical index of the column shown at model column `displayColumn` (0-based).
    int logicalAt(int displayColumn) const { return m_display.value(displayColumn, -1); }

    // ---- Items --------------------------------------------------------------------------------
    int count() const { return m_source ? m_sourceCount : int(m_items.size()); }
    // The item at row (made from the source when the list has one).
    ListItem item(int row) const;
    // The text of logical column `logical` of row (0: the item's text, k: sub-item k - 1),
    // read without making the item.
    QString text(int row, int logical) const;
    // Row of the item with that key, -1 when none.
    int indexOfKey(const QString& key) const;
    bool containsKey(const QString& key) const;
    // Appends one item; false (nothing added) when its key is already in the list.
    bool addItem(ListItem item);
    // Appends items in one batch. Stops at the first item whose key is taken (or repeated
    // within the batch); the items before it are added. Returns how many were added.
    int appendItems(QVector<ListItem> items);
    void setItemText(int row, const QString& text);
    void setSubItemText(int row, int subIndex, const QString& text);
    void setChecked(int row, bool checked);
    void clearItems();
    // Replaces the items with those of a source, made only when read. A change of the items
    // afterwards (adding, editing, removing) first makes every item of the source, then
    // applies to them as to any list.
    void setItemSource(std::shared_ptr<const ListItemSource> source);
    bool hasItemSource() const { return m_source != nullptr; }
    void removeAt(int row);
    // Removes the rows given (any order, repeats allowed) in one pass.
    void removeItemsAt(QList<int> rows);

    // ---- Selection ------------------------------------------------------------------------------
    QItemSelectionModel* selectionModel() const { return m_selection; }
    bool isSelected(int row) const;
    void setSelected(int row, bool selected);
    // Selected rows in list order.
    QList<int> selectedRows() const;
    void clearSelection();

    // ---- Presentation -----------------------------------------------------------------------------
    void setCheckboxes(bool on);
    bool checkboxes() const { return m_checkboxes; }

    // QAbstractItemModel
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void rebuildKeyIndex();
    // Turns the source's rows into held items (no change the view can see).
    void materialize();
    void resetDisplayOrder();

    QVector<ListColumn> m_columns;
    QVector<int> m_display;  // model column -> logical column
    QVector<ListItem> m_items;
    QHash<QString, int> m_keys;
    std::shared_ptr<const ListItemSource> m_source;
    int m_sourceCount = 0;
    QItemSelectionModel* m_selection;
    bool m_checkboxes = false;
};

class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit GridModel(QObject* parent = nullptr);

    int fixedRows() const { return m_fixedRows; }
    void setFixedRows(int n);
    // Rows in all, fixed rows included.
    int rows() const { return m_rows; }
    void setRows(int n);
    int cols() const { return m_cols; }
    void setCols(int n);
    QString colKey(int col) const { return m_keys.value(col); }
    void setColKey(int col, const QString& key);
    QString textMatrix(int row, int col) const;
    void setTextMatrix(int row, int col, const QString& text);
    // Appends rows in one batch: `cells` holds cols() texts per row, row after row.
    void appendRows(QVector<QString> cells);
    // 0 = drawing held, 1 = direct, 2 = buffered; kept for callers that set it, views always repaint.
    int redraw() const { return m_redraw; }
    void setRedraw(int mode) { m_redraw = mode; }
    // Whether cells of equal text may merge along a row or down a column: flags the grid keeps
    // for its view (EditVfg's Grid_MergeFix sets them).
    bool mergeRow(int row) const { return m_mergeRows.contains(row); }
    void setMergeRow(int row, bool on) { on ? void(m_mergeRows.insert(row)) : void(m_mergeRows.remove(row)); }
    bool mergeCol(int col) const { return m_mergeCols.contains(col); }
    void setMergeCol(int col, bool on) { on ? void(m_mergeCols.insert(col)) : void(m_mergeCols.remove(col)); }

    // QAbstractItemModel: rows are the data rows; the first fixed row is the header (a column
    // captioned with blanks there is headed "空白" for a reader, Qt::AccessibleTextRole).
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void resize(int rows, int cols);

    int m_fixedRows = 1;
    int m_rows = 1;
    int m_cols = 0;
    int m_redraw = 0;
    QVector<QString> m_keys;
    QVector<QString> m_cells;  // row-major, m_rows * m_cols
    QSet<int> m_mergeRows;
    QSet<int> m_mergeCols;
};

}  // namespace tavo
