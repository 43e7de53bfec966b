/*
 * Checks that LoadVoteTree builds one top-level item per type from the type list it is given and
 * puts each tip under its type. It also checks that an empty type list leaves the tree's old items
 * in place.
 */
#include "client/catalog/VoteTree.h"
#include "client/shell/mainwindow/frmVote.h"
#include "platform/store/Recordset.h"

#include <gtest/gtest.h>
#include <QTreeWidget>

using namespace tavo;

TEST(VoteTree, GroupsTipsForTheTipsWindow) {
    Recordset tips({{QStringLiteral("ID"), FieldType::Integer},
                    {QStringLiteral("VtType"), FieldType::Text},
                    {QStringLiteral("Title"), FieldType::Text}});
    tips.appendRow({4, "进阶", "高级技巧"});
    tips.appendRow({2, "入门", "第一步"});
    tips.appendRow({3, "O'Neil", "引号"});
    QTreeWidget tree;
    tree.addTopLevelItem(new QTreeWidgetItem(QStringList{"old"}));
    LoadVoteTree(&tree, &tips, "ID", "Title", [] { return std::optional<QStringList>(QStringList{}); });
    ASSERT_EQ(tree.topLevelItemCount(), 1);  // no types: the tree stays as it was
    LoadVoteTree(&tree, &tips, "ID", "Title", [] {
        return std::optional<QStringList>(QStringList{"入门", "进阶", "O'Neil"});
    });
    // The old item is gone: with three types the tree holds exactly one item per type.
    ASSERT_EQ(tree.topLevelItemCount(), 3);
    // The second type in the supplied list carries key "02K" and image 2.
    EXPECT_EQ(tree.topLevelItem(1)->data(0, frmVote::KeyRole).toString(), "02K");
    EXPECT_EQ(tree.topLevelItem(1)->data(0, frmVote::ImageRole).toInt(), 2);
    // The tip with ID 4 lands under the second type, so grouping follows the supplied type order
    // and not the record order.
    EXPECT_EQ(tree.topLevelItem(1)->child(0)->text(0), "高级技巧");
    EXPECT_EQ(tree.topLevelItem(1)->child(0)->data(0, frmVote::KeyRole).toString(), "4K");
    // A type holding an apostrophe still gets its tip.
    EXPECT_EQ(tree.topLevelItem(2)->child(0)->text(0), "引号");
}
