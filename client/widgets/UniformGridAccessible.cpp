#include "client/widgets/UniformGridAccessible.h"

#include "client/widgets/ItemCellState.h"
#include "client/widgets/UniformGridView.h"

#include <QItemSelectionModel>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace tavo {

namespace {

// One row of the list, asked for by a reader. It keeps the row, not the text: what it tells is
// read from the model when asked. It is the row's cell of the list's one-column table, and its
// action toggles it in or out of the selection as a list view's item's does.
class ItemAccessible final : public QAccessibleInterface,
                             public QAccessibleTableCellInterface,
                             public QAccessibleActionInterface {
public:
    ItemAccessible(UniformGridView* view, int row) : m_view(view), m_row(row) {}

    int row() const { return m_row; }
    const UniformGridView* view() const { return m_view.data(); }

    bool isValid() const override { return index().isValid(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return m_view ? QAccessible::queryAccessibleInterface(m_view.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    void setText(QAccessible::Text, const QString&) override {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableCellInterface) return static_cast<QAccessibleTableCellInterface*>(this);
        if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    // The cell.
    bool isSelected() const override {
        const QModelIndex at = index();
        return at.isValid() && m_view->selectionModel() && m_view->selectionModel()->isSelected(at);
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return 0; }
    int rowIndex() const override { return m_row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

    // The action.
    QStringList actionNames() const override { return {toggleAction()}; }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    void doAction(const QString& action) override {
        if (action != toggleAction()) return;
        const QModelIndex at = index();
        QItemSelectionModel* picked = m_view ? m_view->selectionModel() : nullptr;
        if (!at.isValid() || !picked) return;
        const QAbstractItemView::SelectionMode mode = m_view->selectionMode();
        if (mode == QAbstractItemView::NoSelection) return;
        if (!isSelected()) {
            if (mode == QAbstractItemView::SingleSelection) m_view->clearSelection();
            picked->select(at, QItemSelectionModel::Select);
            return;
        }
        // Where the user cannot empty the selection, neither can the action take its last item.
        const bool canEmpty = mode == QAbstractItemView::MultiSelection || mode == QAbstractItemView::ExtendedSelection;
        if (!canEmpty &&
            QAccessible::queryAccessibleInterface(m_view.data())->tableInterface()->selectedCellCount() <= 1)
            return;
        picked->select(at, QItemSelectionModel::Deselect);
    }

    QString text(QAccessible::Text t) const override { return ItemSpokenText(index(), t); }

    QRect rect() const override {
        const QModelIndex at = index();
        return at.isValid() ? ItemOnScreen(*m_view, m_view->visualRect(at)) : QRect();
    }

    QAccessible::State state() const override {
        QAccessible::State st;
        const QModelIndex at = index();
        if (!at.isValid()) {
            st.invalid = true;
            return st;
        }
        const QRect shown(m_view->mapToGlobal(QPoint(0, 0)), m_view->size());
        if (!shown.intersects(rect())) st.invisible = true;
        AddItemSelectionState(st, *m_view, at);
        if (!(at.flags() & Qt::ItemIsEnabled)) st.disabled = true;
        return st;
    }

private:
    QModelIndex index() const {
        if (!m_view || !m_view->model()) return {};
        return m_view->model()->index(m_row, 0, m_view->rootIndex());
    }

    QPointer<UniformGridView> m_view;
    int m_row;
};

QAccessibleInterface* makeFor(const QString&, QObject* object) {
    if (auto* view = qobject_cast<UniformGridView*>(object)) return new UniformGridAccessible(view);
    return nullptr;
}

}  // namespace

UniformGridAccessible::UniformGridAccessible(UniformGridView* view) : QAccessibleWidget(view, QAccessible::List) {
    m_madeAt = view->m_listChanges;
}

UniformGridAccessible::~UniformGridAccessible() {
    forgetItems();
}

void UniformGridAccessible::install() {
    static const bool installed = [] {
        QAccessible::installFactory(&makeFor);
        return true;
    }();
    Q_UNUSED(installed);
}

UniformGridView* UniformGridAccessible::view() const {
    return static_cast<UniformGridView*>(widget());
}

void UniformGridAccessible::forgetItems() const {
    // The registry owns the items once they have ids; deleting by id also forgets the id.
    for (const QAccessible::Id id : std::as_const(m_items)) QAccessible::deleteAccessibleInterface(id);
    m_items.clear();
}

QAccessible::Role UniformGridAccessible::role() const {
    return QAccessible::List;
}

int UniformGridAccessible::childCount() const {
    return view()->count();
}

QAccessibleInterface* UniformGridAccessible::child(int index) const {
    UniformGridView* v = view();
    if (index < 0 || index >= v->count()) return nullptr;
    if (m_madeAt != v->m_listChanges) {
        forgetItems();
        m_madeAt = v->m_listChanges;
    }
    if (const auto found = m_items.constFind(index); found != m_items.constEnd()) {
        if (QAccessibleInterface* item = QAccessible::accessibleInterface(*found)) return item;
    }
    auto* item = new ItemAccessible(v, index);
    m_items.insert(index, QAccessible::registerAccessibleInterface(item));
    return item;
}

int UniformGridAccessible::indexOfChild(const QAccessibleInterface* child) const {
    const auto* item = dynamic_cast<const ItemAccessible*>(child);
    if (!item || item->view() != view() || !item->isValid()) return -1;
    return item->row();
}

QAccessibleInterface* UniformGridAccessible::childAt(int x, int y) const {
    const UniformGridView* v = view();
    const QModelIndex at = v->indexAt(v->viewport()->mapFromGlobal(QPoint(x, y)));
    return at.isValid() ? child(at.row()) : nullptr;
}

void* UniformGridAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessibleInterface* UniformGridAccessible::focusChild() const {
    const UniformGridView* v = view();
    const QModelIndex current = v->currentIndex();
    if (!current.isValid() || current.parent() != v->rootIndex()) return nullptr;
    return child(current.row());
}

void UniformGridAccessible::forEachSelectedRow(const std::function<bool(int)>& take) const {
    const UniformGridView* v = view();
    const QItemSelectionModel* picked = v->selectionModel();
    const QAbstractItemModel* model = v->model();
    if (!picked || !model) return;
    // The runs of picked rows, joined where they meet or overlap, so that each row comes once.
    QList<std::pair<int, int>> runs;
    for (const QItemSelectionRange& range : picked->selection())
        if (range.parent() == v->rootIndex() && range.left() <= 0 && range.right() >= 0)
            runs.append({range.top(), range.bottom()});
    std::sort(runs.begin(), runs.end());
    const QModelIndex root = v->rootIndex();
    int next = 0;  // the first row not yet looked at
    for (const auto& [top, bottom] : std::as_const(runs)) {
        for (int row = std::max(top, next); row <= bottom; ++row) {
            const Qt::ItemFlags flags = model->index(row, 0, root).flags();
            if ((flags & Qt::ItemIsSelectable) && (flags & Qt::ItemIsEnabled) && !take(row)) return;
        }
        next = std::max(next, bottom + 1);
    }
}

QAccessibleInterface* UniformGridAccessible::cellAt(int row, int column) const {
    return column == 0 ? child(row) : nullptr;
}

QString UniformGridAccessible::columnDescription(int column) const {
    const QAbstractItemModel* model = view()->model();
    if (column != 0 || !model) return {};
    const QString words = model->headerData(0, Qt::Horizontal, Qt::AccessibleTextRole).toString().trimmed();
    return words.isEmpty() ? view()->accessibleName().trimmed() : words;
}

int UniformGridAccessible::selectedCellCount() const {
    int n = 0;
    forEachSelectedRow([&n](int) {
        ++n;
        return true;
    });
    return n;
}

QList<QAccessibleInterface*> UniformGridAccessible::selectedCells() const {
    QList<QAccessibleInterface*> cells;
    forEachSelectedRow([&](int row) {
        cells.append(child(row));
        return true;
    });
    return cells;
}

int UniformGridAccessible::selectedColumnCount() const {
    return isColumnSelected(0) ? 1 : 0;
}

int UniformGridAccessible::selectedRowCount() const {
    return selectedCellCount();
}

int UniformGridAccessible::columnCount() const {
    return view()->model() ? 1 : 0;
}

int UniformGridAccessible::rowCount() const {
    return view()->count();
}

QList<int> UniformGridAccessible::selectedColumns() const {
    return isColumnSelected(0) ? QList<int>{0} : QList<int>{};
}

QList<int> UniformGridAccessible::selectedRows() const {
    QList<int> rows;
    forEachSelectedRow([&rows](int row) {
        rows.append(row);
        return true;
    });
    return rows;
}

bool UniformGridAccessible::isColumnSelected(int column) const {
    const UniformGridView* v = view();
    return column == 0 && v->selectionModel() && v->selectionModel()->isColumnSelected(0, v->rootIndex());
}

bool UniformGridAccessible::isRowSelected(int row) const {
    const UniformGridView* v = view();
    return v->selectionModel() && v->selectionModel()->isRowSelected(row, v->rootIndex());
}

bool UniformGridAccessible::selectRow(int row) {
    UniformGridView* v = view();
    if (!v->model() || !v->selectionModel()) return false;
    const QModelIndex at = v->model()->index(row, 0, v->rootIndex());
    if (!at.isValid()) return false;
    QItemSelectionModel* picked = v->selectionModel();
    switch (v->selectionMode()) {
        case QAbstractItemView::NoSelection:
            return false;
        case QAbstractItemView::SingleSelection:
            v->clearSelection();
            break;
        case QAbstractItemView::ContiguousSelection:
            // A row away from the run starts a new one.
            if ((row == 0 || !picked->isRowSelected(row - 1, v->rootIndex())) &&
                !picked->isRowSelected(row + 1, v->rootIndex()))
                v->clearSelection();
            break;
        default:
            break;
    }
    picked->select(at, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    return true;
}

bool UniformGridAccessible::unselectRow(int row) {
    UniformGridView* v = view();
    if (!v->model() || !v->selectionModel()) return false;
    const QModelIndex at = v->model()->index(row, 0, v->rootIndex());
    if (!at.isValid()) return false;
    QItemSelection dropped(at, at);
    switch (v->selectionMode()) {
        case QAbstractItemView::SingleSelection:
            // Once an item is picked the user cannot go back to none.
            if (selectedRowCount() == 1) return false;
            break;
        case QAbstractItemView::ContiguousSelection:
            if (selectedRowCount() == 1) return false;
            // Taken from inside the run, the rows below it go too, so the run stays one.
            if ((row == 0 || v->selectionModel()->isRowSelected(row - 1, v->rootIndex())) &&
                v->selectionModel()->isRowSelected(row + 1, v->rootIndex()))
                dropped = QItemSelection(at, v->model()->index(rowCount() - 1, 0, v->rootIndex()));
            break;
        default:
            break;
    }
    v->selectionModel()->select(dropped, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    return true;
}

bool UniformGridAccessible::selectColumn(int column) {
    UniformGridView* v = view();
    if (column != 0 || !v->selectionModel() || rowCount() == 0) return false;
    const QAbstractItemView::SelectionMode mode = v->selectionMode();
    // The one column is the whole list: only a list that may pick many can pick it.
    if (mode == QAbstractItemView::NoSelection || (mode == QAbstractItemView::SingleSelection && rowCount() > 1))
        return false;
    v->selectionModel()->select(
        QItemSelection(v->model()->index(0, 0, v->rootIndex()), v->model()->index(rowCount() - 1, 0, v->rootIndex())),
        QItemSelectionModel::Select);
    return true;
}

bool UniformGridAccessible::unselectColumn(int column) {
    UniformGridView* v = view();
    if (column != 0 || !v->selectionModel()) return false;
    const QAbstractItemView::SelectionMode mode = v->selectionMode();
    if (mode != QAbstractItemView::MultiSelection && mode != QAbstractItemView::ExtendedSelection) return false;
    v->clearSelection();
    return true;
}

void UniformGridAccessible::modelChange(QAccessibleTableModelChangeEvent*) {
    // Nothing to follow here: the items made are let go at the next ask after any change to the
    // list, which the view counts.
}

}  // namespace tavo
