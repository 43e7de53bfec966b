// The view of same-size items in wrapping lines: every point finds the item drawn there and
// the gaps none, a list of ten million items is shown and scrolled to its end touching only
// what is on screen, and clicks, Shift, drags and keys pick what a list user expects.
#include "client/widgets/UniformGridView.h"

#include <gtest/gtest.h>

#include <QAbstractListModel>
#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include <climits>
#include <set>

namespace tavo {
namespace {

// Numbers made when asked, counting how many texts were asked for.
class CountingList final : public QAbstractListModel {
public:
    explicit CountingList(int rows) : m_rows(rows) {}
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_rows; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole) return {};
        ++asked;
        return QString::number(13000000000LL + index.row());
    }
    void removeFirst(int n) {
        beginRemoveRows({}, 0, n - 1);
        m_rows -= n;
        endRemoveRows();
    }
    mutable qint64 asked = 0;

private:
    int m_rows;
};

struct Shown {
    CountingList list;
    UniformGridView view;
    explicit Shown(int rows, int width = 400, int height = 200, int spacing = 4) : list(rows) {
        view.setSpacing(spacing);
        view.setModel(&list);
        view.resize(width, height);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    QModelIndex at(int row) const { return list.index(row); }
    QPoint centre(int row) const { return view.visualRect(at(row)).center(); }
    std::set<int> picked() const {
        std::set<int> rows;
        for (const QModelIndex& i : view.selectionModel()->selectedIndexes()) rows.insert(i.row());
        return rows;
    }
};

std::set<int> runOf(int first, int last) {
    std::set<int> rows;
    for (int r = first; r <= last; ++r) rows.insert(r);
    return rows;
}

TEST(UniformGridView, EveryItemIsFoundWhereItIsDrawnAndTheGapsHoldNone) {
    struct Case {
        int rows, width, spacing, scrolledTo;
    };
    for (const Case c :
         {Case{23, 400, 4, 0}, Case{23, 400, 0, 0}, Case{40, 170, 4, 0}, Case{500, 400, 4, 300}, Case{7, 60, 4, 0}}) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, width " << c.width << ", spacing " << c.spacing);
        Shown s(c.rows, c.width, 200, c.spacing);
        s.view.scrollTo(s.at(c.scrolledTo), QAbstractItemView::PositionAtTop);
        const QSize item = s.view.itemSize();
        const int perLine = s.view.itemsPerLine();
        ASSERT_GE(perLine, 1);
        // The lines fill the width they can.
        if (perLine > 1) {
            EXPECT_LE(c.spacing + perLine * (item.width() + c.spacing), s.view.viewport()->width());
        }
        for (int row = 0; row < c.rows; ++row) {
            const QRect r = s.view.visualRect(s.at(row));
            ASSERT_EQ(r.size(), item);
            EXPECT_EQ(s.view.indexAt(r.center()).row(), row);
            EXPECT_EQ(s.view.indexAt(r.topLeft()).row(), row);
            EXPECT_EQ(s.view.indexAt(r.bottomRight()).row(), row);
            if (row % perLine != 0) {
                const QRect before = s.view.visualRect(s.at(row - 1));
                EXPECT_EQ(r.top(), before.top());
                EXPECT_EQ(r.left(), before.right() + 1 + c.spacing);
                if (c.spacing > 0) {
                    EXPECT_FALSE(s.view.indexAt(QPoint(r.left() - 1, r.center().y())).isValid());
                }
            } else if (row > 0) {
                EXPECT_EQ(r.top(), s.view.visualRect(s.at(row - perLine)).bottom() + 1 + c.spacing);
            }
        }
        // Past the last item of a short last line there is nothing.
        if (c.rows % perLine != 0) {
            const QRect last = s.view.visualRect(s.at(c.rows - 1));
            EXPECT_FALSE(s.view.indexAt(last.center() + QPoint(item.width() + c.spacing, 0)).isValid());
        }
    }
}

TEST(UniformGridView, TenMillionItemsAreShownAndScrolledTouchingOnlyWhatIsOnScreen) {
    const int rows = 10'000'000;
    Shown s(rows);
    const int perLine = s.view.itemsPerLine();
    const QSize item = s.view.itemSize();
    const int onScreen = perLine * (s.view.viewport()->height() / (item.height() + 4) + 2);

    s.list.asked = 0;
    s.view.viewport()->repaint();
    EXPECT_GT(s.list.asked, 0);
    EXPECT_LE(s.list.asked, 4 * onScreen);

    const qint64 lines = (rows + perLine - 1) / perLine;
    EXPECT_EQ(s.view.verticalScrollBar()->maximum(), 4 + lines * (item.height() + 4) - s.view.viewport()->height());

    s.list.asked = 0;
    s.view.scrollTo(s.at(rows - 1));
    s.view.viewport()->repaint();
    EXPECT_TRUE(s.view.viewport()->rect().contains(s.view.visualRect(s.at(rows - 1))));
    EXPECT_EQ(s.view.indexAt(s.centre(rows - 1)).row(), rows - 1);
    EXPECT_LE(s.list.asked, 4 * onScreen);

    // Taking items off the front moves every later one up: the last item's place follows.
    s.list.removeFirst(perLine * 3);
    EXPECT_EQ(s.view.indexAt(s.centre(rows - perLine * 3 - 1)).row(), rows - perLine * 3 - 1);
    EXPECT_EQ(s.view.verticalScrollBar()->maximum(),
              4 + (lines - 3) * (item.height() + 4) - s.view.viewport()->height());
}

