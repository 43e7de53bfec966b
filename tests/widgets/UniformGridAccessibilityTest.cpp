// What assistive technology gets from the recipient list's view, beside what it gets from a list
// view over the same model (read as the program reads every list view: as Qt reads one, but for
// tick boxes and headings): a list, one item per row named by its text, the selected and focused
// states, and the same events when the current item and the selection change.
#include "client/widgets/UniformGridView.h"
#include "tests/widgets/AccessibilityOn.h"

#include <gtest/gtest.h>

#include <QAbstractListModel>
#include <QAccessible>
#include <QApplication>
#include <QListView>
#include <QStandardItemModel>
#include <QTest>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace tavo {
namespace {

using Event = std::pair<QAccessible::Event, int>;  // what happened, to which child

// Set only while heardFrom runs an action. hear drops everything while g_heard is null and
// everything not sent by g_from, so the list's and the grid's events never mix.
std::vector<Event>* g_heard = nullptr;
const QObject* g_from = nullptr;

// Installed as the update handler in SetUp. Keeps only focus and selection kinds of event, each
// with the child index it names.
void hear(QAccessibleEvent* event) {
    if (!g_heard || event->object() != g_from) return;
    const QAccessible::Event type = event->type();
    if (type == QAccessible::Focus || type == QAccessible::Selection || type == QAccessible::SelectionAdd ||
        type == QAccessible::SelectionRemove || type == QAccessible::SelectionWithin)
        g_heard->push_back({type, event->child()});
}

// Numbers, one of them not to be picked.
QStandardItemModel* makeNumbers(int rows, QObject* parent) {
    // The model is owned by its parent. Row r reads 13800000000+r, so row 4 reads "13800000004".
    // Row 7 loses ItemIsSelectable, so clicks, table calls and item actions should all fail to
    // pick it.
    auto* model = new QStandardItemModel(parent);
    for (int r = 0; r < rows; ++r) {
        auto* item = new QStandardItem(QString::number(13800000000LL + r));
        if (r == 7) item->setFlags(item->flags() & ~Qt::ItemIsSelectable);
        model->appendRow(item);
    }
    return model;
}

class Accessibility : public testing::Test {
protected:
    void SetUp() override {
        // The handler goes in before accessibility is switched on. TearDown undoes the steps in
        // the reverse order.
        QAccessible::installUpdateHandler(&hear);
        ASSERT_TRUE(test::setAccessibilityOn(true));
        // One model is shared by both views, so every comparison is over the same rows and
        // selection flags. owner deletes it.
        model = makeNumbers(30, &owner);
        for (QAbstractItemView* view :
             {static_cast<QAbstractItemView*>(&list), static_cast<QAbstractItemView*>(&grid)}) {
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
            view->setModel(model);
            view->resize(120, 200);
            view->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
        }
        // One item a line, as the list view lays them out, so that the same keys move alike.
        ASSERT_EQ(grid.itemsPerLine(), 1);
    }
    void TearDown() override {
        // Cleared first, so no event sent while accessibility is switched off can reach a vector
        // that is gone.
        g_heard = nullptr;
        test::setAccessibilityOn(false);
        QAccessible::installUpdateHandler(nullptr);
    }

    // The events a view sends while `act` runs on it, with the view's window active and the
    // view holding the focus or not.
    std::vector<Event> heardFrom(QAbstractItemView& view, bool focused, const std::function<void()>& act) {
        // The window is made active and waited for so that setFocus and clearFocus really change
        // hasFocus. The EXPECT after them confirms it.
        view.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&view));
        if (focused)
            view.setFocus();
        else
            view.clearFocus();
        EXPECT_EQ(view.hasFocus(), focused);
        std::vector<Event> heard;
        // Points at a local only for the span of act, and is reset before returning, so later
        // events are not recorded into freed memory.
        g_heard = &heard;
        g_from = &view;
        act();
        g_heard = nullptr;
        return heard;
    }

    QObject owner;
    QStandardItemModel* model = nullptr;
    QListView list;
    UniformGridView grid;
};

