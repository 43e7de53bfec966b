/*
 * Builds the main window's menu bar, context menus, tool bar and notice bar from the tables of
 * CommandBarsModel. Every command is funnelled into one executed signal that carries the action's
 * caption and id. addCommand is the single place actions are made, so each gets its id as data,
 * its tool tip and that connection. Menu-bar and tool-bar actions are kept in hashes by id, and
 * context menus by menu id. Context-menu items are reached by position.
 */
#include "client/shell/mainwindow/CommandBars.h"

#include "client/shell/mainwindow/CommandBarsModel.h"
#include "client/widgets/ContextMenuOver.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

namespace tavo {

namespace {

// Unknown ids get an empty icon, so such a button shows only its caption.
QIcon toolIcon(int id) {
    QStyle* style = QApplication::style();
    switch (id) {
        case 100:
            return style->standardIcon(QStyle::SP_DialogYesButton);
        case 101:
            return style->standardIcon(QStyle::SP_DirHomeIcon);
        case 140:
            return style->standardIcon(QStyle::SP_FileDialogDetailedView);
        case 141:
            return style->standardIcon(QStyle::SP_MessageBoxInformation);
        case 142:
            return style->standardIcon(QStyle::SP_FileDialogContentsView);
        default:
            return {};
    }
}

}  // namespace

CommandBars::CommandBars(QMainWindow* window, QWidget* noticeBox) : QObject(window) {
    buildMenus(window);
    buildToolBars(window, noticeBox);
}

CommandBars::~CommandBars() {
    // The context menus have no parent, so the bars delete them here; the other bars belong to the
    // window.
    qDeleteAll(m_ownedMenus);
}

QAction* CommandBars::addCommand(QWidget* bar, int id, const QString& caption, bool beginGroup, bool enabled) {
    // A beginGroup on a bar's first item adds no separator, so no bar starts with a line.
    if (beginGroup && !bar->actions().isEmpty()) {
        auto* sep = new QAction(bar);
        sep->setSeparator(true);
        bar->addAction(sep);
    }
    auto* action = new QAction(caption, bar);
    action->setData(id);
    action->setEnabled(enabled);
    action->setToolTip(caption);
    bar->addAction(action);
    connect(action, &QAction::triggered, this,
            [this, action] { emit executed(action->text(), action->data().toInt()); });
    return action;
}

void CommandBars::buildMenus(QMainWindow* window) {
    m_menuBar = window->menuBar();
    m_menuBar->setWindowTitle(MenuBarTitle());
    for (const MenuDef& menu : MenuBarDefs()) {
        QMenu* popup = m_menuBar->addMenu(menu.caption);
        for (const CommandDef& c : menu.items) {
            // Menu-bar actions are stored by id for menuAction and the key bindings. Context-menu
            // items are not stored and are found by position through contextMenuItem.
            m_menuActions.insert(c.id, addCommand(popup, c.id, c.caption, c.beginGroup, c.enabled));
        }
    }
    for (const ContextMenuDef& def : ContextMenuDefs()) {
        // Context menus have no parent widget so that any page can pop them up; they are
        // deleted with the bars.
        auto* menu = new QMenu(def.title);
        m_ownedMenus << menu;
        menu->setTitle(def.title);
        for (const CommandDef& c : def.items) addCommand(menu, c.id, c.caption, c.beginGroup, c.enabled);
        m_contextMenus.insert(def.id, menu);
    }
    for (const KeyBindingDef& key : KeyBindingDefs()) {
        if (QAction* a = m_menuActions.value(key.commandId)) {
            // For example, the binding 'L' to 100 puts Ctrl+L on 登录, with the character's code
            // used as the key. A binding whose id is not on the menu bar is skipped.
            // WindowShortcut makes the key work anywhere in the main window.
            a->setShortcut(QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key(key.key.unicode()))));
            a->setShortcutContext(Qt::WindowShortcut);
        }
    }
}

void CommandBars::buildToolBars(QMainWindow* window, QWidget* noticeBox) {
    m_toolBar = new QToolBar(ToolBarTitle(), window);
    m_toolBar->setObjectName(QStringLiteral("ToolBar"));
    m_toolBar->setIconSize(QSize(42, 42));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolBar->setMovable(false);
    for (const CommandDef& c : ToolBarDefs()) {
        QAction* a = addCommand(m_toolBar, c.id, c.caption, c.beginGroup, c.enabled);
        a->setIcon(toolIcon(c.id));
        m_toolActions.insert(c.id, a);
    }
    window->addToolBar(Qt::TopToolBarArea, m_toolBar);

    // The second bar sits beside the first on the same row and carries the notice box.
    m_noticeBar = new QToolBar(NoticeBarTitle(), window);
    m_noticeBar->setObjectName(QStringLiteral("NoticeBar"));
    m_noticeBar->setMovable(false);
    if (noticeBox) {
        // The box is added as a widget action and tagged with kNoticeControlId and its caption
        // like the other commands. It is not connected to executed.
        QAction* hosted = m_noticeBar->addWidget(noticeBox);
        hosted->setData(kNoticeControlId);
        hosted->setText(kNoticeControlCaption);
    }
    window->addToolBar(Qt::TopToolBarArea, m_noticeBar);
}

QMenu* CommandBars::contextMenu(int id) const {
    return m_contextMenus.value(id);
}

QAction* CommandBars::contextMenuItem(int menuId, int position) const {
    QMenu* menu = contextMenu(menuId);
    // Positions start at 1. For example, in menu 400 separators come before 205 and 213, so
    // position 5 is 205 (剪切名片) and position 8 is 213. A position past the last item gives nullptr.
    if (!menu || position < 1) return nullptr;
    int n = 0;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) continue;
        if (++n == position) return a;
    }
    return nullptr;
}

void CommandBars::showContextMenu(int id, const QPoint& globalPos, QWidget* over) const {
    if (QMenu* menu = contextMenu(id)) PopupOver(*menu, over, globalPos);
}

QAction* CommandBars::menuAction(int id) const {
    return m_menuActions.value(id);
}
QAction* CommandBars::toolAction(int id) const {
    return m_toolActions.value(id);
}

void CommandBars::setAccountCommandsEnabled(bool enabled) {
    for (QAction* a : m_menuActions) {
        // Matched by caption because the same id means different commands on different bars.
        if (IsAccountCommand(a->text())) a->setEnabled(enabled);
    }
    for (QAction* a : m_toolActions) {
        if (IsAccountCommand(a->text())) a->setEnabled(enabled);
    }
}

}  // namespace tavo
