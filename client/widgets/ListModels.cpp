/*
 * ListModel holds its items either as ListItem values with a key-to-row hash, or as a shared
 * ListItemSource read row by row when a view asks. Every edit first calls materialize to turn the
 * source into held items, then changes those. Model columns map to logical columns through
 * m_display, so data, headerData and flags call logicalAt before choosing the item text or a
 * sub-item. Changes are reported once per batch: appended rows as one insertion, a contiguous
 * removal as one removal, and scattered removals or column changes as a reset. GridModel stores
 * every cell row-major with the fixed rows included, and shows views only the rows after the fixed
 * rows, with row 0 as the header.
 */
#include "client/widgets/ListModels.h"

#include <algorithm>

namespace tavo {

// ==== ListItemSource ===============================================================================

QString ListItemSource::text(int row, int logical) const {
    // This builds the whole item to read one text, so a source with many sub-items may override
    // it. Logical 2 reads subItems[1]; a column past the last sub-item gives an empty text.
    const ListItem it = item(row);
    if (logical == 0) return it.text;
    if (logical > 0 && logical - 1 < it.subItems.size()) return it.subItems[logical - 1].text;
    return {};
}

// This is a linear search through key(r), which by default builds a full item for every row it
// passes.
int ListItemSource::rowOfKey(const QString& key) const {
    for (int r = 0; r < count(); ++r)
        if (this->key(r) == key) return r;
    return -1;
}

// ==== ListModel ===================================================================================

ListModel::ListModel(QObject* parent) : QAbstractTableModel(parent), m_selection(new QItemSelectionModel(this, this)) {}

// A new column always goes to the end of the display order, at the position matching its logical
// index. A reset is used because every row gains a column.
void ListModel::addColumn(const QString& key, const QString& text, int widthTwips) {
    beginResetModel();
    m_columns.push_back({key, text, widthTwips});
    m_display.push_back(m_columns.size() - 1);
    endResetModel();
}

// Returning early on an empty list avoids a reset that would change nothing.
void ListModel::clearColumns() {
    if (m_columns.isEmpty()) return;
    beginResetModel();
    m_columns.clear();
    m_display.clear();
    endResetModel();
}

int ListModel::columnByKey(const QString& key) const {
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].key == key) return i;
    }
    return -1;
}

int ListModel::displayPosition(int logical) const {
    // indexOf gives -1 for a logical column not in m_display, so 0 means not shown. With m_display
    // {2,0,1}, logical 0 gives position 2.
    return int(m_display.indexOf(logical)) + 1;
}

void ListModel::setDisplayPosition(int logical, int position) {
    const int from = int(m_display.indexOf(logical));
    if (from < 0 || position < 1) return;
    // The target is clamped to the last place. With display {0,1,2}, setDisplayPosition(0, 9)
    // gives to = 2, and the move yields {1,2,0}.
    const int to = std::min<int>(position - 1, int(m_display.size()) - 1);
    if (from == to) return;
    beginResetModel();
    m_display.move(from, to);
    endResetModel();
}

// A source-backed row must lie below m_sourceCount; the assertion checks this only in debug
// builds.
ListItem ListModel::item(int row) const {
    if (m_source) {
        Q_ASSERT(row >= 0 && row < m_sourceCount);
        return m_source->item(row);
    }
    return m_items.at(row);
}

QString ListModel::text(int row, int logical) const {
    // Unlike item, this returns an empty text for an out-of-range row or a negative column.
    if (row < 0 || row >= count() || logical < 0) return {};
    if (m_source) return m_source->text(row, logical);
    const ListItem& it = m_items.at(row);
    if (logical == 0) return it.text;
    return logical - 1 < it.subItems.size() ? it.subItems.at(logical - 1).text : QString();
}

int ListModel::indexOfKey(const QString& key) const {
    // An empty key never matches, because appendItems and rebuildKeyIndex leave empty keys out of
    // the index.
    if (key.isEmpty()) return -1;
    if (m_source) return m_source->rowOfKey(key);
    return m_keys.value(key, -1);
}

bool ListModel::containsKey(const QString& key) const {
    return indexOfKey(key) >= 0;
}

bool ListModel::addItem(ListItem item) {
    // addItem returns true only when appendItems accepted the item. An item with an empty key is
    // always accepted.
    return appendItems({std::move(item)}) == 1;
}

void ListModel::setItemSource(std::shared_ptr<const ListItemSource> source) {
    beginResetModel();
    m_items.clear();
    m_keys.clear();
    m_source = std::move(source);
    // A source whose count is zero or negative is dropped, which leaves an empty list with
    // hasItemSource false. Held items and keys are discarded in the same reset.
    m_sourceCount = m_source ? std::max(m_source->count(), 0) : 0;
    if (m_sourceCount == 0) m_source.reset();
    endResetModel();
}

