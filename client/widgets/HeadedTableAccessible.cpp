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

// A header's section on the screen; nothing when the header or the section is not shown.
QRect sectionOnScreen(const QHeaderView* header, int section) {
    if (!header || header->isHidden() || header->isSectionHidden(section)) return {};
    const int from = header->sectionViewportPosition(section);
    const QPoint at = header->orientation() == Qt::Horizontal ? QPoint(from, 0) : QPoint(0, from);
    const QSize size = header->orientation() == Qt::Horizontal ? QSize(header->sectionSize(section), header->height())
                                                               : QSize(header->width(), header->sectionSize(section));
    return QRect(header->viewport()->mapToGlobal(at), size);
}

// A child of the table at a place of the view's grid: a model cell, the heading of a column
// (row -1: its caption, or the words of all the heading rows above it), or a place of the row
// header (column -1). The places are those Qt's table view names in the events it sends (a row
// and a column more than the model's, for the headers), so that a reader told "this child has
// the focus" finds the cell that has it. A cell keeps its place, not its text.
class CellAccessible final : public QAccessibleInterface,
                             public QAccessibleTableCellInterface,
                             public QAccessibleActionInterface {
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
        if (m_row < headingRows()) return QAccessible::ColumnHeader;
        return IsTickable(index()) ? QAccessible::CheckBox : QAccessible::Cell;
    }
    void setText(QAccessible::Text, const QString&) override {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableCellInterface) return static_cast<QAccessibleTableCellInterface*>(this);
        if (type == QAccessible::ActionInterface && isData()) return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        const HeadedTableAccessible* table = tableOf(m_view.data());
        if (!isData()) {
            if (t != QAccessible::Name || !table) return {};
            if (m_column < 0) return m_row < headingRows() ? QString() : table->rowHeading(m_row);
            if (m_row < 0) return headingWords();
            return index().data(Qt::DisplayRole).toString();
        }
        const QString words = ItemSpokenText(index(), t);
        // A tick box that shows no words is named by its column.
        if (t == QAccessible::Name && words.isEmpty() && IsTickable(index())) return headingWords();
        return words;
    }

    QRect rect() const override {
        if (!isValid()) return {};
        if (m_column < 0) return m_row < headingRows() ? QRect() : sectionOnScreen(m_view->verticalHeader(), m_row);
        if (m_row < 0 && headingRows() == 0) return sectionOnScreen(m_view->horizontalHeader(), m_column);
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
        // A header's place is shown where the header is; a cell where the viewport shows it.
        // The places of a hidden column or header stay, hidden, for the view's events count them.
        const QRect where = rect();
        if (where.isEmpty() || (m_column >= 0 && m_view->isColumnHidden(m_column))) {
            st.invisible = true;
        } else if (m_row >= 0 && m_column >= 0) {
            const QRect shown(m_view->viewport()->mapToGlobal(QPoint(0, 0)), m_view->viewport()->size());
            st.invisible = !shown.intersects(where);
        }
        if (!isData()) return st;
        const QModelIndex at = index();
        AddItemSelectionState(st, *m_view, at);
        st.disabled = !(at.flags() & Qt::ItemIsEnabled);
        AddTickState(st, at);
        return st;
    }

    bool isSelected() const override { return state().selected; }
    QList<QAccessibleInterface*> columnHeaderCells() const override {
        const HeadedTableAccessible* table = tableOf(m_view.data());
        if (!isData() || !table) return {};
        return {table->child(m_column + 1)};
    }
    // A row is headed by its row header's words only where the view shows them.
    QList<QAccessibleInterface*> rowHeaderCells() const override {
        const HeadedTableAccessible* table = tableOf(m_view.data());
        if (!isData() || !table || m_view->verticalHeader()->isHidden()) return {};
        return {table->child((m_row + 1) * (m_view->model()->columnCount(m_view->rootIndex()) + 1))};
    }
    int columnIndex() const override {
        const HeadedTableAccessible* table = tableOf(m_view.data());
        return table && m_column >= 0 ? table->tableColumn(m_column) : -1;
    }
    // A row of the table counts the rows under the headings; a heading is in none.
    int rowIndex() const override { return m_row < headingRows() ? -1 : m_row - headingRows(); }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

    // The action: a tick box is ticked or unticked by it, any other cell picked or let go.
    QStringList actionNames() const override { return {toggleAction()}; }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    void doAction(const QString& action) override {
        if (action == toggleAction() && m_view && isData()) ToggleItem(*m_view, index());
    }