TEST(UniformGridView, ALineBeyondTwoBillionPixelsIsReachedAndFound) {
    // One number a line, more lines than an int counts pixels of.
    const int rows = 120'000'000;
    Shown s(rows, 120, 200, 4);
    ASSERT_EQ(s.view.itemsPerLine(), 1);
    const qint64 stride = s.view.itemSize().height() + 4;
    ASSERT_GT(4 + rows * stride, qint64(INT_MAX));
    const QRect shown = s.view.viewport()->rect();

    for (const int row : {rows - 1, rows - 2, 110'000'000, 0}) {
        SCOPED_TRACE(testing::Message() << "row " << row);
        s.view.scrollTo(s.at(row));
        const QRect r = s.view.visualRect(s.at(row));
        EXPECT_TRUE(shown.contains(r));
        EXPECT_EQ(s.view.indexAt(r.center()).row(), row);
        // Its neighbours lie a line apart, not piled on it.
        if (row > 0) {
            EXPECT_EQ(s.view.visualRect(s.at(row - 1)).bottom() + 1 + 4, r.top());
        }
    }
    s.view.scrollTo(s.at(rows - 1));
    s.view.viewport()->repaint();
    // The end of the bar shows the last item; a key from there stays on the list.
    s.view.verticalScrollBar()->setValue(s.view.verticalScrollBar()->maximum());
    EXPECT_TRUE(shown.contains(s.view.visualRect(s.at(rows - 1))));
    s.view.setCurrentIndex(s.at(rows - 2));
    QTest::keyClick(&s.view, Qt::Key_Down);
    EXPECT_EQ(s.view.currentIndex().row(), rows - 1);
    QTest::mouseClick(s.view.viewport(), Qt::LeftButton, {}, s.centre(rows - 3));
    EXPECT_EQ(s.picked(), runOf(rows - 3, rows - 3));
    QTest::mouseClick(s.view.viewport(), Qt::LeftButton, Qt::ShiftModifier, s.centre(rows - 1));
    EXPECT_EQ(s.picked(), runOf(rows - 3, rows - 1));
}

TEST(UniformGridView, ClicksShiftDragsAndKeysPickAsAListDoes) {
    Shown s(50);
    const int perLine = s.view.itemsPerLine();
    ASSERT_GE(perLine, 3);
    QWidget* vp = s.view.viewport();

    QTest::mouseClick(vp, Qt::LeftButton, {}, s.centre(2));
    EXPECT_EQ(s.picked(), runOf(2, 2));
    // Shift picks the run of rows from the anchor, across lines.
    QTest::mouseClick(vp, Qt::LeftButton, Qt::ShiftModifier, s.centre(perLine + 1));
    EXPECT_EQ(s.picked(), runOf(2, perLine + 1));
    // Ctrl adds one more apart.
    QTest::mouseClick(vp, Qt::LeftButton, Qt::ControlModifier, s.centre(3 * perLine));
    EXPECT_EQ(s.picked().count(3 * perLine), 1u);
    // A click on the gap between items picks nothing.
    const QRect first = s.view.visualRect(s.at(0));
    QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(first.right() + 2, first.center().y()));
    EXPECT_TRUE(s.picked().empty());

    // A drag from empty space to empty space over columns 1 and 2 of the first three lines
    // picks just those.
    const QRect c1 = s.view.visualRect(s.at(1));
    const QRect c2 = s.view.visualRect(s.at(2 * perLine + 2));
    const QPoint from(c1.left() - 2, 1);
    const QPoint to(c2.right() + 2, c2.center().y());
    ASSERT_FALSE(s.view.indexAt(from).isValid());
    ASSERT_FALSE(s.view.indexAt(to).isValid());
    QTest::mousePress(vp, Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), vp->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(vp, &move);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, to);
    std::set<int> band;
    for (int line = 0; line < 3; ++line) band.insert({line * perLine + 1, line * perLine + 2});
    EXPECT_EQ(s.picked(), band);

    // Keys: down a line, right across a line's end, down into a shorter last line, End.
    struct Step {
        Qt::Key key;
        int from, to;
    };
    const int last = 49;
    const int lastLineStart = last / perLine * perLine;
    for (const Step& step : {Step{Qt::Key_Down, 0, perLine}, Step{Qt::Key_Right, perLine - 1, perLine},
                             Step{Qt::Key_Left, perLine, perLine - 1}, Step{Qt::Key_Up, 1, 1},
                             Step{Qt::Key_End, 5, last}, Step{Qt::Key_Home, 30, 0},
                             Step{Qt::Key_Down, lastLineStart - 1, std::min(last, lastLineStart - 1 + perLine)}}) {
        SCOPED_TRACE(testing::Message() << "key " << step.key << " from " << step.from);
        s.view.setCurrentIndex(s.at(step.from));
        QTest::keyClick(&s.view, step.key);
        EXPECT_EQ(s.view.currentIndex().row(), step.to);
    }
    // Shift with a key extends the run from where it started.
    s.view.setCurrentIndex(s.at(4));
    QTest::keyClick(&s.view, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(s.picked(), runOf(4, 4 + perLine));
}

TEST(UniformGridView, AnEmptyListHasNoItemAndScrollsNowhere) {
    Shown s(0);
    EXPECT_TRUE(s.view.itemSize().isEmpty());
    EXPECT_EQ(s.view.verticalScrollBar()->maximum(), 0);
    EXPECT_FALSE(s.view.indexAt(QPoint(10, 10)).isValid());
    QTest::keyClick(&s.view, Qt::Key_Down);  // nothing to move to
    EXPECT_FALSE(s.view.currentIndex().isValid());
}

}  // namespace
}  // namespace tavo
