// The command bars' tables: what each executed command runs, and where the frame's panes go.

#include "client/shell/mainwindow/CommandBarsModel.h"

#include <gtest/gtest.h>

using namespace tavo;

namespace {

struct DispatchCase {
    const char* caption;
    int id;
    QStringList handlers;
};

class DispatchTable : public ::testing::TestWithParam<DispatchCase> {};

TEST_P(DispatchTable, CaptionFirstThenId) {
    const DispatchCase& c = GetParam();
    EXPECT_EQ(HandlersFor(QString::fromUtf8(c.caption), c.id), c.handlers) << c.caption << " / " << c.id;
}

const QStringList none;

INSTANTIATE_TEST_SUITE_P(
    Commands, DispatchTable,
    ::testing::Values(
        // The menu bar.
        DispatchCase{"登录", 100, {"mnuLogin"}}, DispatchCase{"数据备份", 101, {"mnuBak"}},
        DispatchCase{"数据恢复", 102, {"mnuRes"}}, DispatchCase{"清除数据", 103, {"mnuCls"}},
        DispatchCase{"退出(&X)", 104, {"mnuExit"}}, DispatchCase{"帐户管理", 901, {"mnuZh"}},
        DispatchCase{"修改密码", 902, {"mnuEditPsw"}}, DispatchCase{"选项(&C)", 903, {"mnuOption"}},
        DispatchCase{"帐单查询", 401, {"mnuZd"}}, DispatchCase{"日常用语", 404, {"mnuRC"}},
        DispatchCase{"使用建议", 403, {"mnuUse"}}, DispatchCase{"内容(&C)", 501, {"mnuCt"}},
        DispatchCase{"访问我们的网站(&W)", 502, {"mnuVisit"}}, DispatchCase{"发邮件给我们(&E)", 503, {"mnuEmail"}},
        DispatchCase{"关于(&A)", 504, {"mnuAbout"}},
        // The tool bar: ids clash with the menu bar's, captions decide.
        DispatchCase{"登录", 100, {"mnuLogin"}}, DispatchCase{"帐户管理", 101, {"mnuZh"}},
        DispatchCase{"帐单查询", 140, {"mnuZd"}}, DispatchCase{"使用建议", 141, {"mnuUse"}},
        DispatchCase{"选项", 142, {"mnuOption"}},
        // Card menu 400.
        DispatchCase{"添加名片(&A)", 201, {"mnuAddCd"}}, DispatchCase{"修改名片(&E)", 202, {"mnuEditCd"}},
        DispatchCase{"删除名片(&D)", 203, {"mnuDelCd"}}, DispatchCase{"从当前目录移除名片", 204, {"mnuMoveCd"}},
        DispatchCase{"剪切名片(&T)", 205, {"mnuCutC"}}, DispatchCase{"复制名片(&C)", 206, {"mnuCopyC"}},
        DispatchCase{"粘贴名片(&P)", 207, {"mnuPasteC"}}, DispatchCase{"自定义列", 213, {"mnuCtmCol"}},
        DispatchCase{"短信发送", 214, {"mnuSM"}},
        // Directories by id: the captions of 401 and 402 are the same and name no handler.
        DispatchCase{"添加目录", 301, {"mnuAddCL"}}, DispatchCase{"修改目录名", 302, {"mnuEidtCl"}},
        DispatchCase{"删除目录", 303, {"mnuDelCL"}}, DispatchCase{"目录向上移", 304, {"mnuUpCL"}},
        DispatchCase{"目录向下移", 305, {"mnuDownCL"}}, DispatchCase{"添加目录", 601, {"mnuAddDL"}},
        DispatchCase{"修改目录名", 602, {"mnuEidtDL"}}, DispatchCase{"删除目录", 603, {"mnuDelDL"}},
        DispatchCase{"目录向上移", 604, {"mnuUpDL"}}, DispatchCase{"目录向下移", 605, {"mnuDownDL"}},
        // Phrases: 704 shares its caption with the card send but runs only the phrase send.
        DispatchCase{"添加短语", 701, {"mnuAddDD"}}, DispatchCase{"修改短语", 702, {"mnuEditDD"}},
        DispatchCase{"删除短语", 703, {"mnuDelDD"}}, DispatchCase{"短信发送", 704, {"mnuDSm"}},
        DispatchCase{"复制内容", 801, {"mnuCopyRec"}},
        // Nothing to run.
        DispatchCase{"大图标", 209, none}, DispatchCase{"详细资料", 212, none}, DispatchCase{"Public Info", 143, none},
        DispatchCase{"选项(&O)", 999, none},
        // A caption of the first table on a control with an id of the second runs both.
        DispatchCase{"登录", 301, {"mnuLogin", "mnuAddCL"}}));

TEST(CommandBarsModel, MenusCarryTheirItemsAndGroups) {
    const QVector<MenuDef>& menus = MenuBarDefs();
    ASSERT_EQ(menus.size(), 4);
    QStringList tops;
    for (const MenuDef& m : menus) tops << m.caption;
    EXPECT_EQ(tops, (QStringList{"文件(&F)", "设置(&S)", "工具(&T)", "帮助(&H)"}));
    QList<int> groups;
    for (const MenuDef& m : menus)
        for (const CommandDef& c : m.items)
            if (c.beginGroup) groups << c.id;
    EXPECT_EQ(groups, (QList<int>{101, 104, 903, 502, 504}));

    QList<int> order;
    for (const ContextMenuDef& m : ContextMenuDefs()) order << m.id;
    EXPECT_EQ(order, (QList<int>{400, 399, 401, 402, 404, 403}));

    // The address book moves its directories with 304 and 305 of menu 401.
    const ContextMenuDef* cardDirs = FindContextMenu(401);
    ASSERT_NE(cardDirs, nullptr);
    QList<int> ids;
    for (const CommandDef& c : cardDirs->items) ids << c.id;
    EXPECT_EQ(ids, (QList<int>{301, 302, 303, 304, 305}));
    EXPECT_TRUE(cardDirs->items[3].beginGroup);

    const ContextMenuDef* cards = FindContextMenu(400);
    ASSERT_NE(cards, nullptr);
    for (const CommandDef& c : cards->items) EXPECT_EQ(c.enabled, c.id != 207) << c.id;

    ASSERT_EQ(ToolBarDefs().size(), 5);
    EXPECT_TRUE(ToolBarDefs().last().beginGroup);
    EXPECT_EQ(KeyBindingDefs().size(), 2);
}

TEST(CommandBarsModel, AccountCommandsAreKnownByCaption) {
    for (const char* c : {"帐户管理", "修改密码", "帐单查询"}) EXPECT_TRUE(IsAccountCommand(QString::fromUtf8(c)));
    for (const char* c : {"登录", "选项", "数据备份"}) EXPECT_FALSE(IsAccountCommand(QString::fromUtf8(c)));
}

struct LayoutCase {
    const char* what;
    int L, T, R, B, panelHeight;
    std::optional<TwipRect> panel, web, pages;
};

class LayoutTable : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTable, PlacesThePanes) {
    const LayoutCase& c = GetParam();
    const FrameLayout l = LayoutFrame(c.L, c.T, c.R, c.B, c.panelHeight);
    EXPECT_EQ(l.taskPanel, c.panel) << c.what;
    EXPECT_EQ(l.webPage, c.web) << c.what;
    EXPECT_EQ(l.pages, c.pages) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Resize, LayoutTable,
                         ::testing::Values(
                             // The designed window: a 1800-wide panel, a 1400-high web strip 200 above the bottom.
                             LayoutCase{"design", 0, 0, 11760, 6000, 0, TwipRect{15, 30, 1800, 4200},
                                        TwipRect{15, 4400, 1800, 1400}, TwipRect{1860, 15, 9890, 5940}},
                             LayoutCase{"offset origin", 100, 900, 12100, 6900, 0, TwipRect{115, 930, 1800, 4200},
                                        TwipRect{115, 5300, 1800, 1400}, TwipRect{1960, 915, 10130, 5940}},
                             // Narrower than 3000: the panel takes the whole width, the pages cannot be placed.
                             LayoutCase{"narrow", 0, 0, 2500, 6000, 0, TwipRect{15, 30, 2500, 4200},
                                        TwipRect{15, 4400, 2500, 1400}, std::nullopt},
                             LayoutCase{"just wide enough", 0, 0, 3000, 6000, 0, TwipRect{15, 30, 1800, 4200},
                                        TwipRect{15, 4400, 1800, 1400}, TwipRect{1860, 15, 1130, 5940}},
                             // Lower than 1800: the panel keeps its height and the strip goes by that height.
                             LayoutCase{"low", 0, 0, 11760, 1500, 3000, std::nullopt, std::nullopt,
                                        TwipRect{1860, 15, 9890, 1440}},
                             LayoutCase{"low, small panel", 0, 0, 11760, 1500, 600, std::nullopt,
                                        TwipRect{15, 800, 1800, 500}, TwipRect{1860, 15, 9890, 1440}}));

}  // namespace
