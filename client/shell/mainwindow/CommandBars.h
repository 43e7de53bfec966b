#pragma once

// The main window's command bars: the menu bar, the context menus other pages show by id,
// the tool bar and the notice bar. Every action carries its command id as its data;
// whatever bar an action sits on, executing it reports (caption, id) through `executed`,
// and the window's controller dispatches from there.

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;
class QPoint;
class QToolBar;
class QWidget;

namespace tavo {

class CommandBars : public QObject {
    Q_OBJECT
public:
    // Builds the bars on the window; the notice box is hosted on the second tool bar.
    CommandBars(QMainWindow* window, QWidget* noticeBox);
    ~CommandBars() override;

    QMenuBar* menuBar() const { return m_menuBar; }
    QToolBar* toolBar() const { return m_toolBar; }
    QToolBar* noticeBar() const { return m_noticeBar; }

    // The context menu of that id (400, 399, 401, 402, 403, 404), or nullptr.
    QMenu* contextMenu(int id) const;
    // Item `position` (1 = first; separators do not count) of a context menu, or nullptr.
    QAction* contextMenuItem(int menuId, int position) const;
    // Shows a context menu at a screen position (does nothing for an unknown id).
    // Shown as a menu of `over` (see PopupOver), so a reader finds it under that widget.
    void showContextMenu(int id, const QPoint& globalPos, QWidget* over) const;

    // The action of the menu bar with that id, or nullptr (menu-bar ids are unique).
    QAction* menuAction(int id) const;
    // The tool-bar button with that id, or nullptr.
    QAction* toolAction(int id) const;

    // 帐户管理, 修改密码 and 帐单查询 on the menu bar and the tool bar alike.
    void setAccountCommandsEnabled(bool enabled);

signals:
    void executed(const QString& caption, int id);

private:
    QAction* addCommand(QWidget* bar, int id, const QString& caption, bool beginGroup, bool enabled);
    void buildMenus(QMainWindow* window);
    void buildToolBars(QMainWindow* window, QWidget* noticeBox);

    QMenuBar* m_menuBar = nullptr;
    QToolBar* m_toolBar = nullptr;
    QToolBar* m_noticeBar = nullptr;
    QHash<int, QMenu*> m_contextMenus;
    QHash<int, QAction*> m_menuActions;
    QHash<int, QAction*> m_toolActions;
    QList<QMenu*> m_ownedMenus;
};

}  // namespace tavo