TEST_F(Accessibility, TheListAndItsItemsAreWhatAListViewShows) {
    // Both views start with row 4 current, and rows 2..5 plus row 9 selected. The second select
    // adds to the first rather than replacing it.
    list.setCurrentIndex(model->index(4, 0));
    grid.setCurrentIndex(model->index(4, 0));
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(&list), static_cast<QAbstractItemView*>(&grid)}) {
        view->selectionModel()->select(QItemSelection(model->index(2, 0), model->index(5, 0)),
                                       QItemSelectionModel::ClearAndSelect);
        view->selectionModel()->select(model->index(9, 0), QItemSelectionModel::Select);
    }
    QAccessibleInterface* theirs = QAccessible::queryAccessibleInterface(&list);
    QAccessibleInterface* ours = QAccessible::queryAccessibleInterface(&grid);
    ASSERT_TRUE(theirs && ours);
    EXPECT_EQ(ours->role(), QAccessible::List);
    EXPECT_EQ(ours->role(), theirs->role());
    ASSERT_EQ(ours->childCount(), 30);
    EXPECT_EQ(ours->childCount(), theirs->childCount());
    for (int row = 0; row < 30; ++row) {
        SCOPED_TRACE(testing::Message() << "row " << row);
        QAccessibleInterface* their = theirs->child(row);
        QAccessibleInterface* item = ours->child(row);
        ASSERT_TRUE(their && item);
        EXPECT_EQ(item->role(), their->role());
        EXPECT_EQ(item->text(QAccessible::Name), QString::number(13800000000LL + row));
        EXPECT_EQ(item->text(QAccessible::Name), their->text(QAccessible::Name));
        EXPECT_EQ(item->parent(), ours);
        EXPECT_EQ(ours->indexOfChild(item), row);
        EXPECT_EQ(ours->child(row), item);  // asked again, the same item
        const QAccessible::State mine = item->state();
        const QAccessible::State want = their->state();
        EXPECT_EQ(mine.selected, want.selected);
        EXPECT_EQ(mine.selectable, want.selectable);
        EXPECT_EQ(mine.focused, want.focused);
        EXPECT_EQ(mine.focusable, want.focusable);
        EXPECT_EQ(mine.extSelectable, want.extSelectable);
        EXPECT_EQ(mine.invisible, want.invisible);
        // Where it is drawn, on the screen; a reader's pointer there finds it.
        const QRect drawn = grid.visualRect(model->index(row, 0));
        // The item's rect is in global coordinates. visualRect is relative to the viewport, so it
        // is mapped through the viewport, not the view.
        const QRect onScreen(grid.viewport()->mapToGlobal(drawn.topLeft()), drawn.size());
        EXPECT_EQ(item->rect(), onScreen);
        // Only rows inside the 200-pixel viewport are asked for by position. With 30 rows, later
        // ones lie beyond what is drawn.
        if (!mine.invisible) {
            EXPECT_EQ(ours->childAt(onScreen.center().x(), onScreen.center().y()), item);
        }
    }
    EXPECT_EQ(ours->focusChild(), ours->child(4));
    EXPECT_TRUE(ours->child(4)->state().focused);
    EXPECT_TRUE(ours->child(9)->state().selected);
    // Row 7 was made unselectable in makeNumbers.
    EXPECT_FALSE(ours->child(7)->state().selectable);
    // Out-of-range indexes on either side give null, not an interface.
    EXPECT_EQ(ours->child(-1), nullptr);
    EXPECT_EQ(ours->child(30), nullptr);

    // After the list changes an item tells what its row now shows.
    model->removeRows(0, 3);
    // Removing rows 0..2 leaves 27. Child 0 now reads the number that was row 3, and index 27 is
    // past the end.
    EXPECT_EQ(ours->childCount(), 27);
    EXPECT_EQ(ours->child(0)->text(QAccessible::Name), QString::number(13800000003LL));
    EXPECT_EQ(ours->child(27), nullptr);
}

