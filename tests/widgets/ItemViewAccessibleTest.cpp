// How a reader is told of the program's trees and lists: items the user ticks as tick boxes with
// their state (the one with the focus at the place the view's focus event names), ticked and
// unticked by their action; a column without a caption headed by the view's name, never by its
// number.

#include "client/widgets/AccessibleNames.h"
#include "tests/widgets/AccessibilityOn.h"

#include <QAccessible>
#include <QListWidget>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace tavo {
namespace {

QTreeWidgetItem* tickItem(QTreeWidgetItem* parent, const QString& text, Qt::CheckState mark) {
    auto* item = new QTreeWidgetItem(parent, {text});
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, mark);
    return item;
}

// A backup window's tree: a root and its categories, each ticked or not, the header hidden.
struct TickTree : ::testing::Test {
    void SetUp() override {
        tree.setHeaderHidden(true);
        tree.setColumnCount(1);
        tree.setAccessibleName(QStringLiteral("备份项目"));
        root = new QTreeWidgetItem(&tree, {QStringLiteral("备份项目")});
        root->setFlags(root->flags() | Qt::ItemIsUserCheckable);
        root->setCheckState(0, Qt::Unchecked);
        tickItem(root, QStringLiteral("名片"), Qt::Checked);
        tickItem(root, QStringLiteral("短语"), Qt::Unchecked);
        plain = new QTreeWidgetItem(root, {QStringLiteral("说明")});
        root->setExpanded(true);
        tree.resize(300, 200);
        tree.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
        iface = QAccessible::queryAccessibleInterface(&tree);
        ASSERT_NE(iface, nullptr);
        table = iface->tableInterface();
        ASSERT_NE(table, nullptr);
    }

    QTreeWidget tree;
    QTreeWidgetItem* root = nullptr;
    QTreeWidgetItem* plain = nullptr;
    QAccessibleInterface* iface = nullptr;
    QAccessibleTableInterface* table = nullptr;
};

TEST_F(TickTree, ReadsTickedItemsAsTickBoxesWithTheirState) {
    ASSERT_EQ(table->rowCount(), 4);
    const struct {
        int row;
        const char* name;
        QAccessible::Role role;
        bool checkable, checked;
    } rows[] = {
        {0, "备份项目", QAccessible::CheckBox, true, false},
        {1, "名片", QAccessible::CheckBox, true, true},
        {2, "短语", QAccessible::CheckBox, true, false},
        {3, "说明", QAccessible::TreeItem, false, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        QAccessibleInterface* cell = table->cellAt(r.row, 0);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->text(QAccessible::Name).toStdString(), r.name);
        EXPECT_EQ(cell->role(), r.role);
        EXPECT_EQ(bool(cell->state().checkable), r.checkable);
        EXPECT_EQ(bool(cell->state().checked), r.checked);
        EXPECT_EQ(cell->tableCellInterface()->rowIndex(), r.row);
    }
    EXPECT_TRUE(table->cellAt(0, 0)->state().expanded);
    // A half-ticked root is read so.
    root->setCheckState(0, Qt::PartiallyChecked);
    EXPECT_TRUE(table->cellAt(0, 0)->state().checkStateMixed);

    // The view tells a reader which child has the focus by its place (the tree's row of
    // headings first, hidden or not): that child is the tick box with the focus.
    static QList<int> focused;
    focused.clear();
    QAccessible::installUpdateHandler([](QAccessibleEvent* e) {
        if (e->type() == QAccessible::Focus && qobject_cast<QTreeWidget*>(e->object())) focused << e->child();
    });
    ASSERT_TRUE(test::setAccessibilityOn(true));
    tree.activateWindow();
    tree.setFocus();
    tree.setCurrentItem(root->child(0));
    test::setAccessibilityOn(false);
    QAccessible::installUpdateHandler(nullptr);
    ASSERT_FALSE(focused.isEmpty());
    QAccessibleInterface* child = iface->child(focused.last());
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->text(QAccessible::Name).toStdString(), "名片");
    EXPECT_EQ(child->role(), QAccessible::CheckBox);
    EXPECT_TRUE(child->state().focused && child->state().checked);
    EXPECT_EQ(iface->indexOfChild(child), focused.last());
    EXPECT_EQ(iface->focusChild(), child);
}

