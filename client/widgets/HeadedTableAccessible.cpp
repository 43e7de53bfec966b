#include "client/widgets/HeadedTableAccessible.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QTableView>
#include <QWindow>

namespace tavo {

namespace {

const char kHeadingRows[] = "tavoHeadingRows";

HeadedTableAccessible* tableOf(QTableView* view) {
    return view ? dynamic_cast<HeadedTableAccessible*>(QAccessible::queryAccessibleInterface(view)) : nullptr;
}

// One cell of the table, or (row -1) the heading of a column. It keeps its place, not its text.
class CellAccessible final : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    CellAccessible(QTableView* view, int row, int column) : m_view(view), m_row(row), m_column(column) {}

    int row() const { return m_row; }
    int column() const { return m_column; }
    const QTableView* view() const { return m_view.data(); }

    bool isValid() const override { return index().isValid(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return tableOf(m_view.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return m_row < 0 ? QAccessible::ColumnHeader : QAccessible::Cell; }
    void setText(QAccessible::Text, const QString&) override {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface*>(this) : nullptr;
    }

    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name || !isValid()) return {};
        if (m_row < 0) {
            const HeadedTableAccessible* table = tableOf(m_view.data());
            return table ? table->heading(m_column) : QString();
        }
        return index().data(Qt::DisplayRole).toString();
    }

    QRect rect() const override {
        if (!isValid()) return {};
        const QRect shown = m_view->visualRect(index());
        return shown.isNull() ? QRect() : shown.translated(m_view->viewport()->mapToGlobal(QPoint(0, 0)));
    }

    QAccessible::State state() const override {
        QAccessible::State st;
        if (!isValid()) {
            st.invalid = true;
            return st;
        }
        const QRect shown(m_view->viewport()->mapToGlobal(QPoint(0, 0)), m_view->viewport()->size());
        if (!shown.intersects(rect())) st.invisible = true;
        if (m_row < 0) return st;
        if (const QItemSelectionModel* picked = m_view->selectionModel()) {
            if (picked->isSelected(index())) st.selected = true;
            if (picked->currentIndex() == index()) st.focused = true;
        }
        if (index().flags() & Qt::ItemIsSelectable) {
            st.selectable = true;
            st.focusable = true;
            if (m_view->selectionMode() == QAbstractItemView::ExtendedSelection) st.extSelectable = true;
            if (m_view->selectionMode() == QAbstractItemView::MultiSelection) st.multiSelectable = true;
        }
        return st;
    }

    bool isSelected() const override { return state().selected; }
    QList<QAccessibleInterface*> columnHeaderCells() const override {
        const HeadedTableAccessible* table = tableOf(m_view.data());
        if (m_row < 0 || !table) return {};
        return {table->child(m_column)};
    }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return m_column; }
    int rowIndex() const override { return m_row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

private:
    // The model's cell: a heading is read from the heading row it shows in.
    QModelIndex index() const {
        const HeadedTableAccessible* table = tableOf(m_view.data());
        if (!table || !m_view->model()) return {};
        const int modelRow = m_row < 0 ? 0 : m_row + table->headingRows();
        return m_view->model()->index(modelRow, m_column, m_view->rootIndex());
    }

    QPointer<QTableView> m_view;
    int m_row;
    int m_column;
};

QAccessibleInterface* makeFor(const QString& className, QObject* object) {
    if (className != QLatin1String("QTableView")) return nullptr;
    auto* view = qobject_cast<QTableView*>(object);
    const QVariant rows = view ? view->property(kHeadingRows) : QVariant();
    return rows.isValid() ? new HeadedTableAccessible(view, rows.toInt()) : nullptr;
}

}  // namespace

void HeadedTableAccessible::headWith(QTableView* view, int headingRows) {
    static const bool installed = (QAccessible::installFactory(&makeFor), true);
    Q_UNUSED(installed);
    view->setProperty(kHeadingRows, headingRows);
}

HeadedTableAccessible::HeadedTableAccessible(QTableView* view, int headingRows)
    : QAccessibleWidget(view, QAccessible::Table), m_headingRows(headingRows) {}

HeadedTableAccessible::~HeadedTableAccessible() {
    forgetCells();
}

QTableView* HeadedTableAccessible::view() const {
    return static_cast<QTableView*>(widget());
}

QString HeadedTableAccessible::heading(int column) const {
    const QAbstractItemModel* model = view()->model();
    if (!model || column < 0 || column >= columnCount()) return {};
    QStringList words;
    for (int r = 0; r < m_headingRows && r < model->rowCount(view()->rootIndex()); ++r) {
        QString text = model->index(r, column, view()->rootIndex()).data().toString();
        // A heading over several columns may be held by the first of them alone.
        for (int from = column - 1; text.isEmpty() && from >= 0; --from) {
            const QString there = model->index(r, from, view()->rootIndex()).data().toString();
            if (there.isEmpty()) continue;
            if (from + view()->columnSpan(r, from) > column) text = there;
            break;
        }
        if (!text.isEmpty() && !words.contains(text)) words << text;
    }
    return words.join(u' ');
}

