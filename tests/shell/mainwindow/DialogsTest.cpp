// The about box, the usage tips and the progress window.

#include "client/shell/mainwindow/frmAbout.h"
#include "client/shell/mainwindow/frmVote.h"
#include "client/widgets/frmPbar.h"
#include "platform/core/Prompter.h"
#include "platform/store/Recordset.h"
#include "tests/support/ScriptedPrompter.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace tavo;

namespace {

// versionText joins major, minor and revision after the 版本： prefix. The system-information button
// shows exactly one plain message box through the prompter.
TEST(frmAbout, ShowsTitleAndVersionAndNoSystemInformation) {
    EXPECT_EQ(frmAbout::versionText(2, 0, 15), "版本： 2.0.15");
    // The scripted prompter records each box it is asked to show, with text, title, kind and
    // buttons, so the test can inspect them.
    ScriptedPrompter prompter;
    frmAbout about(nullptr, &prompter);
    EXPECT_EQ(about.windowTitle(), "关于 " + kProgramTitle);
    EXPECT_EQ(about.lblTitle()->text(), kProgramTitle);
    EXPECT_TRUE(about.lblVersion()->text().startsWith("版本： "));
    EXPECT_EQ(about.cmdSysInfo()->text(), "系统信息(&S)...");
    QTest::mouseClick(about.cmdSysInfo(), Qt::LeftButton);
    ASSERT_EQ(prompter.shown().size(), 1u);
    EXPECT_EQ(prompter.shown()[0].text, "此时系统信息不可用");
    EXPECT_EQ(prompter.shown()[0].title, kProgramTitle);
    EXPECT_EQ(prompter.shown()[0].kind, "message");  // no icon
    EXPECT_EQ(prompter.shown()[0].buttons, MsgButtons::Ok);
}

// Five rows whose IDs, topics and titles are out of order: one title is used twice and one
// contains apostrophes, which the tree tests rely on.
std::shared_ptr<Recordset> tips() {
    auto rs = std::make_shared<Recordset>(QList<FieldDef>{{"ID", FieldType::Integer},
                                                          {"VtType", FieldType::Text},
                                                          {"Title", FieldType::Text},
                                                          {"Content", FieldType::Text}});
    rs->appendRow({3, "发送", "群发技巧", "先分组再发送。"});
    rs->appendRow({1, "名片", "导入名片", "从Excel导入。"});
    rs->appendRow({2, "发送", "定时发送", "选择时间。"});
    rs->appendRow({4, "名片", "群发技巧", "第二条同名建议。"});
    rs->appendRow({5, "名片", "O'Brien's tip", "含撇号的标题。"});
    return rs;
}

// Collects the column-0 texts of the node's direct children, in tree order.
QStringList children(QTreeWidgetItem* node) {
    QStringList out;
    for (int i = 0; i < node->childCount(); ++i) out << node->child(i)->text(0);
    return out;
}

// Topics follow the order of their first row: 发送 comes first from ID 3, so its key is "01K". Tips
// within a topic follow their IDs: 定时发送 (ID 2) comes before 群发技巧 (ID 3), and a tip's key is its ID
// followed by "K".
TEST(frmVote, TreeHasTopicsInOrderAndTipsByNumber) {
    frmVote vote(nullptr, tips());
    QTreeWidget* tree = vote.tvwVote();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "发送");
    EXPECT_EQ(tree->topLevelItem(0)->data(0, frmVote::KeyRole).toString(), "01K");
    EXPECT_EQ(tree->topLevelItem(1)->data(0, frmVote::KeyRole).toString(), "02K");
    // Topics carry image index 2 and tips image index 3.
    EXPECT_EQ(tree->topLevelItem(0)->data(0, frmVote::ImageRole).toInt(), 2);
    EXPECT_EQ(children(tree->topLevelItem(0)), (QStringList{"定时发送", "群发技巧"}));
    EXPECT_EQ(children(tree->topLevelItem(1)), (QStringList{"导入名片", "群发技巧", "O'Brien's tip"}));
    QTreeWidgetItem* tip = tree->topLevelItem(0)->child(0);
    EXPECT_EQ(tip->data(0, frmVote::KeyRole).toString(), "2K");
    EXPECT_EQ(tip->data(0, frmVote::ImageRole).toInt(), 3);
}

// Selection goes through setCurrentItem, and the labels are expected to follow the current item.
TEST(frmVote, ChoosingNodesShowsTheFirstTipOfThatTitle) {
    frmVote vote(nullptr, tips());
    QTreeWidget* tree = vote.tvwVote();
    struct Case {
        QTreeWidgetItem* node;
        QString title, text;
    } const cases[] = {
        {tree->topLevelItem(0)->child(0), "定时发送", "选择时间。"},
        // Two tips share a title: either node shows the first in the rows' order.
        {tree->topLevelItem(1)->child(1), "群发技巧", "先分组再发送。"},
        {tree->topLevelItem(1)->child(2), "O'Brien's tip", "含撇号的标题。"},
        // A topic is no tip: both labels empty.
        {tree->topLevelItem(1), "", ""},
    };
    // The cases run in turn on one window. The topic case at the end also shows that choosing a
    // topic empties labels a tip had filled.
    for (const Case& c : cases) {
        tree->setCurrentItem(c.node);
        EXPECT_EQ(vote.lblTil()->text(), c.title);
        EXPECT_EQ(vote.lblVote()->text(), c.text);
    }
}

// A record set with the columns but no rows still builds, with no topics.
TEST(frmVote, NoTipsLeaveTheTreeEmpty) {
    auto none = std::make_shared<Recordset>(QList<FieldDef>{{"ID", FieldType::Integer},
                                                            {"VtType", FieldType::Text},
                                                            {"Title", FieldType::Text},
                                                            {"Content", FieldType::Text}});
    frmVote vote(nullptr, none);
    EXPECT_EQ(vote.tvwVote()->topLevelItemCount(), 0);
}

// frmPbar holds one instance, created by instance() and destroyed by unload(). An unload with
// nothing loaded does nothing.
TEST(frmPbar, LoadsOnDemandAndUnloadsHarmlessly) {
    frmPbar::unload();  // not loaded: nothing happens
    EXPECT_FALSE(frmPbar::isLoaded());
    frmPbar* bar = frmPbar::instance();
    EXPECT_TRUE(frmPbar::isLoaded());
    EXPECT_EQ(bar->lblTil()->text(), "正在导入数据，请稍候...");
    // The test expects a fixed 360 by 85 size.
    EXPECT_EQ(bar->size(), QSize(360, 85));
    bar->setMaximum(300);
    bar->setValue(150);
    EXPECT_EQ(bar->pbProc()->value(), 150);
    // While loaded, instance() hands back the same object rather than creating another.
    EXPECT_EQ(frmPbar::instance(), bar);
    frmPbar::unload();
    EXPECT_FALSE(frmPbar::isLoaded());
    // A second unload after the first must also be harmless.
    frmPbar::unload();
}

}  // namespace