TEST_F(TickTree, TheToggleActionTicksAndUnticksNotPicks) {
    QAccessibleInterface* cell = table->cellAt(2, 0);
    const QAccessible::Id id = QAccessible::uniqueId(cell);
    ASSERT_NE(cell->actionInterface(), nullptr);
    ASSERT_EQ(cell->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::toggleAction()});
    // With a reader listening, as the view then tells it of the tick.
    ASSERT_TRUE(test::setAccessibilityOn(true));
    cell->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    test::setAccessibilityOn(false);
    EXPECT_EQ(root->child(1)->checkState(0), Qt::Checked);
    // The reader reads the same item after the tick, ticked.
    ASSERT_EQ(QAccessible::accessibleInterface(id), cell);
    EXPECT_TRUE(cell->state().checked);
    EXPECT_TRUE(tree.selectedItems().isEmpty());
    cell->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(root->child(1)->checkState(0), Qt::Unchecked);
    // An item that is no tick box is picked by it, as a click picks it.
    table->cellAt(3, 0)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(tree.selectedItems(), QList<QTreeWidgetItem*>{plain});
}

TEST_F(TickTree, HeadsItsOneColumnByItsNameAndFollowsItsRows) {
    EXPECT_EQ(table->columnDescription(0).toStdString(), "备份项目");
    const QList<QAccessibleInterface*> headings = table->cellAt(1, 0)->tableCellInterface()->columnHeaderCells();
    ASSERT_EQ(headings.size(), 1);
    EXPECT_EQ(headings.first()->role(), QAccessible::ColumnHeader);
    EXPECT_EQ(headings.first()->text(QAccessible::Name).toStdString(), "备份项目");
    // A caption the tree has is its heading, shown or not.
    tree.setHeaderLabel(QStringLiteral("内容"));
    EXPECT_EQ(table->columnDescription(0).toStdString(), "内容");

    // Rows under a collapsed item are not shown, so not read; items made before a change are
    // let go, and what is read after it is the tree as it is then.
    root->setExpanded(false);
    EXPECT_EQ(table->rowCount(), 1);
    root->setExpanded(true);
    delete root->takeChild(0);
    EXPECT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->cellAt(1, 0)->text(QAccessible::Name).toStdString(), "短语");
}

// A list has no header at all: its one column is headed by the model's words for it, or else by
// the list's name, never "1"; its ticked items are tick boxes too.
TEST(ListReading, HeadsItsColumnAndReadsItsTickBoxes) {
    const struct {
        const char* accessibleText;  // the model's heading for readers, if any
        const char* want;
    } cases[] = {{nullptr, "任务"}, {"任务列表", "任务列表"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want);
        QStandardItemModel model;
        auto* ticked = new QStandardItem(QStringLiteral("发送短信"));
        ticked->setCheckable(true);
        ticked->setCheckState(Qt::Checked);
        model.appendRow(ticked);
        model.appendRow(new QStandardItem(QStringLiteral("日常用语")));
        if (c.accessibleText)
            model.setHeaderData(0, Qt::Horizontal, QString::fromUtf8(c.accessibleText), Qt::AccessibleTextRole);
        QListView list;
        list.setModel(&model);
        list.setAccessibleName(QStringLiteral("任务"));
        QAccessibleTableInterface* table = QAccessible::queryAccessibleInterface(&list)->tableInterface();
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->columnCount(), 1);
        EXPECT_EQ(table->columnDescription(0).toStdString(), c.want);
        EXPECT_EQ(table->cellAt(0, 0)->role(), QAccessible::CheckBox);
        EXPECT_TRUE(table->cellAt(0, 0)->state().checked);
        EXPECT_EQ(table->cellAt(1, 0)->role(), QAccessible::ListItem);
    }
}

}  // namespace
}  // namespace tavo
