/*
 * Gives a UniformGridView its accessible side: a factory, installed once per process, makes a
 * UniformGridAccessible for each such view, and that object serves the view's rows as
 * ItemAccessible cells of a one-column table. Items are made only in child(), handed to Qt's
 * registry, and cached by row in m_items until the view's m_listChanges moves past m_madeAt; then
 * all are deleted by id. Each item keeps only a guarded view pointer and a row, and reads its
 * text, rectangle and state from the model on every call. Selection queries all go through
 * forEachSelectedRow, which walks the selection model's ranges.
 */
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
    // The row is fixed here; when the list changes, the parent's child() deletes this item by id
    // instead of moving its row.
    ItemAccessible(UniformGridView* view, int row) : m_view(view), m_row(row) {}

    int row() const { return m_row; }
    const UniformGridView* view() const { return m_view.data(); }

    bool isValid() const override { return index().isValid(); }
    QObject* object() const override { return nullptr; }
    // Null once the view is gone; otherwise the native window of the view's top-level widget.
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

    // Only the cell and action interfaces are offered; any other type gives nullptr.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableCellInterface) return static_cast<QAccessibleTableCellInterface*>(this);
        if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    // The cell.
    bool isSelected() const override {
        const QModelIndex at = index();
        // A view may have no selection model, so that is checked before asking it.
        return at.isValid() && m_view->selectionModel() && m_view->selectionModel()->isSelected(at);
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return 0; }
    int rowIndex() const override { return m_row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    // The view's own interface, which the factory makes a UniformGridAccessible.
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
        // With NoSelection the action changes nothing.
        if (mode == QAbstractItemView::NoSelection) return;
        if (!isSelected()) {
            // Clearing first keeps a single-selection view at one row: with row 3 picked, toggling
            // row 5 clears 3, then picks 5.
            if (mode == QAbstractItemView::SingleSelection) m_view->clearSelection();
            picked->select(at, QItemSelectionModel::Select);
            return;
        }
        // Where the user cannot empty the selection, neither can the action take its last item.
        const bool canEmpty = mode == QAbstractItemView::MultiSelection || mode == QAbstractItemView::ExtendedSelection;
        // Deselecting is refused when the view's table reports one selected cell or fewer, so in
        // single or contiguous mode toggling the only picked row leaves it picked.
        if (!canEmpty &&
            QAccessible::queryAccessibleInterface(m_view.data())->tableInterface()->selectedCellCount() <= 1)
            return;
        picked->select(at, QItemSelectionModel::Deselect);
    }

    QString text(QAccessible::Text t) const override { return ItemSpokenText(index(), t); }

    QRect rect() const override {
        const QModelIndex at = index();
        // A row that no longer resolves, or a deleted view, gives an empty rectangle.
        return at.isValid() ? ItemOnScreen(*m_view, m_view->visualRect(at)) : QRect();
    }

    QAccessible::State state() const override {
        QAccessible::State st;
        const QModelIndex at = index();
        if (!at.isValid()) {
            st.invalid = true;
            return st;
        }
        // The view's area in global coordinates, set against rect(), so an item scrolled out of it
        // is marked invisible.
        const QRect shown(m_view->mapToGlobal(QPoint(0, 0)), m_view->size());
        if (!shown.intersects(rect())) st.invisible = true;
        AddItemSelectionState(st, *m_view, at);
        if (!(at.flags() & Qt::ItemIsEnabled)) st.disabled = true;
        return st;
    }

private:
    // Rebuilt on each call from the row and the root, so it becomes invalid once the view or model
    // is gone or the row is past the model's row count; isValid() rests on this.
    QModelIndex index() const {
        if (!m_view || !m_view->model()) return {};
        return m_view->model()->index(m_row, 0, m_view->rootIndex());
    }

    QPointer<UniformGridView> m_view;
    int m_row;
};

// Returns null for any object that is not a UniformGridView, leaving it to other factories.
QAccessibleInterface* makeFor(const QString&, QObject* object) {
    if (auto* view = qobject_cast<UniformGridView*>(object)) return new UniformGridAccessible(view);
    return nullptr;
}

}  // namespace

UniformGridAccessible::UniformGridAccessible(UniformGridView* view) : ItemTableAccessible(view, QAccessible::List) {
    // Starting at the view's current count keeps the first child() from clearing an empty cache
    // for nothing.
    m_madeAt = view->m_listChanges;
}

UniformGridAccessible::~UniformGridAccessible() {
    // Items registered by this object are deleted with it, so none outlives the view's interface.
    forgetItems();
}