void ListModel::materialize() {
    if (!m_source) return;
    // The source is moved out before the items are built. No signal is sent, because the rows and
    // texts a view sees stay the same.
    const std::shared_ptr<const ListItemSource> source = std::move(m_source);
    const int n = m_sourceCount;
    m_source.reset();
    m_sourceCount = 0;
    QVector<ListItem> items;
    items.reserve(n);
    for (int r = 0; r < n; ++r) items.push_back(source->item(r));
    m_items = std::move(items);
    rebuildKeyIndex();
}

int ListModel::appendItems(QVector<ListItem> items) {
    materialize();
    // Keys are taken before anything is inserted, so the view sees one insertion; each key is
    // hashed once, straight into the index it stays in.
    const int first = count();
    m_keys.reserve(m_keys.size() + items.size());
    qsizetype accepted = 0;
    for (; accepted < items.size(); ++accepted) {
        const QString& key = items[accepted].key;
        // Items with an empty key are accepted without entering the index, so any number of them
        // can coexist.
        if (key.isEmpty()) continue;
        const auto before = m_keys.size();
        int& row = m_keys[key];
        // operator[] inserts a missing key, so an unchanged size means the key was already there.
        // If the list holds "a", the batch {"b","a","c"} indexes "b", stops at "a" with accepted =
        // 1, and never adds "c".
        if (m_keys.size() == before) break;  // taken, in the list or earlier in the batch
        row = first + int(accepted);
    }
    // When the first item's key is taken, nothing is inserted and no signal is sent.
    if (accepted == 0) return 0;
    beginInsertRows({}, first, first + int(accepted) - 1);
    // A fully accepted batch going into an empty list is moved in whole instead of item by item.
    if (accepted == items.size() && m_items.isEmpty()) {
        m_items = std::move(items);
    } else {
        m_items.reserve(first + accepted);
        // Only the accepted leading items are moved; the rest of the batch is dropped with the
        // vector.
        for (qsizetype i = 0; i < accepted; ++i) m_items.push_back(std::move(items[i]));
    }
    endInsertRows();
    return int(accepted);
}

void ListModel::setItemText(int row, const QString& text) {
    // materialize runs before the range check, so even an out-of-range call turns a source-backed
    // list into held items.
    materialize();
    if (row < 0 || row >= count()) return;
    m_items[row].text = text;
    const int col = int(m_display.indexOf(0));
    if (col >= 0) emit dataChanged(index(row, col), index(row, col));
}

void ListModel::setSubItemText(int row, int subIndex, const QString& text) {
    materialize();
    if (row < 0 || row >= count() || subIndex < 0) return;
    auto& subs = m_items[row].subItems;
    // Writing past the last sub-item pads with empty ones. subIndex 3 on an item with one sub-item
    // leaves four sub-items, the middle two empty.
    if (subIndex >= subs.size()) subs.resize(subIndex + 1);
    subs[subIndex].text = text;
    // A signal is sent only when that logical column is shown; col is its model column.
    const int col = int(m_display.indexOf(subIndex + 1));
    if (col >= 0) emit dataChanged(index(row, col), index(row, col));
}

void ListModel::setChecked(int row, bool checked) {
    if (row < 0 || row >= count()) return;
    materialize();
    // An unchanged state sends no signal, though a source has already been materialized by this
    // point.
    if (m_items[row].checked == checked) return;
    m_items[row].checked = checked;
    const int col = int(m_display.indexOf(0));
    if (col >= 0) emit dataChanged(index(row, col), index(row, col), {Qt::CheckStateRole});
}

void ListModel::clearItems() {
    // A source-backed list is reset here even when it holds no items of its own.
    if (m_items.isEmpty() && !m_source) return;
    beginResetModel();
    m_items.clear();
    m_keys.clear();
    m_source.reset();
    m_sourceCount = 0;
    endResetModel();
}

void ListModel::removeAt(int row) {
    removeItemsAt({row});
}

