/*
 * Shows a command bar's parentless menu as a context menu belonging to a widget, so screen readers
 * find it under that widget. PopupOver keeps one child QMenu per widget, found again by its object
 * name, and refills it with the commands' actions on each showing. The factory, installed on first
 * use, gives only that named menu a ContextMenuAccessible. That reading names the widget as parent
 * and exposes each action as a CommandAccessible, made on request and cached by action.
 * OpenMenuOver returns the same child menu while it is visible.
 */
#include "client/widgets/ContextMenuOver.h"

#include <QAccessibleWidget>
#include <QAction>
#include <QHash>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace tavo {

namespace {

// This name links PopupOver, menuOf and makeFor: only menus carrying it are found again or given
// the reading below.
const QLatin1String kMenuName("tavoContextMenu");

QMenu* menuOf(const QWidget* over) {
    // Direct children only, so a menu with this name under a child widget is not taken for this
    // widget's own.
    return over->findChild<QMenu*>(kMenuName, Qt::FindDirectChildrenOnly);
}

// A command of the menu, read as Qt reads a menu's item: its words without the key mark, its
// key, whether it is available, ticked or the one the keyboard is on; its action runs it.
class CommandAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // Both pointers are QPointers, so a deleted menu or action turns isValid false instead of
    // leaving a dangling pointer.
    CommandAccessible(QMenu* menu, QAction* action) : m_menu(menu), m_action(action) {}

    QAction* action() const { return m_action.data(); }

