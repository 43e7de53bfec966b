#include "client/widgets/UniformGridAccessible.h"

#include "client/widgets/UniformGridView.h"

#include <QItemSelectionModel>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace tavo {

namespace {

// One row of the list, asked for by a reader. It keeps the row, not the text: what it tells is
// read from the model when asked.
class ItemAccessible final : public QAccessibleInterface {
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

    QString text(QAccessible::Text t) const override {
        const QModelIndex at = index();
        if (!at.isValid()) return {};
        switch (t) {
            case QAccessible::Name: {
                const QString spoken = at.data(Qt::AccessibleTextRole).toString();
                return spoken.isEmpty() ? at.data(Qt::DisplayRole).toString() : spoken;
            }
            case QAccessible::Description:
                return at.data(Qt::AccessibleDescriptionRole).toString();
            default:
                return {};
        }
    }

    QRect rect() const override {
        const QModelIndex at = index();
        if (!at.isValid()) return {};
        const QRect shown = m_view->visualRect(at);
        if (shown.isNull()) return {};
        return shown.translated(m_view->viewport()->mapToGlobal(QPoint(0, 0)));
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
        if (const QItemSelectionModel* picked = m_view->selectionModel()) {
            if (picked->isSelected(at)) st.selected = true;
            if (picked->currentIndex() == at) st.focused = true;
        }
        const Qt::ItemFlags flags = at.flags();
        if (flags & Qt::ItemIsSelectable) {
            st.selectable = true;
            st.focusable = true;
            if (m_view->selectionMode() == QAbstractItemView::MultiSelection) st.multiSelectable = true;
            if (m_view->selectionMode() == QAbstractItemView::ExtendedSelection) st.extSelectable = true;
        }
        if (!(flags & Qt::ItemIsEnabled)) st.disabled = true;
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

QAccessibleInterface* UniformGridAccessible::focusChild() const {
    const UniformGridView* v = view();
    const QModelIndex current = v->currentIndex();
    if (!current.isValid() || current.parent() != v->rootIndex()) return nullptr;
    return child(current.row());
}

}  // namespace tavo