TEST_F(Accessibility, CurrentAndSelectionChangesSendWhatAListViewSends) {
    // Used by "key down" so that Down moves the current item from row 2 to row 3.
    const QModelIndex at2 = model->index(2, 0);
    struct Step {
        const char* what;
        bool focused;
        std::function<void(QAbstractItemView&)> act;
    };
    const std::vector<Step> steps = {
        {"make current", true, [&](QAbstractItemView& v) { v.setCurrentIndex(model->index(2, 0)); }},
        {"key down", true,
         [&](QAbstractItemView& v) {
             v.setCurrentIndex(at2);
             QTest::keyClick(&v, Qt::Key_Down);
         }},
        {"pick one of many", true,
         [&](QAbstractItemView& v) {
             v.selectionModel()->select(QItemSelection(model->index(3, 0), model->index(6, 0)),
                                        QItemSelectionModel::ClearAndSelect);
             // The second ClearAndSelect drops the run 3..6 and leaves row 5 alone, giving one
             // Selection-style event after a multi-row one.
             v.selectionModel()->select(model->index(5, 0), QItemSelectionModel::ClearAndSelect);
         }},
        {"clear", true,
         [&](QAbstractItemView& v) {
             v.selectionModel()->select(model->index(5, 0), QItemSelectionModel::ClearAndSelect);
             v.clearSelection();
         }},
        {"click", true,
         [&](QAbstractItemView& v) {
             v.clearSelection();
             QTest::mouseClick(v.viewport(), Qt::LeftButton, {}, v.visualRect(model->index(1, 0)).center());
         }},
        {"ctrl click", true,
         [&](QAbstractItemView& v) {
             QTest::mouseClick(v.viewport(), Qt::LeftButton, {}, v.visualRect(model->index(1, 0)).center());
             // Ctrl adds row 3 to row 1, then ctrl on row 1 again drops it, leaving only row 3.
             QTest::mouseClick(v.viewport(), Qt::LeftButton, Qt::ControlModifier,
                               v.visualRect(model->index(3, 0)).center());
             QTest::mouseClick(v.viewport(), Qt::LeftButton, Qt::ControlModifier,
                               v.visualRect(model->index(1, 0)).center());
         }},
        {"select all", true, [&](QAbstractItemView& v) { v.selectAll(); }},
        {"current without the focus", false, [&](QAbstractItemView& v) { v.setCurrentIndex(model->index(6, 0)); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // The reset runs outside heardFrom, so its own events are not recorded and each step
        // starts from no selection and no current item.
        for (QAbstractItemView* v : {static_cast<QAbstractItemView*>(&list), static_cast<QAbstractItemView*>(&grid)}) {
            v->clearSelection();
            v->selectionModel()->clearCurrentIndex();
        }
        const std::vector<Event> theirs = heardFrom(list, step.focused, [&] { step.act(list); });
        const std::vector<Event> ours = heardFrom(grid, step.focused, [&] { step.act(grid); });
        // An empty list from the list view would make any matching grid output pass, so at least
        // one event is required.
        EXPECT_FALSE(theirs.empty());
        std::vector<Event> want;
        // The list view here names its new current item as focused even when the focus is
        // elsewhere; a reader would follow it out of the control the user is in. Ours, as
        // later list views do, says so only while it has the focus.
        for (const Event& e : theirs)
            if (step.focused || e.first != QAccessible::Focus) want.push_back(e);
        EXPECT_EQ(ours, want);
    }
}

// The rows a table interface reports selected, in order.
std::vector<int> selectedRowsOf(QAccessibleTableInterface* table) {
    const QList<int> rows = table->selectedRows();
    std::vector<int> sorted(rows.begin(), rows.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

// The rows of the cells a table interface reports selected, in order.
std::vector<int> selectedCellRowsOf(QAccessibleTableInterface* table) {
    // Collects each selected cell's row index and sorts them, so selectedCells is checked against
    // the rows it should cover.
    std::vector<int> rows;
    for (QAccessibleInterface* cell : table->selectedCells()) rows.push_back(cell->tableCellInterface()->rowIndex());
    std::sort(rows.begin(), rows.end());
    return rows;
}

TEST_F(Accessibility, TheListIsATableOfOneColumnAsAListViewIs) {
    QAccessibleInterface* theirs = QAccessible::queryAccessibleInterface(&list);
    QAccessibleInterface* ours = QAccessible::queryAccessibleInterface(&grid);
    // The table interface is what makes the Linux bridge report the list as managing its
    // items, so a reader asks for the rows it needs instead of walking them all.
    ASSERT_NE(theirs->tableInterface(), nullptr);
    QAccessibleTableInterface* table = ours->tableInterface();
    ASSERT_NE(table, nullptr);
    QAccessibleTableInterface* their = theirs->tableInterface();
    EXPECT_EQ(table->rowCount(), 30);
    EXPECT_EQ(table->columnCount(), their->columnCount());
    EXPECT_EQ(table->columnCount(), 1);
    for (int row : {0, 7, 29}) {
        SCOPED_TRACE(testing::Message() << "row " << row);
        QAccessibleInterface* cell = table->cellAt(row, 0);
        ASSERT_NE(cell, nullptr);
        // With one column, the cell at (row, 0) must be the very interface child(row) returns.
        EXPECT_EQ(cell, ours->child(row));
        EXPECT_EQ(cell->text(QAccessible::Name), their->cellAt(row, 0)->text(QAccessible::Name));
        QAccessibleTableCellInterface* at = cell->tableCellInterface();
        ASSERT_NE(at, nullptr);
        EXPECT_EQ(at->rowIndex(), row);
        EXPECT_EQ(at->columnIndex(), 0);
        EXPECT_EQ(at->rowExtent(), 1);
        EXPECT_EQ(at->columnExtent(), 1);
        EXPECT_EQ(at->table(), ours);
    }
    // A row past the end and a second column both give null.
    EXPECT_EQ(table->cellAt(30, 0), nullptr);
    EXPECT_EQ(table->cellAt(0, 1), nullptr);

    // The selection as it reads, and rows picked and dropped through the table, in each way a
    // list picks; row 7 cannot be picked.
    using Mode = QAbstractItemView::SelectionMode;
    struct Step {
        const char* what;
        Mode mode;
        std::function<bool(QAccessibleTableInterface*)> act;
    };
    const std::vector<Step> steps = {
        {"nothing", Mode::ExtendedSelection, [](QAccessibleTableInterface*) { return true; }},
        {"select a row", Mode::ExtendedSelection, [](QAccessibleTableInterface* t) { return t->selectRow(12); }},
        {"select a row beside a run", Mode::ExtendedSelection,
         [](QAccessibleTableInterface* t) { return t->selectRow(6); }},
        {"select a row that cannot be picked", Mode::ExtendedSelection,
         [](QAccessibleTableInterface* t) { return t->selectRow(7); }},
        {"select a row past the end", Mode::ExtendedSelection,
         [](QAccessibleTableInterface* t) { return t->selectRow(30); }},
        {"unselect a row of a run", Mode::ExtendedSelection,
         [](QAccessibleTableInterface* t) { return t->unselectRow(3); }},
        {"select a row, one at a time", Mode::SingleSelection,
         [](QAccessibleTableInterface* t) { return t->selectRow(12); }},
        {"unselect the one row", Mode::SingleSelection,
         [](QAccessibleTableInterface* t) { return t->selectRow(12) && t->unselectRow(12); }},
        {"select a row apart from the run", Mode::ContiguousSelection,
         [](QAccessibleTableInterface* t) { return t->selectRow(20); }},
        {"select a row next to the run", Mode::ContiguousSelection,
         [](QAccessibleTableInterface* t) { return t->selectRow(6); }},
        {"unselect inside the run", Mode::ContiguousSelection,
         [](QAccessibleTableInterface* t) { return t->unselectRow(3); }},
        {"select with no selection", Mode::NoSelection, [](QAccessibleTableInterface* t) { return t->selectRow(12); }},
        {"select everything", Mode::MultiSelection,
         [](QAccessibleTableInterface* t) {
             for (int r = 0; r < 30; ++r) t->selectRow(r);
             return true;
         }},
    };
    // Each step starts under ExtendedSelection with rows 2..5 picked. For SingleSelection this is
    // cut to row 4 so the starting state is one a single-selection view can hold. Only then is the
    // step's mode set and its action run.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        std::vector<bool> done;
        for (QAbstractItemView* v : {static_cast<QAbstractItemView*>(&list), static_cast<QAbstractItemView*>(&grid)}) {
            v->setSelectionMode(QAbstractItemView::ExtendedSelection);
            v->selectionModel()->select(QItemSelection(model->index(2, 0), model->index(5, 0)),
                                        QItemSelectionModel::ClearAndSelect);
            if (step.mode == Mode::SingleSelection)
                v->selectionModel()->select(model->index(4, 0), QItemSelectionModel::ClearAndSelect);
            v->setSelectionMode(step.mode);
            // Each view acts through its own table interface: done[0] holds the list's result,
            // done[1] the grid's.
            done.push_back(step.act(QAccessible::queryAccessibleInterface(v)->tableInterface()));
        }
        // The grid must succeed or fail exactly where the list does. For example, selecting row 7
        // or row 30 follows whatever the list returns, not a fixed answer.
        EXPECT_EQ(done[1], done[0]);
        EXPECT_EQ(selectedRowsOf(table), selectedRowsOf(their));
        EXPECT_EQ(selectedCellRowsOf(table), selectedCellRowsOf(their));
        EXPECT_EQ(table->selectedCellCount(), their->selectedCellCount());
        EXPECT_EQ(table->selectedRowCount(), their->selectedRowCount());
        EXPECT_EQ(table->selectedColumnCount(), their->selectedColumnCount());
        EXPECT_EQ(table->selectedColumns(), their->selectedColumns());
        // Every row is checked two ways, by the table's isRowSelected and by the cell's own
        // isSelected.
        for (int row = 0; row < 30; ++row) {
            EXPECT_EQ(table->isRowSelected(row), their->isRowSelected(row)) << "row " << row;
            EXPECT_EQ(table->cellAt(row, 0)->tableCellInterface()->isSelected(),
                      their->cellAt(row, 0)->tableCellInterface()->isSelected())
                << "row " << row;
        }
        EXPECT_EQ(table->isColumnSelected(0), their->isColumnSelected(0));
    }
    for (QAbstractItemView* v : {static_cast<QAbstractItemView*>(&list), static_cast<QAbstractItemView*>(&grid)})
        v->setSelectionMode(QAbstractItemView::ExtendedSelection);
}

TEST_F(Accessibility, AnItemsActionPicksItAsAListViewItemsDoes) {
    QAccessibleInterface* theirs = QAccessible::queryAccessibleInterface(&list);
    QAccessibleInterface* ours = QAccessible::queryAccessibleInterface(&grid);
    QAccessibleActionInterface* item = ours->child(3)->actionInterface();
    ASSERT_NE(item, nullptr);
    ASSERT_NE(theirs->child(3)->actionInterface(), nullptr);
    // The grid's item offers the same action names as the list's item, and these must include
    // toggle.
    EXPECT_EQ(item->actionNames(), theirs->child(3)->actionInterface()->actionNames());
    EXPECT_TRUE(item->actionNames().contains(QAccessibleActionInterface::toggleAction()));

    using Mode = QAbstractItemView::SelectionMode;
    struct Step {
        const char* what;
        Mode mode;
        std::vector<int> toggled;  // the rows whose action is done, in turn
    };
    const std::vector<Step> steps = {
        {"pick one", Mode::ExtendedSelection, {3}},
        {"pick two", Mode::ExtendedSelection, {3, 9}},
        {"pick and drop", Mode::ExtendedSelection, {3, 9, 3}},
        {"drop the last", Mode::ExtendedSelection, {3, 3}},
        {"one at a time", Mode::SingleSelection, {3, 9}},
        {"the one cannot be dropped", Mode::SingleSelection, {3, 3}},
        {"several at once", Mode::MultiSelection, {3, 9, 12, 9}},
        {"with no selection", Mode::NoSelection, {3}},
        {"one that cannot be picked", Mode::ExtendedSelection, {7}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        for (QAbstractItemView* v : {static_cast<QAbstractItemView*>(&list), static_cast<QAbstractItemView*>(&grid)}) {
            v->clearSelection();
            // The selection is cleared before the mode is set, so every step toggles from nothing.
            v->setSelectionMode(step.mode);
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(v);
            for (int row : step.toggled)
                iface->child(row)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        }
        EXPECT_EQ(selectedRowsOf(ours->tableInterface()), selectedRowsOf(theirs->tableInterface()));
        // The selection model's index count is compared too, so a pick the interface reports must
        // also be one the view holds.
        EXPECT_EQ(grid.selectionModel()->selectedIndexes().size(), list.selectionModel()->selectedIndexes().size());
    }
    // The first step's outcome spelled out: the action picks the item.
    grid.clearSelection();
    // The mode is set again because the last step left the grid in ExtendedSelection only by
    // chance of its order.
    grid.setSelectionMode(QAbstractItemView::ExtendedSelection);
    item->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(grid.selectionModel()->isSelected(model->index(3, 0)));
    EXPECT_TRUE(ours->child(3)->state().selected);
    list.setSelectionMode(QAbstractItemView::ExtendedSelection);
}

// Ten million numbers, made when asked.
class LongList final : public QAbstractListModel {
public:
    // Ten million rows at the top level and none under any parent. Text is computed from the row
    // on each call, so row 9,999,999 reads 13000000000+9999999 = "13009999999".
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 10'000'000; }
    QVariant data(const QModelIndex& index, int role) const override {
        return role == Qt::DisplayRole ? QVariant(QString::number(13000000000LL + index.row())) : QVariant();
    }
};

// Uses a view of its own over the long model, not the fixture's 30-row views.
TEST_F(Accessibility, ALongListIsCountedWithoutMakingItsItems) {
    LongList numbers;
    UniformGridView view;
    view.setModel(&numbers);
    view.resize(300, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&view);
    ASSERT_EQ(iface->childCount(), 10'000'000);
    // The last child is asked for directly; the test expects it to come back without any row
    // before it being asked for.
    QAccessibleInterface* last = iface->child(9'999'999);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->text(QAccessible::Name), QStringLiteral("13009999999"));
    EXPECT_EQ(iface->indexOfChild(last), 9'999'999);
    EXPECT_TRUE(last->state().invisible);  // far below what is shown

    // The whole list picked is counted, and read a row at a time.
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Picks all ten million rows, which the table interface must then count and answer per row.
    view.selectAll();
    QAccessibleTableInterface* table = iface->tableInterface();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rowCount(), 10'000'000);
    EXPECT_EQ(table->selectedRowCount(), 10'000'000);
    EXPECT_TRUE(table->isRowSelected(9'999'998));
    // Asked by row and column, the table gives the same interface as child() gave for that index.
    EXPECT_EQ(table->cellAt(9'999'999, 0), last);

    // Scrolling the last row into view clears its invisible state, and its on-screen rect then
    // finds it by position.
    view.scrollTo(numbers.index(9'999'999));
    EXPECT_FALSE(last->state().invisible);
    const QRect where = last->rect();
    EXPECT_EQ(iface->childAt(where.center().x(), where.center().y()), last);
}

}  // namespace
}  // namespace tavo