void ListModel::removeItemsAt(QList<int> rows) {
    materialize();
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // The rows are sorted, de-duplicated and stripped of out-of-range entries. {5,2,5,-1,3} with 6
    // items becomes {2,3,5}, which is not contiguous and so takes the reset path.
    rows.erase(std::remove_if(rows.begin(), rows.end(), [this](int r) { return r < 0 || r >= count(); }), rows.end());
    if (rows.isEmpty()) return;
    // One contiguous removal keeps the view's selection and scroll position; many scattered
    // ones are done as a single reset instead of one signal per row.
    if (rows.size() == 1 || rows.last() - rows.first() + 1 == rows.size()) {
        beginRemoveRows({}, rows.first(), rows.last());
        m_items.remove(rows.first(), rows.size());
        // The key index is rebuilt because every row after the removed block shifts down. It is
        // rebuilt before endRemoveRows so views that react see correct keys.
        rebuildKeyIndex();
        endRemoveRows();
        return;
    }
    beginResetModel();
    QVector<ListItem> kept;
    kept.reserve(m_items.size() - rows.size());
    int next = 0;
    for (int i = 0; i < m_items.size(); ++i) {
        // Since rows is sorted, one cursor moves through it alongside the items.
        if (next < rows.size() && rows[next] == i) {
            ++next;
            continue;
        }
        kept.push_back(std::move(m_items[i]));
    }
    m_items = std::move(kept);
    rebuildKeyIndex();
    endResetModel();
}

void ListModel::rebuildKeyIndex() {
    m_keys.clear();
    m_keys.reserve(m_items.size());
    for (int i = 0; i < m_items.size(); ++i) {
        // If two items share a key, for instance from a materialized source, insert keeps the
        // later row.
        if (!m_items[i].key.isEmpty()) m_keys.insert(m_items[i].key, i);
    }
}

bool ListModel::isSelected(int row) const {
    return row >= 0 && row < count() && m_selection->isRowSelected(row, {});
}

void ListModel::setSelected(int row, bool selected) {
    // Selection needs index(row, 0), which is invalid when the list has no columns. Rows makes it
    // cover the whole row.
    if (row < 0 || row >= count() || columnCount() == 0) return;
    m_selection->select(index(row, 0), (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                           QItemSelectionModel::Rows);
}

QList<int> ListModel::selectedRows() const {
    QList<int> rows;
    // QItemSelectionModel::selectedRows reports only rows whose every column is selected. The
    // result is sorted because the selection keeps the order in which rows were selected.
    for (const QModelIndex& i : m_selection->selectedRows()) rows << i.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

void ListModel::clearSelection() {
    m_selection->clearSelection();
    // The current index is cleared as well, without touching the selection.
    m_selection->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
}

void ListModel::setCheckboxes(bool on) {
    if (m_checkboxes == on) return;
    // A reset is used because flags and check-state data change on every row.
    beginResetModel();
    m_checkboxes = on;
    endResetModel();
}

int ListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

int ListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant ListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count()) return {};
    const int logical = logicalAt(index.column());
    if (m_source) {
        const int row = index.row();
        switch (role) {
            case Qt::DisplayRole:
            case Qt::ToolTipRole:
                // On the source path the display text is read without building the item; the check
                // state still builds one. A model column with no logical column (-1) gives no
                // data.
                return logical >= 0 ? m_source->text(row, logical) : QVariant();
            case Qt::CheckStateRole:
                if (m_checkboxes && logical == 0) return m_source->item(row).checked ? Qt::Checked : Qt::Unchecked;
                return {};
            case KeyRole:
                return m_source->key(row);
            case TagRole:
                return m_source->tag(row);
            case IconRole:
                return m_source->icon(row);
            default:
                return {};
        }
    }
    const ListItem& it = m_items[index.row()];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            if (logical == 0) return it.text;
            if (logical > 0 && logical - 1 < it.subItems.size()) return it.subItems[logical - 1].text;
            return {};
        case Qt::CheckStateRole:
            if (m_checkboxes && logical == 0) return it.checked ? Qt::Checked : Qt::Unchecked;
            return {};
        case KeyRole:
            return it.key;
        case TagRole:
            return it.tag;
        case IconRole:
            return it.icon;
        default:
            return {};
    }
}

bool ListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::CheckStateRole || logicalAt(index.column()) != 0) return false;
    // Any value other than Qt::Checked, including Qt::PartiallyChecked, unchecks the item.
    setChecked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Vertical headers are empty; KeyRole on a horizontal header gives the column key.
    if (orientation != Qt::Horizontal) return {};
    const int logical = logicalAt(section);
    if (logical < 0) return {};
    if (role == Qt::DisplayRole) return m_columns[logical].text;
    if (role == KeyRole) return m_columns[logical].key;
    return {};
}

Qt::ItemFlags ListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // Only logical column 0 is checkable, and no cell is editable.
    if (m_checkboxes && logicalAt(index.column()) == 0) f |= Qt::ItemIsUserCheckable;
    return f;
}

// ==== GridModel ===================================================================================

GridModel::GridModel(QObject* parent) : QAbstractTableModel(parent) {}