private:
    int headingRows() const {
        const HeadedTableAccessible* table = tableOf(m_view.data());
        return table ? table->headingRows() : 0;
    }
    // A cell of a row of the table, not a heading or a place of the row header.
    bool isData() const { return m_column >= 0 && m_row >= headingRows(); }
    QString headingWords() const {
        const HeadedTableAccessible* table = tableOf(m_view.data());
        const int column = table ? table->tableColumn(m_column) : -1;
        return column >= 0 ? table->heading(column) : QString();
    }
    QModelIndex index() const {
        return m_view && m_view->model() ? m_view->model()->index(m_row, m_column, m_view->rootIndex()) : QModelIndex();
    }

    QPointer<QTableView> m_view;
    int m_row;
    int m_column;
};

QAccessibleInterface* makeFor(const QString& className, QObject* object) {
    // Asked for each class of the object from the most derived: a view of a class of its own
    // with a reading of its own (a factory of its own) is asked for it first.
    if (className != QLatin1String("QTableView")) return nullptr;
    auto* view = qobject_cast<QTableView*>(object);
    return view ? new HeadedTableAccessible(view, view->property(kHeadingRows).toInt()) : nullptr;
}

}  // namespace

void HeadedTableAccessible::install() {
    static const bool installed = (QAccessible::installFactory(&makeFor), true);
    Q_UNUSED(installed);
}

void HeadedTableAccessible::headWith(QTableView* view, int headingRows) {
    install();
    view->setProperty(kHeadingRows, headingRows);
}

HeadedTableAccessible::HeadedTableAccessible(QTableView* view, int headingRows)
    : ItemTableAccessible(view, QAccessible::Table), m_headingRows(std::max(headingRows, 0)) {}

HeadedTableAccessible::~HeadedTableAccessible() {
    forgetCells();
}

QTableView* HeadedTableAccessible::view() const {
    return static_cast<QTableView*>(widget());
}

int HeadedTableAccessible::modelColumns() const {
    const QAbstractItemModel* model = view()->model();
    return model ? model->columnCount(view()->rootIndex()) : 0;
}

int HeadedTableAccessible::columnCount() const {
    int shown = 0;
    for (int c = 0; c < modelColumns(); ++c) shown += !view()->isColumnHidden(c);
    return shown;
}

int HeadedTableAccessible::rowCount() const {
    const QAbstractItemModel* model = view()->model();
    return model ? std::max(0, model->rowCount(view()->rootIndex()) - m_headingRows) : 0;
}

int HeadedTableAccessible::tableColumn(int modelColumn) const {
    if (modelColumn < 0 || modelColumn >= modelColumns() || view()->isColumnHidden(modelColumn)) return -1;
    int column = 0;
    for (int c = 0; c < modelColumn; ++c) column += !view()->isColumnHidden(c);
    return column;
}

int HeadedTableAccessible::modelColumn(int column) const {
    if (column < 0) return -1;
    for (int c = 0, shown = 0; c < modelColumns(); ++c)
        if (!view()->isColumnHidden(c) && shown++ == column) return c;
    return -1;
}

