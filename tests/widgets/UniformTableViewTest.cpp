// The table of same-height rows: every cell is found where it is drawn, a table of ten million
// rows grown a block at a time paints only what is on screen and keeps nothing per row, and
// clicks, Shift, drags and keys pick rows as a table with whole-row selection does.
#include "client/widgets/UniformTableView.h"

#include <gtest/gtest.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>

#include <malloc.h>

#include <cstddef>
#include <set>

namespace tavo {
namespace {

// Rows made when asked, counting how many cells were asked for; rows are appended in blocks.
class CountingTable final : public QAbstractTableModel {
public:
    explicit CountingTable(int rows) : m_rows(rows) {}
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole) return {};
        ++asked;
        return QString::number(13000000000LL + index.row() * 10 + index.column());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
        return QStringLiteral("列%1").arg(section);
    }
    void append(int n) {
        beginInsertRows({}, m_rows, m_rows + n - 1);
        m_rows += n;
        endInsertRows();
    }
    mutable qint64 asked = 0;

private:
    int m_rows;
};

struct Shown {
    CountingTable table;
    UniformTableView view;
    explicit Shown(int rows) : table(rows) {
        view.setModel(&table);
        view.setRowHeight(20);
        view.setColumnWidth(0, 60);
        view.setColumnWidth(1, 120);
        view.setColumnWidth(2, 100);
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        view.resize(300, 230);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    QModelIndex at(int row, int column = 1) const { return table.index(row, column); }
    QPoint centre(int row, int column = 1) const { return view.visualRect(at(row, column)).center(); }
    QWidget* area() const { return view.viewport(); }
    std::set<int> pickedRows() const {
        std::set<int> rows;
        for (const QModelIndex& i : view.selectionModel()->selectedRows()) rows.insert(i.row());
        return rows;
    }
};

size_t heapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

std::set<int> runOf(int first, int last) {
    std::set<int> rows;
    for (int r = first; r <= last; ++r) rows.insert(r);
    return rows;
}

TEST(UniformTableView, EveryCellIsFoundWhereItIsDrawnUnderItsColumnCaption) {
    Shown s(1000);
    EXPECT_EQ(s.view.horizontalHeader()->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("列1"));
    EXPECT_GT(s.view.horizontalHeader()->height(), 0);
    for (const int top : {0, 7, 990}) {
        s.view.verticalScrollBar()->setValue(top);
        const int first = s.view.topRow();
        for (int row = first; row < first + 8 && row < 1000; ++row) {
            for (int column = 0; column < 3; ++column) {
                const QRect cell = s.view.visualRect(s.at(row, column));
                EXPECT_EQ(cell.top(), (row - first) * 20) << row;
                EXPECT_EQ(cell.height(), 19);  // the last pixel is the grid line
                EXPECT_EQ(cell.width(), s.view.columnWidth(column) - 1);
                for (const QPoint p : {cell.topLeft(), cell.center(), cell.bottomRight()})
                    EXPECT_EQ(s.view.indexAt(p), s.at(row, column)) << row << "," << column;
            }
        }
    }
    // Past the last column and above the first row there is no cell.
    s.view.verticalScrollBar()->setValue(0);
    EXPECT_FALSE(s.view.indexAt(QPoint(290, 5)).isValid());
    EXPECT_FALSE(s.view.indexAt(QPoint(5, -3)).isValid());
}

TEST(UniformTableView, TenMillionRowsGrownInBlocksPaintOnlyWhatIsOnScreenAndKeepNothingPerRow) {
    // Painted once beforehand, so the glyphs of the digits are cached before the count starts
    // whichever test ran first.
    {
        Shown warm(20);
        warm.view.repaint();
    }
    Shown s(0);
    s.view.repaint();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const size_t before = heapInUse();
    // Rows come a block at a time, each followed by a paint, as a preview read with turns.
    for (int block = 0; block < 10; ++block) {
        s.table.append(1000000);
        s.view.repaint();
    }
    // Less than a bit a row (1.2 MB for ten million), whatever the painting itself takes on a
    // busy machine. Signed: what the warm-up let go of may be given back meanwhile.
    EXPECT_LT(std::ptrdiff_t(heapInUse()) - std::ptrdiff_t(before), std::ptrdiff_t(1024 * 1024));
    s.table.asked = 0;
    s.view.scrollTo(s.at(9999999), QAbstractItemView::PositionAtBottom);
    s.view.repaint();
    // The rows on screen (ten, part of an eleventh), three cells each: nothing else is asked.
    EXPECT_GT(s.table.asked, 0);
    EXPECT_LE(s.table.asked, 3 * 12);
    EXPECT_EQ(s.view.indexAt(s.centre(9999999)), s.at(9999999));
}

TEST(UniformTableView, ClicksShiftCtrlDragsAndKeysPickWholeRows) {
    Shown s(100);
    QTest::mouseClick(s.area(), Qt::LeftButton, {}, s.centre(2, 0));
    EXPECT_EQ(s.pickedRows(), runOf(2, 2));
    EXPECT_EQ(s.view.selectionModel()->selectedIndexes().size(), 3);  // the whole row
    QTest::mouseClick(s.area(), Qt::LeftButton, Qt::ShiftModifier, s.centre(5, 2));
    EXPECT_EQ(s.pickedRows(), runOf(2, 5));
    QTest::mouseClick(s.area(), Qt::LeftButton, Qt::ControlModifier, s.centre(3));
    EXPECT_EQ(s.pickedRows(), (std::set<int>{2, 4, 5}));

    // A drag from one row to another picks the rows between.
    QTest::mousePress(s.area(), Qt::LeftButton, {}, s.centre(1));
    QMouseEvent move(QEvent::MouseMove, s.centre(6), s.area()->mapToGlobal(s.centre(6)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(s.area(), &move);
    QTest::mouseRelease(s.area(), Qt::LeftButton, {}, s.centre(6));
    EXPECT_EQ(s.pickedRows(), runOf(1, 6));

    // Keys: down, page down, Ctrl+End, Ctrl+Home; the current row stays on screen.
    s.view.setFocus();
    QTest::mouseClick(s.area(), Qt::LeftButton, {}, s.centre(0));
    QTest::keyClick(&s.view, Qt::Key_Down);
    EXPECT_EQ(s.view.currentIndex().row(), 1);
    QTest::keyClick(&s.view, Qt::Key_PageDown);
    EXPECT_EQ(s.view.currentIndex().row(), 1 + (s.area()->height() / 20));
    QTest::keyClick(&s.view, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(s.view.currentIndex().row(), 99);
    EXPECT_TRUE(s.area()->rect().contains(s.view.visualRect(s.at(99)).center()));
    // With Ctrl the current row moves and the picked one stays.
    EXPECT_EQ(s.pickedRows(), runOf(1 + s.area()->height() / 20, 1 + s.area()->height() / 20));
    QTest::keyClick(&s.view, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(s.view.currentIndex().row(), 0);
    EXPECT_EQ(s.view.topRow(), 0);

    // A click below the last row picks nothing.
    Shown few(3);
    QTest::mouseClick(few.area(), Qt::LeftButton, {}, few.centre(1));
    QTest::mouseClick(few.area(), Qt::LeftButton, {}, QPoint(50, 150));
    EXPECT_TRUE(few.pickedRows().empty());
}

}  // namespace
}  // namespace tavo
