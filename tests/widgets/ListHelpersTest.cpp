// Filling lists and grids from row sets, copying checked items, removing the selected ones
// and finding grid columns.

#include "client/common/Session.h"
#include "client/widgets/BusyCursor.h"
#include "client/widgets/EditVfg.h"
#include "client/widgets/ListHelpers.h"
#include "client/widgets/ListModels.h"
#include "platform/store/Recordset.h"

#include <gtest/gtest.h>

using namespace tavo;

namespace {

// Builds the field-definition rows the list fill reads; each row gives field name, type, hidden
// flag, caption, width and icon, in that order.
Recordset definitions(const QList<QVariantList>& rows) {
    Recordset defs({{"fldName", FieldType::Text},
                    {"fldType", FieldType::Integer},
                    {"isHide", FieldType::Boolean},
                    {"vwName", FieldType::Text},
                    {"vwWidth", FieldType::Integer},
                    {"vwIco", FieldType::Integer}});
    for (const QVariantList& r : rows) defs.appendRow(r);
    return defs;
}

// ID shown? no (fldType 2); Name and Phone shown; Note hidden; State shown.
Recordset cardDefinitions() {
    // Name's vwIco of 3 is the icon each filled item carries, as the first list test checks.
    return definitions({{"ID", 2, false, "编号", 600, 0},
                        {"Name", 1, false, "姓名", 1200, 3},
                        {"Phone", 1, false, "手机号码", 1500, 0},
                        {"Note", 1, true, "备注", 1000, 0},
                        {"State", 0, false, "状态", 800, 0}});
}

// Rows have IDs 1..n, a phone of "1380000" plus the ID padded to four digits (ID 3 gives
// "13800000003"), a Note of "x", and a State cycling 1, 2, 0.
Recordset cards(int n) {
    Recordset rs({{"ID", FieldType::Integer},
                  {"Name", FieldType::Text},
                  {"Phone", FieldType::Text},
                  {"Note", FieldType::Text},
                  {"State", FieldType::Integer}});
    rs.reserve(n);
    for (int i = 1; i <= n; ++i)
        rs.appendRow({i, QStringLiteral("姓名%1").arg(i), QStringLiteral("1380000%1").arg(i, 4, 10, QLatin1Char('0')),
                      "x", i % 3});
    return rs;
}

QStringList headers(const ListModel& list) {
    QStringList out;
    for (int c = 0; c < list.columnCount(); ++c) out << list.headerData(c, Qt::Horizontal).toString();
    return out;
}

QStringList rowTexts(const ListModel& list, int row) {
    QStringList out;
    for (int c = 0; c < list.columnCount(); ++c) out << list.data(list.index(row, c)).toString();
    return out;
}

// ResetSession runs before and after each test, so state kept in the session starts the same for
// every test and none is left behind.
class ListFill : public ::testing::Test {
protected:
    void SetUp() override { ResetSession(); }
    void TearDown() override { ResetSession(); }
};

TEST_F(ListFill, CapsAtFiveThousandRowsNumberedFromOneWithTheNumberFirst) {
    ListModel list;
    Recordset rows = cards(6000);
    Recordset defs = cardDefinitions();
    ASSERT_TRUE(FillListFromRecordset(&list, &rows, &defs));
    ASSERT_EQ(list.count(), 5000);
    // The number column heads the list; ID and the hidden Note get no column, so five fields give
    // four headers.
    EXPECT_EQ(headers(list), (QStringList{"序号", "姓名", "手机号码", "状态"}));
    // The number column is stored last with key "Num" even though it shows first, so columnTotal()
    // - 1 reaches it.
    EXPECT_EQ(list.column(list.columnTotal() - 1).key, "Num");
    EXPECT_EQ(list.column(list.columnTotal() - 1).widthTwips, 600);
    for (int row : {0, 1, 2499, 4999}) {
        const ListItem& it = list.item(row);
        EXPECT_EQ(it.subItems.last().text, QString::number(row + 1));
        // The number cell's key takes the record's ID, which in cards() equals row + 1; the test
        // with IDs 5 and 6 shows the two apart.
        EXPECT_EQ(it.subItems.last().key, QStringLiteral("%1;Num").arg(row + 1));
        EXPECT_EQ(rowTexts(list, row).first(), QString::number(row + 1));
    }
    const ListItem& first = list.item(0);
    // The first shown field becomes the item itself: key "ID;field", text from the field, tag the
    // ID as text, icon from its definition. The next shown field, Phone, becomes the first
    // sub-item.
    EXPECT_EQ(first.key, "1;Name");
    EXPECT_EQ(first.text, "姓名1");
    EXPECT_EQ(first.tag, "1");
    EXPECT_EQ(first.icon, 3);
    EXPECT_EQ(first.subItems[0].key, "1;Phone");
    // The fill stops reading after row 5000, so the cursor is left on the 5001st row or past the
    // end.
    EXPECT_TRUE(rows.eof() || rows.absolutePosition() == 5001);
    EXPECT_FALSE(gRebuildColumns);
}

TEST_F(ListFill, KeysTakeTheIdAsANumberAndTagsKeepItAsWritten) {
    Recordset rows({{"ID", FieldType::Text}, {"Name", FieldType::Text}});
    rows.appendRow({"007", "甲"});
    rows.appendRow({" 12 ", "乙"});
    Recordset defs = definitions({{"ID", 2, false, "", 0, 0}, {"Name", 1, false, "名称", 900, 1}});
    ListModel list;
    ASSERT_TRUE(FillListFromRecordset(&list, &rows, &defs));
    // The key's ID is read as a number, so "007" gives 7 and " 12 " gives 12, while the tag keeps
    // "007" exactly as written.
    EXPECT_EQ(list.item(0).key, "7;Name");
    EXPECT_EQ(list.item(0).tag, "007");
    EXPECT_EQ(list.item(1).key, "12;Name");

    // An ID that is no number ends the fill; what was made stays.
    rows.addNew();
    rows.setValue(u"ID", "abc");
    rows.setValue(u"Name", "丙");
    EXPECT_FALSE(FillListFromRecordset(&list, &rows, &defs));
    EXPECT_EQ(list.count(), 2);
}

TEST_F(ListFill, StateWordsNullsAndUnknownStatesKeepTheColumnsInPlace) {
    Recordset rows({{"ID", FieldType::Integer},
                    {"Name", FieldType::Text},
                    {"State", FieldType::Integer},
                    {"Phone", FieldType::Text}});
    rows.appendRow({1, "a", 0, "p1"});
    rows.appendRow({2, "b", 1, "p2"});
    rows.appendRow({3, "c", 2, "p3"});
    rows.appendRow({4, "d", 7, "p4"});
    rows.appendRow({5, QVariant(), QVariant(), "p5"});
    Recordset defs = definitions({{"ID", 2, false, "", 0, 0},
                                  {"Name", 1, false, "姓名", 900, 0},
                                  {"State", 0, false, "状态", 600, 0},
                                  {"Phone", 1, false, "手机", 900, 0}});
    ListModel list;
    ASSERT_TRUE(FillListFromRecordset(&list, &rows, &defs));
    EXPECT_EQ(headers(list), (QStringList{"序号", "姓名", "状态", "手机"}));
    // States 0, 1 and 2 show as "订阅", "退订" and "无效"; state 7 and a null state give an empty cell,
    // as does a null Name, and Phone stays in its own column either way.
    const QStringList expected[] = {
        {"1", "a", "订阅", "p1"}, {"2", "b", "退订", "p2"}, {"3", "c", "无效", "p3"},
        {"4", "d", "", "p4"},     {"5", "", "", "p5"},
    };
    for (int r = 0; r < 5; ++r) EXPECT_EQ(rowTexts(list, r), expected[r]) << r;
}

TEST_F(ListFill, AFieldWithoutDefinitionStopsTheColumnRebuild) {
    ListModel list;
    Recordset rows = cards(3);
    Recordset defs = cardDefinitions();
    ASSERT_TRUE(FillListFromRecordset(&list, &rows, &defs));

    Recordset other({{"ID", FieldType::Integer},
                     {"Name", FieldType::Text},
                     {"Extra", FieldType::Text},
                     {"Phone", FieldType::Text}});
    other.appendRow({9, "z", "e", "p"});
    // With a rebuild asked, columns are remade from the new recordset: ID is skipped and Name gets
    // its column. Extra, which has no definition, stops the rebuild before Phone and before the
    // number column, which is added last.
    gRebuildColumns = true;
    EXPECT_FALSE(FillListFromRecordset(&list, &other, &defs));
    // A failed fill clears the rebuild request too.
    EXPECT_FALSE(gRebuildColumns);
    EXPECT_EQ(headers(list), QStringList{"姓名"});  // made before the field without definition
    EXPECT_EQ(list.count(), 3);                     // the old items stay
    EXPECT_EQ(list.item(0).text, "姓名1");
}

TEST_F(ListFill, ColumnsAreKeptUnlessRebuildIsAsked) {
    ListModel list;
    Recordset rows = cards(2);
    Recordset defs = cardDefinitions();
    ASSERT_TRUE(FillListFromRecordset(&list, &rows, &defs));
    Recordset renamed = definitions({{"ID", 2, false, "编号", 600, 0},
                                     {"Name", 1, false, "名字", 1200, 3},
                                     {"Phone", 1, false, "手机号码", 1500, 0},
                                     {"Note", 1, true, "备注", 1000, 0},
                                     {"State", 0, false, "状态", 800, 0}});
    // Without the rebuild flag the existing columns are reused, so the renamed caption does not
    // show.
    ASSERT_TRUE(FillListFromRecordset(&list, &rows, &renamed));
    EXPECT_EQ(headers(list), (QStringList{"序号", "姓名", "手机号码", "状态"}));
    gRebuildColumns = true;
    // With the flag set, captions come from the new definitions, and the flag is cleared after the
    // fill.
    ASSERT_TRUE(FillListFromRecordset(&list, &rows, &renamed));
    EXPECT_EQ(headers(list), (QStringList{"序号", "名字", "手机号码", "状态"}));
    EXPECT_FALSE(gRebuildColumns);
}

TEST_F(ListFill, EmptyRowsClearTheListAndAbsentRowsFail) {
    ListModel list;
    Recordset rows = cards(3);
    Recordset defs = cardDefinitions();
    ASSERT_TRUE(FillListFromRecordset(&list, &rows, &defs));
    // A selection made here must not survive the empty fill.
    list.setSelected(1, true);
    Recordset none = cards(0);
    // An empty recordset is no error: it empties the list and returns true.
    EXPECT_TRUE(FillListFromRecordset(&list, &none, &defs));
    EXPECT_EQ(list.count(), 0);
    EXPECT_TRUE(list.selectedRows().isEmpty());

    gRebuildColumns = true;
    // A null recordset fails and still clears a pending rebuild request; a null list fails as
    // well.
    EXPECT_FALSE(FillListFromRecordset(&list, nullptr, &defs));
    EXPECT_FALSE(gRebuildColumns);
    EXPECT_FALSE(FillListFromRecordset(nullptr, &rows, &defs));
}

TEST_F(ListFill, RowsWithNoShownFieldShowTheirNumber) {
    Recordset rows({{"ID", FieldType::Integer}});
    rows.appendRow({5});
    rows.appendRow({6});
    Recordset defs = definitions({{"ID", 2, false, "", 0, 0}});
    ListModel list;
    ASSERT_TRUE(FillListFromRecordset(&list, &rows, &defs));
    EXPECT_EQ(headers(list), QStringList{"序号"});
    // With no field shown, the row holds only its number. Row 2 shows "2" while its key "6;Num"
    // takes ID 6, so keys follow the ID and the text follows the position.
    EXPECT_EQ(rowTexts(list, 1), QStringList{"2"});
    EXPECT_EQ(list.item(1).key, "6;Num");
}

TEST_F(ListFill, ARepeatedIdEndsTheFillWithTheItemsBeforeIt) {
    Recordset rows({{"ID", FieldType::Integer}, {"Name", FieldType::Text}});
    rows.appendRow({1, "a"});
    rows.appendRow({2, "b"});
    rows.appendRow({1, "c"});
    Recordset defs = definitions({{"ID", 2, false, "", 0, 0}, {"Name", 1, false, "名称", 900, 0}});
    ListModel list;
    // The third row repeats ID 1 and so would repeat the key "1;Name" of the first; the fill
    // returns false and keeps the two items before it.
    EXPECT_FALSE(FillListFromRecordset(&list, &rows, &defs));
    EXPECT_EQ(list.count(), 2);
}

// ---- Grids ---------------------------------------------------------------------------------------

GridModel* makeGrid(GridModel& grid) {
    // Four columns, one fixed heading row and three rows in all, so two data rows. Only columns 1
    // and 2 carry field keys, and the "old" text in row 1 shows whether the data rows were
    // replaced.
    grid.setCols(4);
    grid.setFixedRows(1);
    grid.setRows(3);  // two old data rows
    const char* headings[] = {"选择", "姓名", "手机", "说明"};
    const char* keys[] = {"", "Name", "Phone", ""};
    for (int c = 0; c < 4; ++c) {
        grid.setTextMatrix(0, c, QString::fromUtf8(headings[c]));
        grid.setColKey(c, QString::fromUtf8(keys[c]));
    }
    grid.setTextMatrix(1, 1, "old");
    return &grid;
}

TEST(GridFill, ReplacesTheDataRowsAndKeepsTheHeadings) {
    GridModel grid;
    makeGrid(grid);
    Recordset rows = cards(3);
    ASSERT_TRUE(FillGridFromRecordset(&grid, &rows));
    // rows() counts the heading row and gives 4, while rowCount() counts only the three data rows.
    EXPECT_EQ(grid.rows(), 4);
    EXPECT_EQ(grid.rowCount(), 3);
    EXPECT_EQ(grid.textMatrix(0, 1), "姓名");
    // The heading row's text also serves as the model's horizontal header.
    EXPECT_EQ(grid.headerData(2, Qt::Horizontal).toString(), "手机");
    EXPECT_EQ(grid.textMatrix(1, 1), "姓名1");
    EXPECT_EQ(grid.textMatrix(3, 2), "13800000003");
    EXPECT_EQ(grid.textMatrix(2, 0), "");  // a column without key stays empty
    EXPECT_EQ(grid.textMatrix(2, 3), "");
    EXPECT_EQ(grid.redraw(), 2);
}

TEST(GridFill, EmptyOrAbsentRowsLeaveTheGrid) {
    GridModel grid;
    makeGrid(grid);
    Recordset none = cards(0);
    // Unlike the list fill, both an empty and a null recordset return true and leave the grid
    // unchanged, old row included.
    EXPECT_TRUE(FillGridFromRecordset(&grid, &none));
    EXPECT_TRUE(FillGridFromRecordset(&grid, nullptr));
    EXPECT_EQ(grid.rows(), 3);
    EXPECT_EQ(grid.textMatrix(1, 1), "old");
}

TEST(GridFill, AKeyWithoutFieldOrANullStopsWithTheRowsSoFar) {
    {
        GridModel grid;
        makeGrid(grid);
        // Column 2's key names no field, so the fill fails on the first row after column 1 has
        // been written, and it sets an error text.
        grid.setColKey(2, "Missing");
        Recordset rows = cards(3);
        QString error;
        EXPECT_FALSE(FillGridFromRecordset(&grid, &rows, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(grid.rows(), 2);  // the heading and the row begun
        EXPECT_EQ(grid.textMatrix(1, 1), "姓名1");
    }
    {
        GridModel grid;
        makeGrid(grid);
        Recordset rows = cards(3);
        // Positions count from 1, so this nulls card 2's Phone. Row 1 is complete and row 2 was
        // begun with its name before the null stopped the fill, leaving three rows.
        rows.setAbsolutePosition(2);
        rows.setNull(rows.fieldIndex(u"Phone"));
        QString error;
        EXPECT_FALSE(FillGridFromRecordset(&grid, &rows, &error));
        EXPECT_EQ(grid.rows(), 3);
        EXPECT_EQ(grid.textMatrix(1, 2), "13800000001");
        EXPECT_EQ(grid.textMatrix(2, 1), "姓名2");
    }
}

TEST(GridFind, ByCaptionFromColumnZeroByKeyFromColumnOne) {
    GridModel grid;
    makeGrid(grid);
    // Column 0 gets the key Name as well, to show that the key search starts at column 1 while the
    // caption search starts at column 0.
    grid.setColKey(0, "Name");
    EXPECT_EQ(FindGridColByCaption(&grid, "选择"), 0);
    EXPECT_EQ(FindGridColByCaption(&grid, "说明"), 3);
    EXPECT_EQ(FindGridColByCaption(&grid, "姓"), -1);
    EXPECT_EQ(FindGridCol(&grid, "Name"), 1);  // column 0 has the key too but is never found
    EXPECT_EQ(FindGridCol(&grid, "Phone"), 2);
    // Matches are whole and case-sensitive: "姓" does not find "姓名", and "phone" does not find
    // Phone; a null grid gives -1.
    EXPECT_EQ(FindGridCol(&grid, "phone"), -1);
    EXPECT_EQ(FindGridColByCaption(nullptr, "选择"), -1);
    EXPECT_EQ(FindGridCol(nullptr, "Name"), -1);
}

// ---- Copying and removing items -------------------------------------------------------------------

ListItem item(const QString& key, const QString& tag, bool checked = false) {
    // Each test item has text key + "-text", icon 2 and one sub-item, so a copy can be checked for
    // what it keeps and what it drops.
    ListItem it;
    it.key = key;
    it.text = key + "-text";
    it.tag = tag;
    it.icon = 2;
    it.checked = checked;
    it.subItems = {{key + ";sub", "sub"}};
    return it;
}

TEST(CopyChecked, CopiesNoTagTwiceAndUnchecksEverySourceItem) {
    ListModel source, target;
    source.addColumn("a", "A", 900);
    target.addColumn("a", "A", 900);
    source.appendItems({item("13800000001K", "1", true), item("13800000002K", "2", true),
                        item("13800000003K", "3", false), item("13800000004K", "2", true),
                        item("13800000005K", "5", true)});
    // The target already holds tag 1 and holds key ...5K under tag 99; source item 3 is unchecked,
    // and item 4 repeats item 2's tag 2.
    target.appendItems({item("13800000009K", "1"), item("13800000005K", "99")});
    target.setSelected(0, true);

    CopyCheckedItems(&source, &target);

    QStringList tags, keys;
    for (int i = 0; i < target.count(); ++i) {
        tags << target.item(i).tag;
        keys << target.item(i).key;
    }
    // Tag 1 is there already; tag 2 once; key ...5K is held under another tag.
    EXPECT_EQ(tags, (QStringList{"1", "99", "2"}));
    EXPECT_EQ(keys, (QStringList{"13800000009K", "13800000005K", "13800000002K"}));
    // A copy keeps key, text, tag and icon but not the sub-items.
    EXPECT_TRUE(target.item(2).subItems.isEmpty());
    EXPECT_EQ(target.item(2).icon, 2);
    EXPECT_EQ(target.item(2).text, "13800000002K-text");
    for (int i = 0; i < source.count(); ++i) EXPECT_FALSE(source.item(i).checked) << i;
    // The copy also clears the target's selection.
    EXPECT_TRUE(target.selectedRows().isEmpty());

    CopyCheckedItems(&source, &target);  // nothing checked: nothing copied
    EXPECT_EQ(target.count(), 3);
}

TEST(RemoveSelected, RemovesExactlyTheSelectedItems) {
    ListModel list;
    list.addColumn("a", "A", 900);
    for (int i = 0; i < 10; ++i) list.addItem(item(QStringLiteral("%1K").arg(i), QString::number(i)));
    for (int row : {1, 2, 5, 9}) list.setSelected(row, true);
    // Rows 1, 2, 5 and 9 go; the remaining six shift up and the key index follows, so 6K is now
    // found at row 3.
    RemoveSelectedItems(&list);
    QStringList keys;
    for (int i = 0; i < list.count(); ++i) keys << list.item(i).key;
    EXPECT_EQ(keys, (QStringList{"0K", "3K", "4K", "6K", "7K", "8K"}));
    EXPECT_EQ(list.indexOfKey("6K"), 3);
    EXPECT_EQ(list.indexOfKey("5K"), -1);
    RemoveSelectedItems(&list);  // nothing selected
    EXPECT_EQ(list.count(), 6);
    ClearListItems(&list);
    EXPECT_EQ(list.count(), 0);
    RemoveSelectedItems(nullptr);
}

TEST(ListModelBasics, KeysAreUniqueAndCheckingWorksThroughTheModel) {
    ListModel list;
    list.addColumn("a", "A", 900);
    list.addColumn("b", "B", 900);
    list.setCheckboxes(true);
    EXPECT_TRUE(list.addItem(item("k1", "1")));
    // A repeated key is refused and the item is not added, while empty keys may repeat, so three
    // items remain.
    EXPECT_FALSE(list.addItem(item("k1", "2")));
    EXPECT_TRUE(list.addItem(item("", "3")));
    EXPECT_TRUE(list.addItem(item("", "4")));  // an empty key is no key
    EXPECT_EQ(list.count(), 3);
    EXPECT_TRUE(list.setData(list.index(0, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(list.item(0).checked);
    EXPECT_EQ(list.data(list.index(0, 1)).toString(), "sub");
    // After setDisplayPosition(1, 1) the B column shows first: model column 0 gives its header and
    // sub-item text, and the check box moves with the item's own column to model column 1.
    list.setDisplayPosition(1, 1);
    EXPECT_EQ(list.headerData(0, Qt::Horizontal).toString(), "B");
    EXPECT_EQ(list.data(list.index(0, 0)).toString(), "sub");
    EXPECT_EQ(list.data(list.index(0, 1), Qt::CheckStateRole).toInt(), Qt::Checked);
}

}  // namespace

TEST(EditVfgTest, LoadsTheRowsAndAllowsMerging) {
    Recordset rows;
    rows.appendField(FieldDef{QStringLiteral("Name"), FieldType::Text, 0});
    rows.appendField(FieldDef{QStringLiteral("City"), FieldType::Text, 0});
    for (const auto& r : {QVariantList{"甲", "北京"}, QVariantList{"乙", QVariant()}, QVariantList{"丙", "上海"}})
        rows.appendRow(r);
    GridModel grid;
    grid.setCols(5);
    grid.setRows(4);
    // The selection model is kept across loads, so each case can check what the load does to a row
    // selected beforehand.
    QItemSelectionModel selection(&grid);

    const struct {
        const char* name;
        int rowsBefore;  // grid rows before the load, heading row included
        int selectRow;   // a model row selected before the load (-1: none)
        bool selectedAfter;
    } cases[] = {
        {"grid row 2 selected: deselected", 4, 1, false},
        {"another row selected: kept", 4, 0, true},
        {"the last row kept", 4, 2, true},
        {"a row the load leaves out: dropped", 8, 5, false},
        {"nothing selected", 4, -1, false},
    };
    // One EditVfg loads into the same grid for every case; setRows gives each case the row count
    // it starts from.
    EditVfg vfg;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        grid.setRows(c.rowsBefore);
        selection.clear();
        if (c.selectRow >= 0)
            selection.select(grid.index(c.selectRow, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // The load rebuilds the grid to one column per field and one row per record under the
        // heading row, whatever size it had before. A null field such as 乙's City becomes empty
        // text.
        vfg.LoadData(rows, grid, &selection);
        EXPECT_EQ(grid.cols(), 2);
        EXPECT_EQ(grid.rows(), 4) << "the heading row and one row per record";
        EXPECT_EQ(grid.colKey(0), QStringLiteral("Name"));
        EXPECT_EQ(grid.textMatrix(0, 1), QStringLiteral("City"));
        EXPECT_EQ(grid.textMatrix(2, 0), QStringLiteral("乙"));
        EXPECT_EQ(grid.textMatrix(2, 1), QString());
        EXPECT_EQ(grid.textMatrix(3, 1), QStringLiteral("上海"));
        if (c.selectRow >= 0) {
            EXPECT_EQ(selection.isRowSelected(c.selectRow, {}), c.selectedAfter);
        }
        // Merging is allowed on the heading row and on column 1, but not on data rows or column 0.
        EXPECT_TRUE(grid.mergeRow(0));
        EXPECT_FALSE(grid.mergeRow(1)) << "data rows do not merge";
        EXPECT_FALSE(grid.mergeCol(0));
        EXPECT_TRUE(grid.mergeCol(1));
        // The load shows a busy cursor and must restore the default one before it returns.
        EXPECT_EQ(ScreenMousePointer(), kPointerDefault) << "the busy cursor is popped";
    }
}