QString HeadedTableAccessible::heading(int column) const {
    const QAbstractItemModel* model = view()->model();
    const int shown = modelColumn(column);
    if (!model || shown < 0) return {};
    const QModelIndex root = view()->rootIndex();
    if (m_headingRows > 0) {
        QStringList words;
        for (int r = 0; r < m_headingRows && r < model->rowCount(root); ++r) {
            QString text = model->index(r, shown, root).data().toString();
            // A heading over several columns may be held by the first of them alone.
            for (int from = shown - 1; text.isEmpty() && from >= 0; --from) {
                const QString there = model->index(r, from, root).data().toString();
                if (there.isEmpty()) continue;
                if (from + view()->columnSpan(r, from) > shown) text = there;
                break;
            }
            if (!text.isEmpty() && !words.contains(text)) words << text;
        }
        return words.join(u' ');
    }
    QString words = model->headerData(shown, Qt::Horizontal, Qt::AccessibleTextRole).toString().trimmed();
    if (words.isEmpty()) {
        words = model->headerData(shown, Qt::Horizontal, Qt::DisplayRole).toString().trimmed();
        // What a model gives a column it has no caption for is its number: words only where the
        // user reads it too.
        if (view()->horizontalHeader()->isHidden() && words == QString::number(shown + 1)) words.clear();
    }
    if (words.isEmpty() && columnCount() == 1) words = widget()->accessibleName().trimmed();
    return words;
}

QString HeadedTableAccessible::rowHeading(int modelRow) const {
    const QAbstractItemModel* model = view()->model();
    if (!model || modelRow < m_headingRows) return {};
    const QString number = QString::number(modelRow - m_headingRows + 1);
    // The model's words for a row stand for its number only in a table whose rows are all data.
    if (m_headingRows > 0 || view()->verticalHeader()->isHidden()) return number;
    QString words = model->headerData(modelRow, Qt::Vertical, Qt::AccessibleTextRole).toString().trimmed();
    if (words.isEmpty()) words = model->headerData(modelRow, Qt::Vertical, Qt::DisplayRole).toString().trimmed();
    return words.isEmpty() ? number : words;
}

QModelIndex HeadedTableAccessible::indexAt(int row, int column) const {
    const QAbstractItemModel* model = view()->model();
    const int shown = modelColumn(column);
    if (!model || shown < 0 || row < 0 || row >= rowCount()) return {};
    return model->index(row + m_headingRows, shown, view()->rootIndex());
}

int HeadedTableAccessible::rowOf(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != view()->model() || index.parent() != view()->rootIndex()) return -1;
    return index.row() >= m_headingRows ? index.row() - m_headingRows : -1;
}

int HeadedTableAccessible::columnOf(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != view()->model() || index.parent() != view()->rootIndex()) return -1;
    return tableColumn(index.column());
}

QAccessibleInterface* HeadedTableAccessible::cellFor(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != view()->model() || index.parent() != view()->rootIndex()) return nullptr;
    return made(placeOf(index.row(), index.column()));
}

void HeadedTableAccessible::forgetCells() const {
    for (const QAccessible::Id id : std::as_const(m_cells)) QAccessible::deleteAccessibleInterface(id);
    m_cells.clear();
}

QAccessibleInterface* HeadedTableAccessible::made(int index) const {
    const QAbstractItemModel* model = view()->model();
    const QSize shape(modelColumns(), model ? model->rowCount(view()->rootIndex()) : 0);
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

int HeadedTableAccessible::placeOf(int modelRow, int modelColumn) const {
    return (modelRow + 1) * (modelColumns() + 1) + modelColumn + 1;
}

int HeadedTableAccessible::places() const {
    const QAbstractItemModel* model = view()->model();
    if (!model || modelColumns() == 0) return 0;
    return (model->rowCount(view()->rootIndex()) + 1) * (modelColumns() + 1);
}

int HeadedTableAccessible::childCount() const {
    return places() + (openMenu() ? 1 : 0);
}

QAccessibleInterface* HeadedTableAccessible::child(int index) const {
    const int cells = places();
    if (index == cells) return openMenu();
    return index >= 0 && index < cells ? made(index) : nullptr;
}

int HeadedTableAccessible::indexOfChild(const QAccessibleInterface* child) const {
    if (isOpenMenu(child)) return places();
    const auto* cell = dynamic_cast<const CellAccessible*>(child);
    if (!cell || cell->view() != view() || !cell->isValid()) return -1;
    return placeOf(cell->row(), cell->column());
}

}  // namespace tavo
