// A list whose items come from a source: the view, the callers' reads and every change of
// the items see the same rows as a list that holds them.

#include "client/widgets/ListModels.h"

#include <gtest/gtest.h>

namespace tavo {
namespace {

// Rows "r0".."r<n-1>", each with two sub-items, key "<n>K", counting the items it made.
class CountingSource final : public ListItemSource {
public:
    // m_n is the row count the source reports; count() answers from it alone, so asking the size
    // never makes an item.
    explicit CountingSource(int n) : m_n(n) {}
    int count() const override { return m_n; }
    // Each call builds a fresh row and bumps made. Row 0, for example, gets key "1K" (row + 1),
    // text "r0", tag "t0", icon 4 and the sub-items "a0" and "b0".
    ListItem item(int row) const override {
        ++made;
        ListItem it;
        it.key = QString::number(row + 1) + QLatin1Char('K');
        it.text = QStringLiteral("r%1").arg(row);
        it.tag = QStringLiteral("t%1").arg(row);
        it.icon = 4;
        it.subItems = {{QString(), QStringLiteral("a%1").arg(row)}, {QString(), QStringLiteral("b%1").arg(row)}};
        return it;
    }
    // Mutable so the const item() can count; the first test reads it to check that attaching a
    // source makes nothing.
    mutable int made = 0;

private:
    int m_n;
};

// Both lists get the same three columns so that shown() compares like with like.
void addColumns(ListModel& m) {
    m.addColumn(QStringLiteral("c0"), QStringLiteral("状态"), 1000);
    m.addColumn(QStringLiteral("c1"), QStringLiteral("时间"), 1000);
    m.addColumn(QStringLiteral("c2"), QStringLiteral("姓名"), 1000);
}

// The same rows held as items.
void fillHeld(ListModel& m, int n) {
    // A CountingSource of the same size builds the held rows, so both lists start with identical
    // items.
    const CountingSource src(n);
    QVector<ListItem> items;
    for (int r = 0; r < n; ++r) items.append(src.item(r));
    m.appendItems(items);
}

// Reads through the view's interface: the display text of each cell, then the key, tag and icon
// roles of column 0, joined by "|" into one string per row.
QStringList shown(const ListModel& m) {
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < m.columnCount(); ++c) row << m.data(m.index(r, c)).toString();
        row << m.data(m.index(r, 0), ListModel::KeyRole).toString()
            << m.data(m.index(r, 0), ListModel::TagRole).toString()
            << m.data(m.index(r, 0), ListModel::IconRole).toString();
        out << row.join(QLatin1Char('|'));
    }
    return out;
}

// Reads through item(), adding the checked flag and every sub-item's text, so a sub-item set past
// the end shows up as extra fields.
QStringList read(const ListModel& m) {
    QStringList out;
    for (int r = 0; r < m.count(); ++r) {
        const ListItem it = m.item(r);
        QStringList row{it.key, it.text, it.tag, QString::number(it.icon), QString::number(it.checked)};
        for (const ListSubItem& s : it.subItems) row << s.text;
        out << row.join(QLatin1Char('|'));
    }
    return out;
}

TEST(ListSourceTest, ASourcedListShowsAndReadsAsAHeldOne) {
    ListModel held, sourced;
    addColumns(held);
    addColumns(sourced);
    fillHeld(held, 5);
    auto src = std::make_shared<CountingSource>(5);
    sourced.setItemSource(src);
    EXPECT_EQ(src->made, 0) << "nothing is made before it is read";
    EXPECT_EQ(sourced.count(), 5);
    EXPECT_EQ(shown(sourced), shown(held));
    EXPECT_EQ(read(sourced), read(held));
    // "1K" and "5K" are the first and last keys, "6K" and "0K" lie just outside 1..5, and "" and
    // "x" match nothing; the sourced list must answer each as the held one does.
    for (const char* key : {"1K", "5K", "6K", "0K", "", "x"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(sourced.indexOfKey(QLatin1String(key)), held.indexOfKey(QLatin1String(key)));
        EXPECT_EQ(sourced.containsKey(QLatin1String(key)), held.containsKey(QLatin1String(key)));
    }
    // Rows selected out of order still come back ascending, as {1, 3}.
    sourced.setSelected(3, true);
    sourced.setSelected(1, true);
    EXPECT_EQ(sourced.selectedRows(), (QList<int>{1, 3}));
    EXPECT_TRUE(sourced.hasItemSource());
}

TEST(ListSourceTest, ChangesOfASourcedListApplyAsToAHeldOne) {
    struct Case {
        const char* what;
        std::function<void(ListModel&)> change;
    };
    // Each change runs on a freshly built pair, so no case sees another case's effects.
    const Case cases[] = {
        {"text", [](ListModel& m) { m.setItemText(2, QStringLiteral("changed")); }},
        {"sub-item", [](ListModel& m) { m.setSubItemText(4, 1, QStringLiteral("changed")); }},
        {"sub-item beyond", [](ListModel& m) { m.setSubItemText(0, 3, QStringLiteral("far")); }},
        {"checked", [](ListModel& m) { m.setChecked(1, true); }},
        {"remove scattered",
         [](ListModel& m) {
             // The rows are given unordered; both lists must drop rows 0, 2 and 4 and keep "2K"
             // and "4K".
             m.removeItemsAt({4, 0, 2});
         }},
        {"remove one", [](ListModel& m) { m.removeAt(1); }},
        {"append",
         [](ListModel& m) {
             ListItem it;
             it.key = QStringLiteral("new");
             m.addItem(it);
         }},
        {"append taken key",
         [](ListModel& m) {
             ListItem it;
             // "3K" already belongs to row 2, so the add must be refused and neither list may
             // grow.
             it.key = QStringLiteral("3K");
             EXPECT_FALSE(m.addItem(it));
         }},
        {"clear", [](ListModel& m) { m.clearItems(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ListModel held, sourced;
        addColumns(held);
        addColumns(sourced);
        fillHeld(held, 5);
        sourced.setItemSource(std::make_shared<CountingSource>(5));
        c.change(held);
        c.change(sourced);
        EXPECT_EQ(read(sourced), read(held));
        EXPECT_EQ(shown(sourced), shown(held));
        // After the change every remaining key must still map to its row, e.g. "4K" at row 1 after
        // the scattered removal.
        for (int r = 0; r < held.count(); ++r) EXPECT_EQ(sourced.indexOfKey(held.item(r).key), r);
    }
}

TEST(ListSourceTest, AnEmptySourceIsAnEmptyListAndANewSourceReplacesTheItems) {
    ListModel m;
    addColumns(m);
    fillHeld(m, 3);
    // A source with no rows replaces the three held rows; the list is empty and no longer reports
    // a source.
    m.setItemSource(std::make_shared<CountingSource>(0));
    EXPECT_EQ(m.count(), 0);
    EXPECT_EQ(m.rowCount(), 0);
    EXPECT_FALSE(m.hasItemSource());
    m.setItemSource(std::make_shared<CountingSource>(2));
    EXPECT_EQ(read(m).size(), 2);
    // A second source replaces the first outright: 7 rows, the last with text "r6".
    m.setItemSource(std::make_shared<CountingSource>(7));
    EXPECT_EQ(m.count(), 7);
    EXPECT_EQ(m.item(6).text, QStringLiteral("r6"));
}

}  // namespace
}  // namespace tavo