void UniformGridAccessible::install() {
    // The static's initializer runs once, so every view's constructor may call this.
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
    // The list changed since the items were made: with the view at 4 and m_madeAt at 3, every
    // cached item is deleted and 4 is stored before a new item is made.
    if (m_madeAt != v->m_listChanges) {
        forgetItems();
        m_madeAt = v->m_listChanges;
    }
    if (const auto found = m_items.constFind(index); found != m_items.constEnd()) {
        // A cached id may no longer resolve to an interface; then a new item is made and its id
        // replaces the old one in the hash.
        if (QAccessibleInterface* item = QAccessible::accessibleInterface(*found)) return item;
    }
    auto* item = new ItemAccessible(v, index);
    // The registry owns the item from here; forgetItems() deletes it through its id.
    m_items.insert(index, QAccessible::registerAccessibleInterface(item));
    return item;
}

int UniformGridAccessible::indexOfChild(const QAccessibleInterface* child) const {
    const auto* item = dynamic_cast<const ItemAccessible*>(child);
    // Interfaces of another kind, of another view, or whose row no longer exists give -1.
    if (!item || item->view() != view() || !item->isValid()) return -1;
    return item->row();
}

void UniformGridAccessible::forEachSelectedRow(const std::function<bool(int)>& take) const {
    const UniformGridView* v = view();
    const QItemSelectionModel* picked = v->selectionModel();
    const QAbstractItemModel* model = v->model();
    if (!picked || !model) return;
    // The runs of picked rows, joined where they meet or overlap, so that each row comes once.
    QList<std::pair<int, int>> runs;
    // Only ranges under the view's root that cover column 0 name rows of the list.
    for (const QItemSelectionRange& range : picked->selection())
        if (range.parent() == v->rootIndex() && range.left() <= 0 && range.right() >= 0)
            runs.append({range.top(), range.bottom()});
    // Sorted by top, then bottom, so the walk below moves only down the list.
    std::sort(runs.begin(), runs.end());
    const QModelIndex root = v->rootIndex();
    int next = 0;  // the first row not yet looked at
    for (const auto& [top, bottom] : std::as_const(runs)) {
        // With runs (2,5) and (4,8), the first visits 2 to 5 and sets next to 6; the second starts
        // at max(4,6), 6, so rows 4 and 5 are not visited again.
        for (int row = std::max(top, next); row <= bottom; ++row) {
            const Qt::ItemFlags flags = model->index(row, 0, root).flags();
            // A false return from take ends the whole walk, not only the run.
            if ((flags & Qt::ItemIsSelectable) && (flags & Qt::ItemIsEnabled) && !take(row)) return;
        }
        // max keeps a run lying inside an earlier one from moving next back up the list.
        next = std::max(next, bottom + 1);
    }
}

QAccessibleInterface* UniformGridAccessible::cellFor(const QModelIndex& index) const {
    // rowOf rejects indexes that are not this list's, so foreign indexes never make an item.
    const int row = rowOf(index);
    return row >= 0 ? child(row) : nullptr;
}

QModelIndex UniformGridAccessible::indexAt(int row, int column) const {
    const UniformGridView* v = view();
    // The list has only column 0; other columns and out-of-range rows give an invalid index.
    if (column != 0 || !v->model() || row < 0 || row >= v->count()) return {};
    return v->model()->index(row, 0, v->rootIndex());
}

int UniformGridAccessible::rowOf(const QModelIndex& index) const {
    const UniformGridView* v = view();
    if (!index.isValid() || index.model() != v->model() || index.parent() != v->rootIndex() || index.column() != 0)
        return -1;
    // An index whose row is past count() is treated as not in the list.
    return index.row() < v->count() ? index.row() : -1;
}

QString UniformGridAccessible::heading(int column) const {
    const QAbstractItemModel* model = view()->model();
    if (column != 0 || !model) return {};
    const QString words = model->headerData(0, Qt::Horizontal, Qt::AccessibleTextRole).toString().trimmed();
    // Header text that is empty after trimming falls back to the view's accessible name.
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
        // Each selected row gets its item made and registered through child(), as a reader would
        // ask for it.
        cells.append(child(row));
        return true;
    });
    return cells;
}

int UniformGridAccessible::columnCount() const {
    // Without a model the table has no column at all.
    return view()->model() ? 1 : 0;
}

int UniformGridAccessible::rowCount() const {
    return view()->count();
}

QList<int> UniformGridAccessible::selectedRows() const {
    QList<int> rows;
    forEachSelectedRow([&rows](int row) {
        rows.append(row);
        return true;
    });
    return rows;
}

}  // namespace tavo
