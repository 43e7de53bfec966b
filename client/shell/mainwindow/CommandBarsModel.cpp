/*
 * Holds the command bars' contents as plain tables, the dispatch from an executed command to
 * handler names, and the arithmetic that places the frame's panes. Each table is a function-local
 * static, built on the first call and returned by reference. Pointers such as the one
 * FindContextMenu returns therefore stay valid for the program's life. HandlersFor takes an
 * executed command's caption and id, asks the caption table first and the id switch second.
 * LayoutFrame is pure arithmetic in twips over the area the bars leave free.
 */
#include "client/shell/mainwindow/CommandBarsModel.h"

#include <QHash>

namespace tavo {

QString MenuBarTitle() {
    return QStringLiteral("菜单栏");
}
QString ToolBarTitle() {
    return QStringLiteral("工具条");
}
QString NoticeBarTitle() {
    return QStringLiteral("工具条1");
}

const QVector<MenuDef>& MenuBarDefs() {
    // Each item gives an id and a caption. A third value true starts a group with a separator, and
    // a fourth value false builds the item disabled.
    static const QVector<MenuDef> defs = {
        {QStringLiteral("文件(&F)"),
         {{100, QStringLiteral("登录")},
          {101, QStringLiteral("数据备份"), true},
          {102, QStringLiteral("数据恢复")},
          {103, QStringLiteral("清除数据")},
          {104, QStringLiteral("退出(&X)"), true}}},
        {QStringLiteral("设置(&S)"),
         {{901, QStringLiteral("帐户管理")},
          {902, QStringLiteral("修改密码")},
          {903, QStringLiteral("选项(&C)"), true}}},
        {QStringLiteral("工具(&T)"),
         {{401, QStringLiteral("帐单查询")}, {404, QStringLiteral("日常用语")}, {403, QStringLiteral("使用建议")}}},
        {QStringLiteral("帮助(&H)"),
         {{501, QStringLiteral("内容(&C)")},
          {502, QStringLiteral("访问我们的网站(&W)"), true},
          {503, QStringLiteral("发邮件给我们(&E)")},
          {504, QStringLiteral("关于(&A)"), true}}},
    };
    return defs;
}

const QVector<ContextMenuDef>& ContextMenuDefs() {
    static const QVector<ContextMenuDef> defs = {
        {400,
         QStringLiteral("名片录入"),
         {{201, QStringLiteral("添加名片(&A)")},
          {202, QStringLiteral("修改名片(&E)")},
          {203, QStringLiteral("删除名片(&D)")},
          {204, QStringLiteral("从当前目录移除名片")},
          {205, QStringLiteral("剪切名片(&T)"), true},
          {206, QStringLiteral("复制名片(&C)")},
          // Nothing to paste until cards are cut or copied; the card page enables it.
          {207, QStringLiteral("粘贴名片(&P)"), false, false},
          {213, QStringLiteral("自定义列"), true},
          {214, QStringLiteral("短信发送")}}},
        {399,
         QStringLiteral("View"),
         {{209, QStringLiteral("大图标")},
          {210, QStringLiteral("小图标")},
          {211, QStringLiteral("列表")},
          {212, QStringLiteral("详细资料")}}},
        {401,
         QStringLiteral("名片目录"),
         {{301, QStringLiteral("添加目录")},
          {302, QStringLiteral("修改目录名")},
          {303, QStringLiteral("删除目录")},
          {304, QStringLiteral("目录向上移"), true},
          {305, QStringLiteral("目录向下移")}}},
        {402,
         QStringLiteral("日常用语目录"),
         {{601, QStringLiteral("添加目录")},
          {602, QStringLiteral("修改目录名")},
          {603, QStringLiteral("删除目录")},
          {604, QStringLiteral("目录向上移"), true},
          {605, QStringLiteral("目录向下移")}}},
        {404, QStringLiteral("发送记录"), {{801, QStringLiteral("复制内容")}}},
        {403,
         QStringLiteral("日常用语"),
         {{701, QStringLiteral("添加短语")},
          {702, QStringLiteral("修改短语")},
          {703, QStringLiteral("删除短语")},
          {704, QStringLiteral("短信发送"), true}}},
    };
    return defs;
}

const ContextMenuDef* FindContextMenu(int id) {
    for (const auto& m : ContextMenuDefs()) {
        // Linear search over the static table; an id not in it gives nullptr.
        if (m.id == id) return &m;
    }
    return nullptr;
}

const QVector<CommandDef>& ToolBarDefs() {
    static const QVector<CommandDef> defs = {
        {100, QStringLiteral("登录")},     {101, QStringLiteral("帐户管理")},   {140, QStringLiteral("帐单查询")},
        {141, QStringLiteral("使用建议")}, {142, QStringLiteral("选项"), true},
    };
    return defs;
}

const QVector<KeyBindingDef>& KeyBindingDefs() {
    // Each key is paired with a menu-bar id; CommandBars adds Ctrl to it.
    static const QVector<KeyBindingDef> defs = {{QLatin1Char('L'), 100}, {QLatin1Char('X'), 104}};
    return defs;
}

bool IsAccountCommand(const QString& caption) {
    // Exact comparison, so a caption with a mnemonic or any other spelling does not match.
    return caption == QStringLiteral("帐户管理") || caption == QStringLiteral("修改密码") ||
           caption == QStringLiteral("帐单查询");
}

QString HandlerForCaption(const QString& caption) {
    static const QHash<QString, QString> table = {
        {QStringLiteral("登录"), QStringLiteral("mnuLogin")},
        {QStringLiteral("数据备份"), QStringLiteral("mnuBak")},
        {QStringLiteral("清除数据"), QStringLiteral("mnuCls")},
        {QStringLiteral("数据恢复"), QStringLiteral("mnuRes")},
        {QStringLiteral("退出(&X)"), QStringLiteral("mnuExit")},
        {QStringLiteral("帐户管理"), QStringLiteral("mnuZh")},
        {QStringLiteral("帐单查询"), QStringLiteral("mnuZd")},
        {QStringLiteral("修改密码"), QStringLiteral("mnuEditPsw")},
        {QStringLiteral("选项(&C)"), QStringLiteral("mnuOption")},
        {QStringLiteral("选项"), QStringLiteral("mnuOption")},
        {QStringLiteral("日常用语"), QStringLiteral("mnuRC")},
        {QStringLiteral("使用建议"), QStringLiteral("mnuUse")},
        {QStringLiteral("内容(&C)"), QStringLiteral("mnuCt")},
        {QStringLiteral("访问我们的网站(&W)"), QStringLiteral("mnuVisit")},
        {QStringLiteral("发邮件给我们(&E)"), QStringLiteral("mnuEmail")},
        {QStringLiteral("关于(&A)"), QStringLiteral("mnuAbout")},
        {QStringLiteral("添加名片(&A)"), QStringLiteral("mnuAddCd")},
        {QStringLiteral("修改名片(&E)"), QStringLiteral("mnuEditCd")},
        {QStringLiteral("删除名片(&D)"), QStringLiteral("mnuDelCd")},
        {QStringLiteral("从当前目录移除名片"), QStringLiteral("mnuMoveCd")},
        {QStringLiteral("剪切名片(&T)"), QStringLiteral("mnuCutC")},
        {QStringLiteral("复制名片(&C)"), QStringLiteral("mnuCopyC")},
        {QStringLiteral("粘贴名片(&P)"), QStringLiteral("mnuPasteC")},
        {QStringLiteral("自定义列"), QStringLiteral("mnuCtmCol")},
        {QStringLiteral("短信发送"), QStringLiteral("mnuSM")},
        {QStringLiteral("复制内容"), QStringLiteral("mnuCopyRec")},
    };
    // Both the menu caption 选项(&C) and the tool-bar caption 选项 map to mnuOption. An unknown
    // caption gives the empty QString that QHash returns for a missing key, and HandlersFor drops
    // it.
    return table.value(caption);
}

QString HandlerForId(int id) {
    // Only the directory and phrase commands are dispatched by id. Their captions, such as 添加目录,
    // repeat between menus 401 and 402 and are not in the caption table.
    switch (id) {
        case 301:
            return QStringLiteral("mnuAddCL");
        case 302:
            return QStringLiteral("mnuEidtCl");
        case 303:
            return QStringLiteral("mnuDelCL");
        case 304:
            return QStringLiteral("mnuUpCL");
        case 305:
            return QStringLiteral("mnuDownCL");
        case 601:
            return QStringLiteral("mnuAddDL");
        case 602:
            return QStringLiteral("mnuEidtDL");
        case 603:
            return QStringLiteral("mnuDelDL");
        case 604:
            return QStringLiteral("mnuUpDL");
        case 605:
            return QStringLiteral("mnuDownDL");
        case 701:
            return QStringLiteral("mnuAddDD");
        case 702:
            return QStringLiteral("mnuEditDD");
        case 703:
            return QStringLiteral("mnuDelDD");
        case 704:
            return QStringLiteral("mnuDSm");
        default:
            return {};
    }
}

QStringList HandlersFor(const QString& caption, int id) {
    // For example, 短信发送 with id 214 gives [mnuSM], since 214 has no id handler. 添加目录 with id 601
    // gives [mnuAddDL]. Tool-bar 帐户管理 with id 101 gives [mnuZh] and never the handler of 数据备份. An
    // empty list means nothing runs.
    QStringList out;
    // 短信发送 is also the caption of the phrase menu's send; that one sends the phrase
    // and must not send to the chosen cards as well.
    if (id != 704) {
        const QString byCaption = HandlerForCaption(caption);
        if (!byCaption.isEmpty()) out << byCaption;
    }
    const QString byId = HandlerForId(id);
    if (!byId.isEmpty()) out << byId;
    return out;
}

FrameLayout LayoutFrame(int left, int top, int right, int bottom, int currentPanelHeight) {
    const auto placed = [](int l, int t, int w, int h) -> std::optional<TwipRect> {
        // Only a negative size is refused; a width or height of zero is still placed.
        if (w < 0 || h < 0) return std::nullopt;
        return TwipRect{l, t, w, h};
    };
    FrameLayout out;
    // A narrow window gives the panel the whole width rather than squeezing it.
    const int w = (right - left < 3000) ? right - left : 1800;
    // Example with left 0, top 0, right 10000 and bottom 6000: w is 1800, so the task panel gets
    // (15, 30, 1800, 4200). The web page then gets (15, 4400, 1800, 1400) and the pages get (1860,
    // 15, 8130, 5940).
    out.taskPanel = placed(left + 15, top + 30, w, bottom - top - 1800);
    // When the task panel is not placed, its present height stands in, so the web page still goes
    // below it. For example, a bottom - top of 1500 gives a panel height of -300 and no task-panel
    // move.
    const int h = out.taskPanel ? out.taskPanel->height : currentPanelHeight;
    out.webPage = placed(left + 15, top + h + 200, w, (bottom - top) - h - 400);
    // In a narrow window the panel already takes the full width, so this width goes negative and
    // the pages keep their place. For example, a right - left of 2000 gives 2000 - 2000 - 70 =
    // -70.
    out.pages = placed(left + w + 60, top + 15, right - left - w - 70, bottom - top - 60);
    return out;
}

}  // namespace tavo
