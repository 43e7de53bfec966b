#pragma once

// What the main window's command bars hold and do, without any widget: the menu bar, the
// context menus, the tool bar, the key bindings, the dispatch of an executed command to
// its handler, and the placement of the frame's three panes when the bars resize.
//
// Ids are not unique across bars (tool-bar 101 is 帐户管理, menu item 101 is 数据备份), so
// the dispatch looks at the caption first and at the id second.

#include <QString>
#include <QStringList>
#include <QVector>
#include "client/widgets/Twips.h"

#include <optional>

namespace tavo {

struct CommandDef {
    int id = 0;
    QString caption;
    bool beginGroup = false;  // a separator line before it
    bool enabled = true;      // as built
};

struct MenuDef {
    QString caption;  // the top menu's own caption
    QVector<CommandDef> items;
};

struct ContextMenuDef {
    int id = 0;
    QString title;
    QVector<CommandDef> items;
};

struct KeyBindingDef {
    QChar key;      // with Ctrl
    int commandId;  // an item of the menu bar
};

// The menu bar ("菜单栏"): 文件, 设置, 工具, 帮助 with their items, in order.
QString MenuBarTitle();
const QVector<MenuDef>& MenuBarDefs();
// The context menus in the order they are built: 400, 399, 401, 402, 404, 403.
const QVector<ContextMenuDef>& ContextMenuDefs();
const ContextMenuDef* FindContextMenu(int id);
// The tool bar "工具条": five buttons showing icon and caption; the caption is the tool tip.
QString ToolBarTitle();
const QVector<CommandDef>& ToolBarDefs();
// The second tool bar "工具条1" hosts the public notice box as the custom control 143.
QString NoticeBarTitle();
inline constexpr int kNoticeControlId = 143;
inline const QString kNoticeControlCaption = QStringLiteral("Public Info");
// Ctrl+L runs 登录 (100), Ctrl+X runs 退出(&X) (104).
const QVector<KeyBindingDef>& KeyBindingDefs();

// The commands that need an online login: 帐户管理, 修改密码 and 帐单查询 (menu items 901,
// 902, 401 and tool-bar buttons 101, 140), matched by caption since the ids clash.
bool IsAccountCommand(const QString& caption);

// ---- Dispatch ---------------------------------------------------------------------------------
// The handler that a caption names exactly ("mnuLogin", ...), or an empty text.
QString HandlerForCaption(const QString& caption);
// The handler that an id names (301-305, 601-605, 701-704), or an empty text.
QString HandlerForId(int id);
// The handlers an executed command runs, in order: the caption's handler, then the id's.
// Command 704 (短信发送 of the phrase menu) runs only its id's handler.
QStringList HandlersFor(const QString& caption, int id);

// ---- Layout --------------------------------------------------------------------------------------

struct TwipRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const TwipRect&) const = default;
};

// Where the task panel, the local web page and the page control go, given the area no bar
// covers (left, top, right, bottom) and the task panel's present height. A move that would
// give a negative width or height does not happen (nullopt): that pane keeps its place.
struct FrameLayout {
    std::optional<TwipRect> taskPanel;
    std::optional<TwipRect> webPage;
    std::optional<TwipRect> pages;
};
FrameLayout LayoutFrame(int left, int top, int right, int bottom, int currentPanelHeight);

}  // namespace tavo
