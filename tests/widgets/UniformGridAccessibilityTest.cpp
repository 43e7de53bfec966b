// What assistive technology gets from the recipient list's view, beside what it gets from Qt's
// list view over the same model: a list, one item per row named by its text, the selected and
// focused states, and the same events when the current item and the selection change.
#include "client/widgets/UniformGridView.h"
#include "tests/widgets/AccessibilityOn.h"

#include <gtest/gtest.h>

#include <QAbstractListModel>
#include <QAccessible>
#include <QApplication>
#include <QListView>
#include <QStandardItemModel>
#include <QTest>

#include <utility>
#include <vector>

namespace tavo {
namespace {

using Event = std::pair<QAccessible::Event, int>;  // what happened, to which child

std::vector<Event>* g_heard = nullptr;
const QObject* g_from = nullptr;

void hear(QAccessibleEvent* event) {
    if (!g_heard || event->object() != g_from) return;
    const QAccessible::Event type = event->type();
    if (type == QAccessible::Focus || type == QAccessible::Selection || type == QAccessible::SelectionAdd ||
        type == QAccessible::SelectionRemove || type == QAccessible::SelectionWithin)
        g_heard->push_back({type, event->child()});
}

// Numbers, one of them not to be picked.
QStandardItemModel* makeNumbers(int rows, QObject* parent) {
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
        QAccessible::installUpdateHandler(&hear);
        ASSERT_TRUE(test::setAccessibilityOn(true));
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
        g_heard = nullptr;
        test::setAccessibilityOn(false);
        QAccessible::installUpdateHandler(nullptr);
    }

    // The events a view sends while `act` runs on it, with the view's window active and the
    // view holding the focus or not.
    std::vector<Event> heardFrom(QAbstractItemView& view, bool focused, const std::function<void()>& act) {
        view.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&view));
        if (focused)
            view.setFocus();
        else
            view.clearFocus();
        EXPECT_EQ(view.hasFocus(), focused);
        std::vector<Event> heard;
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
        const QRect onScreen(grid.viewport()->mapToGlobal(drawn.topLeft()), drawn.size());
        EXPECT_EQ(item->rect(), onScreen);
        if (!mine.invisible) {
            EXPECT_EQ(ours->childAt(onScreen.center().x(), onScreen.center().y()), item);
        }
    }
    EXPECT_EQ(ours->focusChild(), ours->child(4));
    EXPECT_TRUE(ours->child(4)->state().focused);
    EXPECT_TRUE(ours->child(9)->state().selected);
    EXPECT_FALSE(ours->child(7)->state().selectable);
    EXPECT_EQ(ours->child(-1), nullptr);
    EXPECT_EQ(ours->child(30), nullptr);

    // After the list changes an item tells what its row now shows.
    model->removeRows(0, 3);
    EXPECT_EQ(ours->childCount(), 27);
    EXPECT_EQ(ours->child(0)->text(QAccessible::Name), QString::number(13800000003LL));
    EXPECT_EQ(ours->child(27), nullptr);
}

TEST_F(Accessibility, CurrentAndSelectionChangesSendWhatAListViewSends) {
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
        for (QAbstractItemView* v : {static_cast<QAbstractItemView*>(&list), static_cast<QAbstractItemView*>(&grid)}) {
            v->clearSelection();
            v->selectionModel()->clearCurrentIndex();
        }
        const std::vector<Event> theirs = heardFrom(list, step.focused, [&] { step.act(list); });
        const std::vector<Event> ours = heardFrom(grid, step.focused, [&] { step.act(grid); });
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

// Ten million numbers, made when asked.
class LongList final : public QAbstractListModel {
public:
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 10'000'000; }
    QVariant data(const QModelIndex& index, int role) const override {
        return role == Qt::DisplayRole ? QVariant(QString::number(13000000000LL + index.row())) : QVariant();
    }
};

TEST_F(Accessibility, ALongListIsCountedWithoutMakingItsItems) {
    LongList numbers;
    UniformGridView view;
    view.setModel(&numbers);
    view.resize(300, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&view);
    ASSERT_EQ(iface->childCount(), 10'000'000);
    QAccessibleInterface* last = iface->child(9'999'999);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->text(QAccessible::Name), QStringLiteral("13009999999"));
    EXPECT_EQ(iface->indexOfChild(last), 9'999'999);
    EXPECT_TRUE(last->state().invisible);  // far below what is shown

    view.scrollTo(numbers.index(9'999'999));
    EXPECT_FALSE(last->state().invisible);
    const QRect where = last->rect();
    EXPECT_EQ(iface->childAt(where.center().x(), where.center().y()), last);
}

}  // namespace
}  // namespace tavo