int HeadedTableAccessible::columnCount() const {
    const QAbstractItemModel* model = view()->model();
    return model ? model->columnCount(view()->rootIndex()) : 0;
}

int HeadedTableAccessible::rowCount() const {
    const QAbstractItemModel* model = view()->model();
    return model ? std::max(0, model->rowCount(view()->rootIndex()) - m_headingRows) : 0;
}

void HeadedTableAccessible::forgetCells() const {
    for (const QAccessible::Id id : std::as_const(m_cells)) QAccessible::deleteAccessibleInterface(id);
    m_cells.clear();
}

QAccessibleInterface* HeadedTableAccessible::made(int index) const {
    const QSize shape(columnCount(), rowCount());
    if (shape != m_madeFor) {
        forgetCells();
        m_madeFor = shape;
    }
    if (const auto found = m_cells.constFind(index); found != m_cells.constEnd())
        if (QAccessibleInterface* cell = QAccessible::accessibleInterface(*found)) return cell;
    const int columns = shape.width();
    const int row = index < columns ? -1 : (index - columns) / columns;
    auto* cell = new CellAccessible(view(), row, index % columns);
    m_cells.insert(index, QAccessible::registerAccessibleInterface(cell));
    return cell;
}

int HeadedTableAccessible::childCount() const {
    return columnCount() * (rowCount() + 1);
}

QAccessibleInterface* HeadedTableAccessible::child(int index) const {
    return index >= 0 && index < childCount() ? made(index) : nullptr;
}

int HeadedTableAccessible::indexOfChild(const QAccessibleInterface* child) const {
    const auto* cell = dynamic_cast<const CellAccessible*>(child);
    if (!cell || cell->view() != view() || !cell->isValid()) return -1;
    return (cell->row() + 1) * columnCount() + cell->column();
}

QAccessibleInterface* HeadedTableAccessible::cellAt(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return nullptr;
    return made((row + 1) * columnCount() + column);
}

QAccessibleInterface* HeadedTableAccessible::childAt(int x, int y) const {
    const QModelIndex at = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
    if (!at.isValid()) return nullptr;
    return at.row() < m_headingRows ? child(at.column()) : cellAt(at.row() - m_headingRows, at.column());
}

QAccessibleInterface* HeadedTableAccessible::focusChild() const {
    const QModelIndex current = view()->currentIndex();
    if (!current.isValid() || current.row() < m_headingRows) return nullptr;
    return cellAt(current.row() - m_headingRows, current.column());
}

void* HeadedTableAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QList<int> HeadedTableAccessible::selectedRows() const {
    QList<int> rows;
    if (const QItemSelectionModel* picked = view()->selectionModel())
        for (const QModelIndex& at : picked->selectedRows())
            if (at.row() >= m_headingRows) rows << at.row() - m_headingRows;
    std::sort(rows.begin(), rows.end());
    return rows;
}

int HeadedTableAccessible::selectedCellCount() const {
    const QItemSelectionModel* picked = view()->selectionModel();
    if (!picked) return 0;
    int n = 0;
    for (const QModelIndex& at : picked->selectedIndexes()) n += at.row() >= m_headingRows;
    return n;
}

QList<QAccessibleInterface*> HeadedTableAccessible::selectedCells() const {
    QList<QAccessibleInterface*> cells;
    if (const QItemSelectionModel* picked = view()->selectionModel())
        for (const QModelIndex& at : picked->selectedIndexes())
            if (at.row() >= m_headingRows) cells << cellAt(at.row() - m_headingRows, at.column());
    return cells;
}

bool HeadedTableAccessible::isRowSelected(int row) const {
    const QItemSelectionModel* picked = view()->selectionModel();
    return picked && row >= 0 && picked->isRowSelected(row + m_headingRows, view()->rootIndex());
}

bool HeadedTableAccessible::selectRow(int row) {
    QItemSelectionModel* picked = view()->selectionModel();
    if (!picked || row < 0 || row >= rowCount() || view()->selectionMode() == QAbstractItemView::NoSelection)
        return false;
    const QModelIndex at = view()->model()->index(row + m_headingRows, 0, view()->rootIndex());
    if (view()->selectionMode() == QAbstractItemView::SingleSelection) view()->clearSelection();
    picked->select(at, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    return true;
}

bool HeadedTableAccessible::unselectRow(int row) {
    QItemSelectionModel* picked = view()->selectionModel();
    if (!picked || row < 0 || row >= rowCount()) return false;
    const QModelIndex at = view()->model()->index(row + m_headingRows, 0, view()->rootIndex());
    picked->select(at, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    return true;
}

void HeadedTableAccessible::modelChange(QAccessibleTableModelChangeEvent*) {
    // The cells made are let go at the next ask once the table's shape has changed.
}

}  // namespace tavo
