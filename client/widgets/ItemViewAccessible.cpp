/*
 * Gives assistive technology a table reading of a QTreeView or QListView, with one interface per
 * item and, for a tree, one per column heading. A factory installed once makes an
 * ItemViewAccessible for views of those two exact classes, and that table turns child numbers into
 * rows and columns shown, a tree's first row of children being its headings. ItemAccessible and
 * HeadingAccessible objects are made only when asked for and handed to QAccessible's registry, and
 * their ids are kept by model index or by column. Each lookup first calls follow(), which deletes
 * those ids when the view gets another model or its rows or columns change. Items and headings
 * keep only a guarded view pointer and read the model and view live each time.
 */
#include "client/widgets/ItemViewAccessible.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListView>
#include <QTreeView>
#include <QWindow>
#include "client/widgets/ItemCellState.h"

namespace tavo {

namespace {

// Finds the table interface the registry holds for the view: nullptr for a null view, or when the
// interface made for it is of another class.
ItemViewAccessible* tableOf(QAbstractItemView* view) {
    return view ? dynamic_cast<ItemViewAccessible*>(QAccessible::queryAccessibleInterface(view)) : nullptr;
}

// One item of the view, asked for by a reader. It keeps the item, not its text or its place:
// what it tells is read from the model and the view when asked.
class ItemAccessible final : public QAccessibleInterface,
                             public QAccessibleTableCellInterface,
                             public QAccessibleActionInterface {
public:
    // The index is kept persistent, so it follows its row when rows move and turns invalid when
    // the row is removed.
    ItemAccessible(QAbstractItemView* view, const QModelIndex& index) : m_view(view), m_index(index) {}

    const QAbstractItemView* view() const { return m_view.data(); }
    // An index from a model other than the view's current one reads as invalid, as does any index
    // once the view is gone. Every reading below goes through here, so an item made for a replaced
    // model answers as invalid instead of reading the old model.
    QModelIndex index() const {
        return m_view && m_view->model() == m_index.model() ? QModelIndex(m_index) : QModelIndex();
    }

    bool isValid() const override { return index().isValid(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return tableOf(m_view.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}

    // A tickable item is a check box in either view; otherwise the role follows the view's class,
    // tree item or list item.
    QAccessible::Role role() const override {
        if (IsTickable(index())) return QAccessible::CheckBox;
        return qobject_cast<const QTreeView*>(m_view.data()) ? QAccessible::TreeItem : QAccessible::ListItem;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableCellInterface) return static_cast<QAccessibleTableCellInterface*>(this);
        if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    // For an invalid item the text is asked for with an invalid index.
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
        // The view's area in global coordinates; an item scrolled wholly out of it is still
        // reported, flagged invisible.
        const QRect shown(m_view->mapToGlobal(QPoint(0, 0)), m_view->size());
        if (!shown.intersects(rect())) st.invisible = true;
        AddItemSelectionState(st, *m_view, at);
        st.disabled = !(at.flags() & Qt::ItemIsEnabled);
        AddTickState(st, at);
        // Expansion is told only for column 0 of a tree item that has children; collapsed is
        // always the opposite of expanded.
        if (const auto* tree = qobject_cast<const QTreeView*>(m_view.data());
            tree && at.column() == 0 && at.model()->hasChildren(at)) {
            st.expandable = true;
            st.expanded = tree->isExpanded(at);
            st.collapsed = !st.expanded;
        }
        return st;
    }

    // The cell.
    bool isSelected() const override {
        const QModelIndex at = index();
        return at.isValid() && m_view->selectionModel() && m_view->selectionModel()->isSelected(at);
    }
    // headingFor gives nullptr for a list, so a list item has no header cells, while a tree item
    // has the one heading of its column.
    QList<QAccessibleInterface*> columnHeaderCells() const override {
        const ItemViewAccessible* table = tableOf(m_view.data());
        QAccessibleInterface* heading = table ? table->headingFor(columnIndex()) : nullptr;
        return heading ? QList<QAccessibleInterface*>{heading} : QList<QAccessibleInterface*>{};
    }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    // Column and row are asked of the table, so a list's shown model column reads as 0 and a tree
    // item's row is its place among the rows shown; both are -1 when no ItemViewAccessible is
    // found for the view.
    int columnIndex() const override {
        const ItemViewAccessible* table = tableOf(m_view.data());
        return table ? table->columnOf(index()) : -1;
    }
    int rowIndex() const override {
        const ItemViewAccessible* table = tableOf(m_view.data());
        return table ? table->rowOf(index()) : -1;
    }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

    // The action: an item the user ticks is ticked or unticked by it, any other is picked or
    // let go, as a click does.
    QStringList actionNames() const override { return {toggleAction()}; }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    // Only the toggle action acts, and only while the view exists; ToggleItem is given index(),
    // which is invalid once the item's row is gone or the model is replaced.
    void doAction(const QString& action) override {
        if (action == toggleAction() && m_view) ToggleItem(*m_view, index());
    }

private:
    // Null once the view is destroyed; each method that touches the view checks it first, directly
    // or through index().
    QPointer<QAbstractItemView> m_view;
    QPersistentModelIndex m_index;
};

// The heading of a tree's column: its words (see heading()), at the header's place.
class HeadingAccessible final : public QAccessibleInterface {
public:
    // The column is a model column of the tree; headingFor only makes headings for columns from 0
    // up to, but not including, columnCount().
    HeadingAccessible(QTreeView* view, int column) : m_view(view), m_column(column) {}

    const QTreeView* view() const { return m_view.data(); }
    int column() const { return m_column; }

    // Valid while the view and a model exist and the column is below the model's column count at
    // the view's root, so a heading turns invalid when columns are removed past it.
    bool isValid() const override {
        return m_view && m_view->model() && m_column < m_view->model()->columnCount(m_view->rootIndex());
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return tableOf(m_view.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::ColumnHeader; }
    void setText(QAccessible::Text, const QString&) override {}
    // Only the name is given, taken from the table's heading(); a column without words has an
    // empty name.
    QString text(QAccessible::Text t) const override {
        const ItemViewAccessible* table = tableOf(m_view.data());
        return t == QAccessible::Name && table && isValid() ? table->heading(m_column) : QString();
    }
    // The global place of the header section: for a section at viewport x 120, 80 wide, in a
    // header 24 high, the rectangle is 80 by 24, starting at the header's point (120, 0) mapped to
    // the screen. It is empty while the header is hidden.
    QRect rect() const override {
        if (!isValid() || m_view->header()->isHidden()) return {};
        const QHeaderView* header = m_view->header();
        return QRect(header->mapToGlobal(QPoint(header->sectionViewportPosition(m_column), 0)),
                     QSize(header->sectionSize(m_column), header->height()));
    }
    QAccessible::State state() const override {
        QAccessible::State st;
        if (!isValid()) {
            st.invalid = true;
            return st;
        }
        // A heading of a hidden header or a hidden column stays a child, flagged invisible, so the
        // numbers of the children after it do not shift.
        st.invisible = m_view->header()->isHidden() || m_view->isColumnHidden(m_column);
        return st;
    }

private:
    QPointer<QTreeView> m_view;
    int m_column;
};

// QAccessible asks the factory with each class name of the object, from the most derived up. A
// QTreeWidget is therefore first asked about as "QTreeWidget", refused here, and then made for as
// "QTreeView".
QAccessibleInterface* makeFor(const QString& className, QObject* object) {
    // Asked for each class of the object from the most derived: a view of a class of its own
    // with its own reading (a factory of its own) is asked for it first.
    if (className != QLatin1String("QTreeView") && className != QLatin1String("QListView")) return nullptr;
    // An object that passes the name check but is not an item view gets no interface.
    if (auto* view = qobject_cast<QAbstractItemView*>(object)) return new ItemViewAccessible(view);
    return nullptr;
}

}  // namespace

// The base's role is fixed here from the view's class, the same choice role() below makes.
ItemViewAccessible::ItemViewAccessible(QAbstractItemView* view)
    : ItemTableAccessible(view, qobject_cast<QTreeView*>(view) ? QAccessible::Tree : QAccessible::List) {}

// Watches are cut before forgetting, so no model signal reaches the drop handler while the object
// is being destroyed; then every item and heading handed out is deleted from the registry.
ItemViewAccessible::~ItemViewAccessible() {
    for (const QMetaObject::Connection& c : std::as_const(m_watch)) QObject::disconnect(c);
    forget();
}

// The static local is set once per process, and the comma makes installFactory run as part of that
// one initialisation; later calls do nothing.
void ItemViewAccessible::install() {
    static const bool installed = (QAccessible::installFactory(&makeFor), true);
    Q_UNUSED(installed);
}

bool ItemViewAccessible::isTree() const {
    return qobject_cast<const QTreeView*>(view()) != nullptr;
}

// Const because the lookups that call it are const; the caches are mutable.
void ItemViewAccessible::forget() const {
    // The registry owns what it has handed out ids for; deleting by id forgets the id too.
    for (const QAccessible::Id id : std::as_const(m_items)) QAccessible::deleteAccessibleInterface(id);
    for (const QAccessible::Id id : std::as_const(m_headings)) QAccessible::deleteAccessibleInterface(id);
    m_items.clear();
    m_headings.clear();
}

// Nothing happens while the model is the one already followed. Otherwise the old watches and all
// interfaces made are dropped before the new model is recorded and watched, so no id from the old
// model is looked up again.
void ItemViewAccessible::follow() const {
    QAbstractItemModel* model = view()->model();
    if (model == m_model) return;
    for (const QMetaObject::Connection& c : std::as_const(m_watch)) QObject::disconnect(c);
    m_watch.clear();
    forget();
    m_model = model;
    if (!model) return;
    // The view tells a reader of these changes only while one listens; the items made are let go
    // whoever asks.
    const auto drop = [this] { forget(); };
    // With the view as context, the connections also end when the view is destroyed.
    const QObject* context = view();
    // Every change that can shift rows or columns drops all interfaces, since their child numbers
    // may move. Data changes are not watched, as items read their texts live.
    m_watch << QObject::connect(model, &QAbstractItemModel::modelReset, context, drop)
            << QObject::connect(model, &QAbstractItemModel::layoutChanged, context, drop)
            << QObject::connect(model, &QAbstractItemModel::rowsInserted, context, drop)
            << QObject::connect(model, &QAbstractItemModel::rowsRemoved, context, drop)
            << QObject::connect(model, &QAbstractItemModel::rowsMoved, context, drop)
            << QObject::connect(model, &QAbstractItemModel::columnsInserted, context, drop)
            << QObject::connect(model, &QAbstractItemModel::columnsRemoved, context, drop)
            << QObject::connect(model, &QAbstractItemModel::columnsMoved, context, drop);
}

// A list shows one model column: table column 0 maps to the list's modelColumn and any other
// column to -1, so with modelColumn 2, column 0 gives 2 and column 1 gives -1. A tree maps each
// column to itself.
int ItemViewAccessible::modelColumn(int column) const {
    if (const auto* list = qobject_cast<const QListView*>(view())) return column == 0 ? list->modelColumn() : -1;
    return column;
}

// The caption's accessible text comes first, then its display text, then, for a view of one column
// only, the view's own accessible name.
QString ItemViewAccessible::heading(int column) const {
    const QAbstractItemModel* model = view()->model();
    const int shown = modelColumn(column);
    if (!model || shown < 0 || column >= columnCount()) return {};
    QString words = model->headerData(shown, Qt::Horizontal, Qt::AccessibleTextRole).toString().trimmed();
    if (words.isEmpty()) {
        words = model->headerData(shown, Qt::Horizontal, Qt::DisplayRole).toString().trimmed();
        // What a model gives a column it has no caption for is its number: words only where the
        // user reads it too.
        const auto* tree = qobject_cast<const QTreeView*>(view());
        const bool captionShown = tree && !tree->header()->isHidden();
        // A model's default caption is the column number counted from 1, so a list showing model
        // column 2 that gets "3" back has no words. The number is kept only where a visible tree
        // header also shows it to the user.
        if (!captionShown && words == QString::number(shown + 1)) words.clear();
    }
    if (words.isEmpty() && columnCount() == 1) words = widget()->accessibleName().trimmed();
    return words;
}

int ItemViewAccessible::columnCount() const {
    const QAbstractItemModel* model = view()->model();
    if (!model) return 0;
    // A list counts one column when its root has any and none otherwise; a tree counts every model
    // column at its root, hidden ones too.
    if (!isTree()) return model->columnCount(view()->rootIndex()) > 0 ? 1 : 0;
    return model->columnCount(view()->rootIndex());
}

int ItemViewAccessible::rowCount() const {
    const QAbstractItemModel* model = view()->model();
    if (!model) return 0;
    const auto* tree = qobject_cast<const QTreeView*>(view());
    if (!tree) return model->rowCount(view()->rootIndex());
    int rows = 0;
    // A tree counts its shown rows by walking indexBelow from the first, which takes time in step
    // with the rows shown; rowOf and indexAt walk the same way.
    for (QModelIndex at = indexAt(0, 0); at.isValid(); at = tree->indexBelow(at)) ++rows;
    return rows;
}

QModelIndex ItemViewAccessible::indexAt(int row, int column) const {
    const QAbstractItemModel* model = view()->model();
    const int shown = modelColumn(column);
    if (!model || row < 0 || shown < 0 || column >= columnCount()) return {};
    const QModelIndex root = view()->rootIndex();
    const auto* tree = qobject_cast<const QTreeView*>(view());
    // A list's row is the model row under the root, with no walk.
    if (!tree) return model->index(row, shown, root);
    // A tree's rows are those shown: its top rows not hidden and, under each expanded one, its own.
    int top = 0;
    while (top < model->rowCount(root) && tree->isRowHidden(top, root)) ++top;
    // The skip above finds the first shown top row; when all are hidden this index is invalid and
    // no row is found. For example, with top rows 0 and 1 hidden and row 2 expanded with two
    // children, table row 0 is top row 2, row 1 is its first child and row 2 its second.
    QModelIndex at = model->index(top, 0, root);
    for (int r = 0; r < row && at.isValid(); ++r) at = tree->indexBelow(at);
    // The walk is on column 0; the asked column is taken from the row found.
    return at.isValid() ? at.siblingAtColumn(shown) : QModelIndex();
}

int ItemViewAccessible::rowOf(const QModelIndex& index) const {
    // An invalid index, or one of another model, has no row.
    if (!index.isValid() || index.model() != view()->model()) return -1;
    const auto* tree = qobject_cast<const QTreeView*>(view());
    // A list item has a row only when it sits directly under the view's root.
    if (!tree) return index.parent() == view()->rootIndex() ? index.row() : -1;
    int row = 0;
    // Any column of a shown tree row gives that row, since column 0 is compared; a row under a
    // collapsed parent is never reached and gives -1.
    for (QModelIndex at = indexAt(0, 0); at.isValid(); at = tree->indexBelow(at), ++row)
        if (at == index.siblingAtColumn(0)) return row;
    return -1;
}

QAccessibleInterface* ItemViewAccessible::itemFor(const QModelIndex& index) const {
    // follow() runs first, so the ids of a replaced model are dropped before the lookup.
    follow();
    if (!index.isValid() || index.model() != view()->model()) return nullptr;
    // A cached id that the registry no longer holds an interface for is passed over, and a new
    // item is made whose id takes its place in the hash.
    if (const auto found = m_items.constFind(index); found != m_items.constEnd())
        if (QAccessibleInterface* item = QAccessible::accessibleInterface(*found)) return item;
    auto* item = new ItemAccessible(view(), index);
    // The registry owns the item from here; only its id is kept, and forget() deletes it again.
    m_items.insert(index, QAccessible::registerAccessibleInterface(item));
    return item;
}

QAccessibleInterface* ItemViewAccessible::headingFor(int column) const {
    follow();
    auto* tree = qobject_cast<QTreeView*>(view());
    // Only a tree has headings, and only for columns from 0 up to, but not including,
    // columnCount().
    if (!tree || column < 0 || column >= columnCount()) return nullptr;
    if (const auto found = m_headings.constFind(column); found != m_headings.constEnd())
        if (QAccessibleInterface* heading = QAccessible::accessibleInterface(*found)) return heading;
    auto* heading = new HeadingAccessible(tree, column);
    m_headings.insert(column, QAccessible::registerAccessibleInterface(heading));
    return heading;
}

QAccessible::Role ItemViewAccessible::role() const {
    return isTree() ? QAccessible::Tree : QAccessible::List;
}

int ItemViewAccessible::items() const {
    const int columns = columnCount();
    // A tree adds one row of headings: 5 rows shown in 3 columns make (5 + 1) × 3 = 18 children. A
    // list has one child per row, or none when it has no column.
    return isTree() ? (rowCount() + 1) * columns : rowCount() * columns;
}

int ItemViewAccessible::childCount() const {
    // An open menu, when openMenu() gives one, is the last child, after all items and headings.
    return items() + (openMenu() ? 1 : 0);
}

QAccessibleInterface* ItemViewAccessible::child(int index) const {
    // The child numbered items() is the open menu, and any number past it gives nullptr.
    if (const int shown = items(); index >= shown) return index == shown ? openMenu() : nullptr;
    const int columns = columnCount();
    if (index < 0 || columns == 0) return nullptr;
    if (!isTree()) return itemFor(indexAt(index, 0));
    // A tree's first row of children is its column headings, as in the view's events.
    const int row = index / columns - 1;
    return row < 0 ? headingFor(index) : itemFor(indexAt(row, index % columns));
}

int ItemViewAccessible::indexOfChild(const QAccessibleInterface* child) const {
    // The inverse of child(): an open menu is numbered items(), and a heading is numbered by its
    // column in the first row.
    if (isOpenMenu(child)) return items();
    const int columns = columnCount();
    if (const auto* heading = dynamic_cast<const HeadingAccessible*>(child))
        return heading->view() == view() && heading->isValid() ? heading->column() : -1;
    const auto* item = dynamic_cast<const ItemAccessible*>(child);
    if (!item || item->view() != view() || !item->isValid()) return -1;
    const int row = rowOf(item->index());
    if (row < 0) return -1;
    // A tree item in row 1, column 1 of three is numbered (1 + 1) × 3 + 1 = 7; a list item is
    // numbered by its row alone, as a list shows one column.
    return isTree() ? (row + 1) * columns + item->index().column() : row;
}

int ItemViewAccessible::columnOf(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != view()->model()) return -1;
    // A list's item maps to column 0 only when it is in the column the list shows; a tree's column
    // is the model column.
    if (const auto* list = qobject_cast<const QListView*>(view()))
        return index.column() == list->modelColumn() ? 0 : -1;
    return index.column();
}

}  // namespace tavo