void GridModel::resize(int rows, int cols) {
    rows = std::max(rows, 0);
    cols = std::max(cols, 0);
    if (rows == m_rows && cols == m_cols) return;
    beginResetModel();
    if (cols == m_cols) {
        // With the column count unchanged, the flat vector is cut or padded at its end, which
        // keeps row-major positions.
        m_cells.resize(qsizetype(rows) * cols);
    } else {
        QVector<QString> cells(qsizetype(rows) * cols);
        for (int r = 0; r < std::min(rows, m_rows); ++r) {
            for (int c = 0; c < std::min(cols, m_cols); ++c) {
                // Cells of the overlapping block move to the new stride. Going from 2x3 to 2x2,
                // cell (1,0) moves from index 3 to index 2.
                cells[qsizetype(r) * cols + c] = std::move(m_cells[qsizetype(r) * m_cols + c]);
            }
        }
        m_cells = std::move(cells);
        m_keys.resize(cols);
    }
    m_rows = rows;
    m_cols = cols;
    // Fixed rows are clamped so they never exceed the total number of rows.
    m_fixedRows = std::min(m_fixedRows, m_rows);
    endResetModel();
}

void GridModel::setFixedRows(int n) {
    n = std::max(n, 0);
    // Growing here sends its own reset before the one below.
    if (n > m_rows) resize(n, m_cols);
    beginResetModel();
    m_fixedRows = n;
    endResetModel();
}

void GridModel::setRows(int n) {
    resize(n, m_cols);
}
void GridModel::setCols(int n) {
    resize(m_rows, n);
}

void GridModel::setColKey(int col, const QString& key) {
    // An out-of-range column is ignored, so keys exist only for columns already made by setCols.
    if (col < 0 || col >= m_cols) return;
    m_keys[col] = key;
}

QString GridModel::textMatrix(int row, int col) const {
    if (row < 0 || row >= m_rows || col < 0 || col >= m_cols) return {};
    return m_cells[qsizetype(row) * m_cols + col];
}

void GridModel::setTextMatrix(int row, int col, const QString& text) {
    if (row < 0 || row >= m_rows || col < 0 || col >= m_cols) return;
    m_cells[qsizetype(row) * m_cols + col] = text;
    if (row < m_fixedRows) {
        // Only fixed row 0 is the header; other fixed rows change nothing a view shows, so no
        // signal is sent for them.
        if (row == 0) emit headerDataChanged(Qt::Horizontal, col, col);
    } else {
        // A data row is shifted down by the fixed rows to find its model row.
        const QModelIndex i = index(row - m_fixedRows, col);
        emit dataChanged(i, i);
    }
}

void GridModel::appendRows(QVector<QString> cells) {
    if (m_cols == 0 || cells.isEmpty()) return;
    // The cell count is rounded up to whole rows and the last row is padded with empty texts. With
    // 3 columns, 7 cells give added = 3 and 9 cells.
    const int added = int((cells.size() + m_cols - 1) / m_cols);
    cells.resize(qsizetype(added) * m_cols);
    // New rows start at the first model row after the existing data rows. Appending to m_cells
    // keeps the row-major layout, since it holds exactly m_rows * m_cols cells.
    const int firstData = m_rows - m_fixedRows;
    beginInsertRows({}, firstData, firstData + added - 1);
    if (m_cells.isEmpty()) {
        m_cells = std::move(cells);
    } else {
        // No exact reserve here: it would copy every cell held so far on each page appended,
        // making a paged fill quadratic; the list's own growth is geometric.
        m_cells.append(std::move(cells));
    }
    m_rows += added;
    endInsertRows();
}

int GridModel::rowCount(const QModelIndex& parent) const {
    // Fixed rows are not model rows.
    return parent.isValid() ? 0 : m_rows - m_fixedRows;
}

int GridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_cols;
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
    // Model rows count from the first data row, so the fixed rows are added back before reading
    // the cell.
    return textMatrix(index.row() + m_fixedRows, index.column());
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // A column captioned with blanks (one that only fills the grid's width) is read as blank,
    // not left without a heading.
    if (role == Qt::AccessibleTextRole && orientation == Qt::Horizontal && m_fixedRows > 0 &&
        textMatrix(0, section).trimmed().isEmpty())
        return QStringLiteral("空白");
    if (role != Qt::DisplayRole) return {};
    // Horizontal headers come from row 0 when there are fixed rows, otherwise from column numbers
    // counted from 1. Vertical headers are row numbers counted from 1.
    if (orientation == Qt::Horizontal) return m_fixedRows > 0 ? textMatrix(0, section) : QVariant(section + 1);
    return section + 1;
}

}  // namespace tavo
