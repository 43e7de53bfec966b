#include "client/widgets/HeadedTableAccessible.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QTableView>
#include <QWindow>
#include "client/widgets/ItemCellState.h"

namespace tavo {

namespace {

const char kHeadingRows[] = "tavoHeadingRows";

HeadedTableAccessible* tableOf(QTableView* view) {
    return view ? dynamic_cast<HeadedTableAccessible*>(QAccessible::queryAccessibleInterface(view)) : nullptr;
}

// A child of the table at a place of the view's grid: a model cell, the heading of a column
// (row -1, the words of all the heading rows above it), or a place of the hidden row header
// (column -1). The places are those Qt's table view names in the events it sends (a row and a
// column more than the model's, for the headers), so that a reader told "this child has the
// focus" finds the cell that has it. A cell keeps its place, not its text.
class CellAccessible final : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    CellAccessible(QTableView* view, int row, int column) : m_view(view), m_row(row), m_column(column) {}

    int row() const { return m_row; }
    int column() const { return m_column; }
    const QTableView* view() const { return m_view.data(); }

    bool isValid() const override {
        const QAbstractItemModel* model = m_view ? m_view->model() : nullptr;
        return model && m_row < model->rowCount(m_view->rootIndex()) &&
               m_column < model->columnCount(m_view->rootIndex());
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return tableOf(m_view.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override {
        if (m_column < 0) return QAccessible::RowHeader;
        return m_row < headingRows() ? QAccessible::ColumnHeader : QAccessible::Cell;
    }
    void setText(QAccessible::Text, const QString&) override {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface*>(this) : nullptr;
    }

    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name || !isValid() || m_column < 0) return {};
        if (m_row < 0) {
            const HeadedTableAccessible* table = tableOf(m_view.data());
            return table ? table->heading(m_column) : QString();
        }
        return index().data(Qt::DisplayRole).toString();
    }

    QRect rect() const override {
        if (!isValid() || m_column < 0) return {};
        QRect shown;
        if (m_row < 0) {
            for (int r = 0; r < headingRows(); ++r)
                shown |= m_view->visualRect(m_view->model()->index(r, m_column, m_view->rootIndex()));
        } else {
            shown = m_view->visualRect(index());
        }
        return ItemOnScreen(*m_view, shown);
    }

    QAccessible::State state() const override {
        QAccessible::State st;
        if (!isValid()) {
            st.invalid = true;
            return st;
        }
        const QRect shown(m_view->viewport()->mapToGlobal(QPoint(0, 0)), m_view->viewport()->size());
        if (!shown.intersects(rect())) st.invisible = true;
        if (role() != QAccessible::Cell) return st;
        AddItemSelectionState(st, *m_view, index());
        return st;
    }

    bool isSelected() const override { return state().selected; }
    QList<QAccessibleInterface*> columnHeaderCells() const override {
        const HeadedTableAccessible* table = tableOf(m_view.data());
        if (role() != QAccessible::Cell || !table) return {};
        return {table->child(m_column + 1)};
    }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return m_column; }
    // A row of the table counts the rows under the headings; a heading is above the first.
    int rowIndex() const override { return m_row < 0 ? -1 : m_row - headingRows(); }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

private:
    int headingRows() const {
        const HeadedTableAccessible* table = tableOf(m_view.data());
        return table ? table->headingRows() : 0;
    }
    QModelIndex index() const {
        return m_view && m_view->model() ? m_view->model()->index(m_row, m_column, m_view->rootIndex()) : QModelIndex();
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
    const int places = shape.width() + 1;
    auto* cell = new CellAccessible(view(), index / places - 1, index % places - 1);
    m_cells.insert(index, QAccessible::registerAccessibleInterface(cell));
    return cell;
}

int HeadedTableAccessible::placeOf(int modelRow, int column) const {
    return (modelRow + 1) * (columnCount() + 1) + column + 1;
}

int HeadedTableAccessible::childCount() const {
    return columnCount() == 0 ? 0 : (rowCount() + m_headingRows + 1) * (columnCount() + 1);
}

QAccessibleInterface* HeadedTableAccessible::child(int index) const {
    return index >= 0 && index < childCount() ? made(index) : nullptr;
}

int HeadedTableAccessible::indexOfChild(const QAccessibleInterface* child) const {
    const auto* cell = dynamic_cast<const CellAccessible*>(child);
    if (!cell || cell->view() != view() || !cell->isValid()) return -1;
    return placeOf(cell->row(), cell->column());
}

QAccessibleInterface* HeadedTableAccessible::cellAt(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return nullptr;
    return made(placeOf(row + m_headingRows, column));
}

QAccessibleInterface* HeadedTableAccessible::childAt(int x, int y) const {
    const QModelIndex at = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
    return at.isValid() ? made(placeOf(at.row(), at.column())) : nullptr;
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