    // An action that a later refill removed from the menu makes the item invalid, even if the
    // action still exists.
    bool isValid() const override { return m_menu && m_action && m_menu->actions().contains(m_action.data()); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_menu ? m_menu->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return m_menu ? QAccessible::queryAccessibleInterface(m_menu.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override {
        return m_action && m_action->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
    }
    void setText(QAccessible::Text, const QString&) override {}
    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        // Key marks are dropped from the name, so an action text of "&Save" reads "Save".
        if (t == QAccessible::Name) return QString(m_action->text()).remove(u'&');
        if (t == QAccessible::Accelerator) return m_action->shortcut().toString(QKeySequence::NativeText);
        return {};
    }
    QRect rect() const override {
        if (!isValid()) return {};
        const QRect at = m_menu->actionGeometry(m_action.data());
        // The geometry is in menu coordinates and is moved by the menu's screen origin; an action
        // with no geometry gives an empty rect.
        return at.isEmpty() ? QRect() : at.translated(m_menu->mapToGlobal(QPoint(0, 0)));
    }
    QAccessible::State state() const override {
        QAccessible::State st;
        if (!isValid()) {
            st.invalid = true;
            return st;
        }
        st.invisible = !m_action->isVisible() || !m_menu->isVisible();
        st.disabled = !m_action->isEnabled();
        st.focusable = !m_action->isSeparator();
        // Both flags follow the menu's active action, the item the keyboard or the mouse is on.
        st.focused = st.hotTracked = m_menu->activeAction() == m_action;
        st.checkable = m_action->isCheckable();
        st.checked = m_action->isChecked();
        return st;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override {
        // A disabled item or a separator offers no action, and doAction checks this list, so such
        // items cannot be run.
        return isValid() && m_action->isEnabled() && !m_action->isSeparator() ? QStringList{pressAction()}
                                                                              : QStringList{};
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    // As a click on it: the menu closes and the command runs.
    void doAction(const QString& name) override {
        if (name != pressAction() || !actionNames().contains(name)) return;
        // The action is held across hide so it is triggered only if it still exists afterwards;
        // the menu closes first, as it does on a click.
        const QPointer<QAction> action = m_action;
        m_menu->hide();
        if (action) action->trigger();
    }

private:
    QPointer<QMenu> m_menu;
    QPointer<QAction> m_action;
};

// A context menu shown over a widget, read as Qt reads a pop-up menu of commands, and as a child
// of that widget. Qt's own reading names a pop-up menu's window (the application) as its parent,
// and the application lists no pop-up menu, so a reader walking the windows never finds it.
class ContextMenuAccessible final : public QAccessibleWidget {
public:
    explicit ContextMenuAccessible(QMenu* menu) : QAccessibleWidget(menu, QAccessible::PopupMenu) {}
    ~ContextMenuAccessible() override {
        // Qt owns registered interfaces; deleting the cached IDs ends the command items together
        // with the menu's reading.
        for (const QAccessible::Id id : std::as_const(m_items)) QAccessible::deleteAccessibleInterface(id);
    }
    // Copying is deleted because a copy would delete the same registered IDs a second time.
    ContextMenuAccessible(const ContextMenuAccessible&) = delete;
    ContextMenuAccessible& operator=(const ContextMenuAccessible&) = delete;

    QAccessibleInterface* parent() const override {
        QWidget* over = menu()->parentWidget();
        // Falls back to Qt's own parent when the menu has no parent widget.
        return over ? QAccessible::queryAccessibleInterface(over) : QAccessibleWidget::parent();
    }
    // Separators count too, so child indexes match the positions in menu()->actions().
    int childCount() const override { return int(menu()->actions().size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<QAction*> actions = menu()->actions();
        return index >= 0 && index < actions.size() ? itemFor(actions.at(index)) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* item = dynamic_cast<const CommandAccessible*>(child);
        return item ? int(menu()->actions().indexOf(item->action())) : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // The coordinates given are screen coordinates; they are mapped into the menu's own before
        // the hit test.
        QAction* at = menu()->actionAt(menu()->mapFromGlobal(QPoint(x, y)));
        return at ? itemFor(at) : nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        QAction* active = menu()->activeAction();
        return active ? itemFor(active) : nullptr;
    }
    QString text(QAccessible::Text t) const override {
        const QString words = QAccessibleWidget::text(t);
        // When Qt gives no name, the title PopupOver copied from the commands is used, without its
        // key marks.
        return words.isEmpty() && t == QAccessible::Name ? QString(menu()->title()).remove(u'&') : words;
    }

private:
    QMenu* menu() const { return static_cast<QMenu*>(widget()); }
    QAccessibleInterface* itemFor(QAction* action) const {
        // A cached ID is reused only while Qt still holds an interface for it; otherwise a new
        // item is registered and replaces the stale ID.
        if (const auto found = m_items.constFind(action); found != m_items.constEnd())
            if (QAccessibleInterface* item = QAccessible::accessibleInterface(*found)) return item;
        auto* item = new CommandAccessible(menu(), action);
        m_items.insert(action, QAccessible::registerAccessibleInterface(item));
        return item;
    }

    // Mutable because the cache is filled from const overrides.
    mutable QHash<const QAction*, QAccessible::Id> m_items;
};

QAccessibleInterface* makeFor(const QString& className, QObject* object) {
    // Qt asks with each class name of the object; returning null for every other object leaves
    // Qt's own reading in place.
    if (className != QLatin1String("QMenu") || object->objectName() != kMenuName) return nullptr;
    auto* menu = qobject_cast<QMenu*>(object);
    return menu ? new ContextMenuAccessible(menu) : nullptr;
}

}  // namespace

void PopupOver(QMenu& commands, QWidget* over, const QPoint& globalPos) {
    if (!over) {
        // Without a widget, the commands' own menu pops up and gets no reading from this file.
        commands.popup(globalPos);
        return;
    }
    // The static initializer installs the factory once, on the first call made with a widget.
    static const bool installed = (QAccessible::installFactory(&makeFor), true);
    Q_UNUSED(installed);
    // One menu a widget, kept with it: it holds the commands, not owns them, so each showing
    // takes them as they are then.
    QMenu* shown = menuOf(over);
    if (!shown) {
        shown = new QMenu(over);
        shown->setObjectName(kMenuName);
    }
    // An open menu is closed before its actions are replaced and it pops up again at the new
    // place.
    if (shown->isVisible()) shown->hide();
    shown->clear();
    // The title is copied so the reading can fall back on it as the menu's name.
    shown->setTitle(commands.title());
    shown->addActions(commands.actions());
    shown->popup(globalPos);
}

QMenu* OpenMenuOver(const QWidget* over) {
    QMenu* shown = over ? menuOf(over) : nullptr;
    // A closed menu stays a child of the widget but is reported as none.
    return shown && shown->isVisible() ? shown : nullptr;
}

}  // namespace tavo
