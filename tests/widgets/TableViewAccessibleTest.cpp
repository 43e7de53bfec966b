// How a reader is told of the program's table views: the columns shown, each under its caption;
// the rows headed by their header's words or number where the view shows its row header, by
// nothing where it does not; a tick box as a tick box ticked by its action; the selection read
// and changed by rows through the table.

#include "client/widgets/AccessibleNames.h"

#include <QAccessible>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace tavo {
namespace {

// Three columns of which the view hides the middle one (the ids), the last ticked or not.
struct TickTable : ::testing::Test {
    void SetUp() override {
        model.setHorizontalHeaderLabels({QStringLiteral("姓名"), QStringLiteral("编号"), QStringLiteral("隐藏")});
        const char* names[] = {"赵一", "钱二", "孙三"};
        for (int r = 0; r < 3; ++r) {
            auto* tick = new QStandardItem;
            tick->setCheckable(true);
            tick->setCheckState(r == 1 ? Qt::Checked : Qt::Unchecked);
            model.appendRow(
                {new QStandardItem(QString::fromUtf8(names[r])), new QStandardItem(QString::number(700 + r)), tick});
        }
        model.setHeaderData(1, Qt::Vertical, QStringLiteral("乙"));
        view.setModel(&model);
        view.setColumnHidden(1, true);
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        view.setSelectionMode(QAbstractItemView::ExtendedSelection);
        view.resize(400, 200);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        iface = QAccessible::queryAccessibleInterface(&view);
        ASSERT_NE(iface, nullptr);
        table = iface->tableInterface();
        ASSERT_NE(table, nullptr);
    }

    QStringList rowHeadings() const {
        QStringList words;
        for (int r = 0; r < table->rowCount(); ++r) {
            const QList<QAccessibleInterface*> headers = table->cellAt(r, 0)->tableCellInterface()->rowHeaderCells();
            for (QAccessibleInterface* h : headers) QAccessible::uniqueId(h);
            words << (headers.isEmpty() ? QStringLiteral("-") : headers.first()->text(QAccessible::Name));
        }
        return words;
    }

    QStandardItemModel model;
    QTableView view;
    QAccessibleInterface* iface = nullptr;
    QAccessibleTableInterface* table = nullptr;
};

TEST_F(TickTable, ReadsTheColumnsShownUnderTheirCaptions) {
    EXPECT_EQ(iface->role(), QAccessible::Table);
    ASSERT_EQ(table->rowCount(), 3);
    ASSERT_EQ(table->columnCount(), 2);
    EXPECT_EQ(table->columnDescription(0).toStdString(), "姓名");
    EXPECT_EQ(table->columnDescription(1).toStdString(), "隐藏");
    EXPECT_EQ(table->cellAt(2, 0)->text(QAccessible::Name).toStdString(), "孙三");
    QAccessibleTableCellInterface* place = table->cellAt(2, 1)->tableCellInterface();
    EXPECT_EQ(place->columnIndex(), 1);
    EXPECT_EQ(place->rowIndex(), 2);
    ASSERT_EQ(place->columnHeaderCells().size(), 1);
    EXPECT_EQ(place->columnHeaderCells().first()->text(QAccessible::Name).toStdString(), "隐藏");
    // Shown again, the column is read again, in its place.
    view.setColumnHidden(1, false);
    ASSERT_EQ(table->columnCount(), 3);
    EXPECT_EQ(table->columnDescription(1).toStdString(), "编号");
    EXPECT_EQ(table->cellAt(0, 1)->text(QAccessible::Name).toStdString(), "700");
}

TEST_F(TickTable, HeadsItsRowsByWordsOrNumberOnlyWhereTheyShow) {
    EXPECT_EQ(rowHeadings().join(u'|').toStdString(), "1|乙|3");
    view.verticalHeader()->hide();
    EXPECT_EQ(rowHeadings().join(u'|').toStdString(), "-|-|-");
    // Every child a reader may walk to has words or is hidden: the row header's places too.
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* child = iface->child(i);
        ASSERT_NE(child, nullptr) << i;
        if (!child->state().invisible && child->role() != QAccessible::CheckBox) {
            EXPECT_FALSE(child->text(QAccessible::Name).isEmpty()) << i;
        }
    }
}

TEST_F(TickTable, ReadsTickBoxesAsTheModelHoldsThemAndTicksThemByTheirAction) {
    QStringList read;
    for (int r = 0; r < 3; ++r) {
        QAccessibleInterface* cell = table->cellAt(r, 1);
        EXPECT_EQ(cell->role(), QAccessible::CheckBox);
        EXPECT_TRUE(cell->state().checkable);
        EXPECT_EQ(cell->text(QAccessible::Name).toStdString(), "隐藏") << "named by its column";
        read << (cell->state().checked ? QStringLiteral("ticked") : QStringLiteral("-"));
    }
    EXPECT_EQ(read.join(u' ').toStdString(), "- ticked -");
    QAccessibleInterface* box = table->cellAt(0, 1);
    ASSERT_NE(box->actionInterface(), nullptr);
    box->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(model.item(0, 2)->checkState(), Qt::Checked);
    EXPECT_TRUE(box->state().checked);
    EXPECT_TRUE(view.selectionModel()->selectedIndexes().isEmpty()) << "ticking picks nothing";
    // A plain cell's action picks its row, as a click does.
    table->cellAt(2, 0)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(table->selectedRows(), QList<int>{2});
}

TEST_F(TickTable, PicksRowsThroughTheTable) {
    EXPECT_TRUE(table->selectRow(0));
    EXPECT_TRUE(table->selectRow(2));
    EXPECT_EQ(table->selectedRows(), (QList<int>{0, 2}));
    EXPECT_EQ(table->selectedRowCount(), 2);
    EXPECT_EQ(table->selectedCellCount(), 4) << "the hidden column's cells are not read";
    EXPECT_TRUE(table->isRowSelected(2));
    EXPECT_TRUE(table->unselectRow(0));
    EXPECT_EQ(table->selectedRows(), QList<int>{2});
    view.setCurrentIndex(model.index(1, 2));
    EXPECT_EQ(iface->focusChild(), table->cellAt(1, 1));
}

}  // namespace
}  // namespace tavo
