// The custom data import window's logic: workbook and sheet, the mapping with its checks, and
// "确定" with the number rules and the row limit, over .xlsx files written at test time and an
// .xls made by the fixture script.
#include "client/send/AddCstController.h"
#include "client/send/CstTableModel.h"
#include "platform/sheets/XlsxWriter.h"
#include "tests/support/CraftedFiles.h"
#include "tests/support/FailingWorkbook.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempHome.h"
#include "tests/support/TurningWorkbook.h"
#include "tests/support/XlsFixture.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace tavo {
namespace {

// Builds a one-sheet .xlsx named 客户 with a header row and then the given rows. Each writer step is
// checked with EXPECT, so a failed write is reported but the caller goes on. The path is handed
// back so the call can sit inside an initializer.
QString writeXlsx(const QString& path, const QStringList& headers, const QList<QVariantList>& rows) {
    sheets::XlsxWriter w(path);
    EXPECT_TRUE(w.addSheet(QStringLiteral("客户"), headers));
    for (const QVariantList& r : rows) EXPECT_TRUE(w.writeRow(r));
    EXPECT_TRUE(w.commit()) << w.errorString().toStdString();
    return path;
}

// Flattens the mapping into "name>excel" strings so a whole mapping compares in one assertion; a
// custom column 金额 bound to the sheet column 金额 reads "金额>金额".
QStringList names(const AddCstController& c) {
    QStringList out;
    for (const auto& r : c.mapping()) out << r.name + QLatin1Char('>') + r.excel;
    return out;
}

// Of the six rows only two survive. The 12-digit number, the repeat of 13700000001, the +86 form
// and the spaced form are dropped. A numeric cell holding 13700000005.0 is accepted and comes out
// without its decimal part.
TEST(AddCst, LoadsValidFirstNumbersWithTheirCells) {
    test::TempHome home;
    ScriptedPrompter prompter;
    const QString path = writeXlsx(home.file(QStringLiteral("book.xlsx")),
                                   {QStringLiteral("手机号码"), QStringLiteral("客户"), QStringLiteral("金额")},
                                   {{QStringLiteral("13700000001"), QStringLiteral("赵一"), 128.5},
                                    {QStringLiteral("137000000012"), QStringLiteral("十二位"), 1},
                                    {QStringLiteral("13700000001"), QStringLiteral("重复"), 2},
                                    {13700000005.0, QStringLiteral("数字格"), QStringLiteral("60")},
                                    {QStringLiteral("+8613700000006"), QStringLiteral("国家码"), 3},
                                    {QStringLiteral("137 0000 0007"), QStringLiteral("空格"), 4}});
    AddCstController c({prompter});
    // The queued path is what the browse click opens, as the sheet list and mapping that follow
    // show.
    prompter.pushFile(path);
    c.xpBrowse_Click();
    EXPECT_EQ(c.sheetEntries(), QStringList{QStringLiteral("客户")});
    // The mapping holds one row per sheet column, each named after its header, with the number
    // column first.
    EXPECT_EQ(names(c), (QStringList{QStringLiteral("手机号码>手机号码"), QStringLiteral("客户>客户"),
                                     QStringLiteral("金额>金额")}));
    CstTableModel table;
    // ASSERT rather than EXPECT, so the row checks never run against a table that was not filled.
    ASSERT_TRUE(c.xpOK_Click(table));
    EXPECT_EQ(table.data().headers,
              (QStringList{QStringLiteral("手机号码"), QStringLiteral("客户"), QStringLiteral("金额")}));
    // Kept cells travel with their number: 128.5 becomes "128.5" and the text "60" stays "60".
    EXPECT_EQ(table.data().rows,
              (QList<QStringList>{{QStringLiteral("13700000001"), QStringLiteral("赵一"), QStringLiteral("128.5")},
                                  {QStringLiteral("13700000005"), QStringLiteral("数字格"), QStringLiteral("60")}}));
    // Dropping invalid or repeated numbers raises no message.
    EXPECT_TRUE(prompter.texts().isEmpty());
}

TEST(AddCst, MappingEditsAndColumns) {
    test::TempHome home;
    ScriptedPrompter prompter;
    // The sheet has 号码 but no 手机号码 column, so mapping row 0 (手机号码) starts unbound while rows 1-3
    // bind 号码, 客户 and Excel列.
    const QString path = writeXlsx(home.file(QStringLiteral("book.xlsx")),
                                   {QStringLiteral("号码"), QStringLiteral("客户"), QStringLiteral("Excel列")},
                                   {{QStringLiteral("13700000001"), QString::fromUtf8(QByteArray(400, 'y')), 1}});
    AddCstController c({prompter});
    c.load(path);
    // No sheet column named 手机号码: row 0 stays unmatched.
    CstTableModel table;
    // The refused click names the unbound number column and leaves the table at 5 columns.
    EXPECT_FALSE(c.xpOK_Click(table));
    EXPECT_EQ(prompter.texts().last(), QStringLiteral("自定义列【手机号码】不能没有对应的Excel列"));
    EXPECT_EQ(table.columns(), 5);

    // xbAdd_Click returns the new row's index. Rows 0-3 already exist, so two adds give 4 and 5.
    EXPECT_EQ(c.xbAdd_Click(), 4);
    EXPECT_EQ(c.xbAdd_Click(), 5);
    EXPECT_EQ(c.mapping()[4].name, QStringLiteral("新建列1"));
    EXPECT_EQ(c.mapping()[5].name, QStringLiteral("新建列2"));
    // afterEdit takes a row, a field and a text: field 0 is the custom name and field 1 the sheet
    // column. A name already in use is refused with a message.
    EXPECT_FALSE(c.afterEdit(4, 0, QStringLiteral("客户")));
    EXPECT_EQ(prompter.texts().last(), QStringLiteral("自定义列【客户】已存在"));
    // The name 自定义列 is refused as well, and row 4 keeps 新建列1.
    EXPECT_FALSE(c.afterEdit(4, 0, QStringLiteral("自定义列")));
    EXPECT_EQ(c.mapping()[4].name, QStringLiteral("新建列1"));
    // Once row 4 becomes 备注, 新建列1 is free again. The next add reuses suffix 1 at row 6 rather than
    // going on to 3.
    EXPECT_TRUE(c.afterEdit(4, 0, QStringLiteral("备注")));
    EXPECT_EQ(c.xbAdd_Click(), 6);
    EXPECT_EQ(c.mapping()[6].name, QStringLiteral("新建列1"));
    EXPECT_FALSE(c.afterEdit(0, 0, QStringLiteral("x")));  // the number column keeps its name
    // Binding row 4 to a sheet column that row 2 already holds is refused with a message. Excel列,
    // held by row 3, is refused the same way.
    EXPECT_FALSE(c.afterEdit(4, 1, QStringLiteral("客户")));
    EXPECT_EQ(prompter.texts().last(), QStringLiteral("当前选中的Excel列【客户】已经被匹配，不能重复匹配"));
    EXPECT_FALSE(c.afterEdit(4, 1, QStringLiteral("Excel列")));

    // "删除列" never removes the number column.
    EXPECT_FALSE(c.xpDel_Click(0));
    // Deleting from the highest row down keeps the lower indices valid, so 6, 5 and 4 remove
    // exactly the three added rows.
    EXPECT_TRUE(c.xpDel_Click(6));
    EXPECT_TRUE(c.xpDel_Click(5));
    EXPECT_TRUE(c.xpDel_Click(4));

    // A custom column without a sheet column: nothing happens, the window stays.
    ASSERT_TRUE(c.xpDel_Click(1));
    // Deleting row 1 freed 号码, so row 0 may now bind it; before that the same edit would have been
    // a duplicate binding. The mapping becomes 手机号码>号码, 客户>客户, Excel列>Excel列, so the next add
    // lands at 3.
    ASSERT_TRUE(c.afterEdit(0, 1, QStringLiteral("号码")));
    EXPECT_EQ(c.xbAdd_Click(), 3);
    // Row 3 has a name but no sheet column. The click fails without adding a message, as the
    // unchanged message count shows.
    const int before = int(prompter.texts().size());
    EXPECT_FALSE(c.xpOK_Click(table));
    EXPECT_EQ(prompter.texts().size(), before);
    // Removing that row leaves every mapping row bound, so the click succeeds.
    c.xpDel_Click(3);
    ASSERT_TRUE(c.xpOK_Click(table));
    // Cell texts are kept whole.
    EXPECT_EQ(table.cell(0, 1).size(), 400);
    // The header comes from the custom name, not from the sheet's 号码.
    EXPECT_EQ(table.header(0), QStringLiteral("手机号码"));
}

TEST(AddCst, RowLimitMissingFileAndOtherExtensions) {
    test::TempHome home;
    ScriptedPrompter prompter;
    QList<QVariantList> rows;
    // Each row holds 137 followed by i padded to 8 digits; i = 42 gives 13700000042. All 10001
    // numbers are therefore distinct and valid, so the count alone decides.
    for (int i = 0; i < 10001; ++i) rows.append({QStringLiteral("137%1").arg(i, 8, 10, QLatin1Char('0'))});
    const QString big = writeXlsx(home.file(QStringLiteral("big.xlsx")), {QStringLiteral("手机号码")}, rows);
    AddCstController c({prompter});
    c.load(big);
    CstTableModel table;
    // At 10001 rows the click is refused with one message naming the limit, and no row reaches the
    // table.
    EXPECT_FALSE(c.xpOK_Click(table));
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("单次导入号码的数量不能超过：10000")});
    EXPECT_EQ(table.dataRowCount(), 0);

    // Exactly 10000 rows pass, so the limit is inclusive. Loading into the same controller
    // replaces the earlier book.
    rows.removeLast();
    const QString full = writeXlsx(home.file(QStringLiteral("full.xlsx")), {QStringLiteral("手机号码")}, rows);
    c.load(full);
    EXPECT_TRUE(c.xpOK_Click(table));
    EXPECT_EQ(table.dataRowCount(), 10000);

    // The messages are cleared so the comparison sees only what loading the missing file says,
    // which comes at once, before any click.
    prompter.clear();
    c.load(home.file(QStringLiteral("none.xlsx")));
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("文件“") + home.file(QStringLiteral("none.xlsx")) +
                                            QStringLiteral("”不存在")});
    // Capitals or another extension change nothing.
    const QString upper = home.file(QStringLiteral("UP.XLSX"));
    // The same book under an upper-case extension loads all 10000 rows; sheetRowCount counts data
    // rows, not the header.
    QFile::copy(full, upper);
    c.load(upper);
    EXPECT_EQ(c.sheetRowCount(), 10000);
}

TEST(AddCst, ReadsXlsSheetsInOrder) {
    test::TempHome home;
    ScriptedPrompter prompter;
    const QString path = home.file(QStringLiteral("book.xls"));
    // Each JSON object becomes one sheet with its name and rows. The empty first sheet still
    // appears in the sheet list, in book order.
    const QJsonArray sheets{
        QJsonObject{{QStringLiteral("name"), QStringLiteral("空")}, {QStringLiteral("rows"), QJsonArray{}}},
        QJsonObject{{QStringLiteral("name"), QStringLiteral("名单")},
                    {QStringLiteral("rows"), QJsonArray{QJsonArray{QStringLiteral("姓名"), QStringLiteral("手机号码")},
                                                        QJsonArray{QStringLiteral("李"), 13900000001.0}}}}};
    QString error;
    ASSERT_TRUE(test::makeXls(path, sheets, &error)) << error.toStdString();
    AddCstController c({prompter});
    c.load(path);
    EXPECT_EQ(c.sheetEntries(), (QStringList{QStringLiteral("空"), QStringLiteral("名单")}));
    // Choosing the second sheet rebuilds the mapping with 手机号码 first, though it is the sheet's
    // second column. The row comes out in mapping order, with its numeric cell 13900000001.0 as
    // plain digits.
    c.chooseSheet(1);
    EXPECT_EQ(names(c), (QStringList{QStringLiteral("手机号码>手机号码"), QStringLiteral("姓名>姓名")}));
    CstTableModel table;
    ASSERT_TRUE(c.xpOK_Click(table));
    EXPECT_EQ(table.data().rows, (QList<QStringList>{{QStringLiteral("13900000001"), QStringLiteral("李")}}));
}

// A file that does not open says nothing at once, as the window always has; "确定" then names
// that file as the cause (not the mapping), and the sheet of an earlier file is not loaded
// under the new path.
TEST(AddCst, OkAfterAFileThatDidNotOpenNamesTheFile) {
    test::TempHome home;
    ScriptedPrompter prompter;
    const QString good = writeXlsx(home.file(QStringLiteral("good.xlsx")), {QStringLiteral("手机号码")},
                                   {{QStringLiteral("13700000001")}});
    // A file named .xlsx whose bytes are not a workbook.
    const QString junk = home.file(QStringLiteral("junk.xlsx"));
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("PK junk");
    }
    // Runs once on a fresh controller and once after a good book has loaded, to show that the good
    // book's sheet is not carried over to the failed path.
    for (const bool loadedBefore : {false, true}) {
        AddCstController c({prompter});
        if (loadedBefore) c.load(good);
        // The messages are cleared so only those from the failing load count.
        prompter.clear();
        c.load(junk);
        EXPECT_TRUE(prompter.texts().isEmpty()) << loadedBefore;
        CstTableModel table;
        EXPECT_FALSE(c.xpOK_Click(table)) << loadedBefore;
        // The failure message, built from the path and the NotAWorkbook cause, appears only now,
        // and the table gets no rows.
        EXPECT_EQ(prompter.texts(),
                  QStringList{loadFailureText(junk, sheetErrorText(sheets::SheetError::NotAWorkbook))})
            << loadedBefore;
        EXPECT_EQ(table.dataRowCount(), 0) << loadedBefore;
        // A good file afterwards loads as usual.
        c.load(good);
        EXPECT_TRUE(c.xpOK_Click(table)) << loadedBefore;
        EXPECT_EQ(table.dataRowCount(), 1) << loadedBefore;
    }
    // Without any file "确定" still speaks of the mapping.
    AddCstController fresh({prompter});
    prompter.clear();
    CstTableModel table;
    EXPECT_FALSE(fresh.xpOK_Click(table));
    EXPECT_EQ(prompter.texts(), QStringList{kAddCstPhoneUnmatchedText});
}

// The table keeps the width of an .xls sheet: one value far to the right is refused with a
// message, and the mapping and table stay as they were.
TEST(AddCst, SheetWiderThanTheTableIsRefused) {
    test::TempHome home;
    ScriptedPrompter prompter;
    struct Case {
        int lastColumn;  // 0-based column of the one far value
        bool taken;
    } cases[] = {{kAddCstMostColumns - 1, true}, {kAddCstMostColumns, false}, {16383, false}};
    for (const Case& k : cases) {
        const QString path = home.file(QStringLiteral("wide%1.xlsx").arg(k.lastColumn));
        {
            sheets::XlsxWriter w(path);
            ASSERT_TRUE(w.addSheet(QStringLiteral("宽"), {QStringLiteral("手机号码")}));
            QVariantList row{QStringLiteral("13700000001")};
            // Empty cells fill columns 1 to lastColumn-1 so the far value lands at lastColumn; for
            // lastColumn 3 the row is number, empty, empty, 远.
            for (int i = 1; i < k.lastColumn; ++i) row.append(QVariant());
            row.append(QStringLiteral("远"));
            ASSERT_TRUE(w.writeRow(row));
            ASSERT_TRUE(w.commit()) << w.errorString().toStdString();
        }
        AddCstController c({prompter});
        prompter.clear();
        c.load(path);
        CstTableModel table;
        if (k.taken) {
            EXPECT_TRUE(prompter.texts().isEmpty()) << k.lastColumn;
            // At the limit the sheet is taken whole and the table widens to match.
            EXPECT_EQ(c.excelColumns().size(), kAddCstMostColumns);
            ASSERT_TRUE(c.xpOK_Click(table));
            EXPECT_EQ(table.columns(), kAddCstMostColumns);
        } else {
            // One past the limit is refused at load with one message. The controller is left with
            // no sheet chosen, only the number row in the mapping and no sheet columns.
            EXPECT_EQ(prompter.texts(), QStringList{kAddCstTooManyColumnsText}) << k.lastColumn;
            EXPECT_EQ(c.currentSheet(), -1);
            EXPECT_EQ(c.mapping().size(), 1);
            EXPECT_TRUE(c.excelColumns().isEmpty());
        }
    }
}

// A sheet too big for the memory left is told at once and again on "确定"; the table stays.
TEST(AddCst, AllocationFailureIsToldAndTheTableStays) {
    test::TempHome home;
    ScriptedPrompter prompter;
    const QString path = home.file(QStringLiteral("big.xlsx"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    // The controller is built with badAllocOpener in place of its usual opener; the expected
    // message pairs this path with the out-of-memory cause.
    AddCstController c({prompter, test::badAllocOpener()});
    c.load(path);
    // The same text is expected twice: once at load and again when 确定 is clicked.
    const QString told = loadFailureText(path, kOutOfMemoryCause);
    EXPECT_EQ(prompter.texts(), QStringList{told});
    EXPECT_EQ(c.currentSheet(), -1);
    CstTableModel table;
    // The table is filled beforehand so the refusal can be seen to keep its one row and its header
    // 甲.
    table.replace({QStringLiteral("手机号码"), QStringLiteral("甲")},
                  {{QStringLiteral("13700000001"), QStringLiteral("a")}});
    EXPECT_FALSE(c.xpOK_Click(table));
    EXPECT_EQ(prompter.texts(), (QStringList{told, told}));
    EXPECT_EQ(table.dataRowCount(), 1);
    EXPECT_EQ(table.header(1), QStringLiteral("甲"));
}

// Files made to hurt the reader: each is told, at once or (where the window has always been
// silent about a file that does not open) on "确定", and the table stays as it was.
TEST(AddCst, CraftedFilesAreToldAndTheTableStays) {
    test::TempHome home;
    ScriptedPrompter prompter;
    const test::CraftedFileSet files(home.program());
    // The file set must be built before the cases run, or they have nothing to read.
    ASSERT_TRUE(files.make());
    const QString &damaged = files.damagedXls, &far = files.farColumnXlsx, &cell = files.longCellXlsx;
    const QString notBook = loadFailureText(damaged, sheetErrorText(sheets::SheetError::NotAWorkbook));
    const QString tooLarge = loadFailureText(cell, sheetErrorText(sheets::SheetError::TooLarge));
    struct Case {
        const char* what;
        QString path;
        QStringList toldAtOnce;
        QString toldOnOk;
    } cases[] = {
        {"damaged .xls", damaged, {}, notBook},
        {"an .xls the library faults on",
         files.faultingXls,
         {},
         loadFailureText(files.faultingXls, sheetErrorText(sheets::SheetError::NotAWorkbook))},
        {"a value in column XFD", far, {kAddCstTooManyColumnsText}, kAddCstTooManyColumnsText},
        {"a cell past the limit", cell, {tooLarge}, tooLarge},
    };
    for (const Case& k : cases) {
        // Each case gets a fresh controller reading through limitedOpener with the set's limits,
        // which is what the long cell is measured against.
        AddCstController c({prompter, test::limitedOpener(files.limits())});
        prompter.clear();
        c.load(k.path);
        // The two .xls cases are silent at load and fail only on the click; the column and cell
        // cases report at both points.
        EXPECT_EQ(prompter.texts(), k.toldAtOnce) << k.what;
        // Even a refused wide sheet never leaves more sheet columns than the limit.
        EXPECT_LE(c.excelColumns().size(), kAddCstMostColumns) << k.what;
        CstTableModel table;
        table.replace({QStringLiteral("手机号码"), QStringLiteral("甲")},
                      {{QStringLiteral("13700000001"), QStringLiteral("a")}});
        prompter.clear();
        EXPECT_FALSE(c.xpOK_Click(table)) << k.what;
        EXPECT_EQ(prompter.texts(), QStringList{k.toldOnOk}) << k.what;
        EXPECT_EQ(table.dataRowCount(), 1) << k.what;
        // The pre-filled table keeps its one row and two columns in every case.
        EXPECT_EQ(table.columns(), 2) << k.what;
    }
}

// What the user does from inside a read's turn of the event loop (another pick, another sheet,
// "确定", the mapping's buttons): the read under way ends on the book it began with, the later
// choice wins, and "确定" loads that choice's rows alone.
TEST(AddCst, AChoiceMadeDuringAReadWinsAndTheReadEndsOnItsOwnBook) {
    test::TempHome home;
    ScriptedPrompter prompter;
    const QString bookA = home.file(QStringLiteral("a.xls"));
    const QString bookB = home.file(QStringLiteral("b.xlsx"));
    // Both files exist but are empty; their sheets come from the opener's table, keyed by path.
    for (const QString& p : {bookA, bookB}) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Builds a sheet as a header row plus n rows of consecutive numbers, each with its index.
    // sheet("乙列", 13700000011, 2) gives 13700000011/0 and 13700000012/1.
    const auto sheet = [](const char* column, qint64 first, int n) {
        QList<QStringList> rows{{QStringLiteral("手机号码"), QString::fromUtf8(column)}};
        for (int i = 0; i < n; ++i) rows.append({QString::number(first + i), QString::number(i)});
        return rows;
    };
    // The opener serves book A with sheets 甲 and 乙 and book B with 丙, spending event-loop turns as
    // it reads.
    const OpenWorkbook open =
        test::turningOpener({{bookA, {{QStringLiteral("甲"), sheet("甲列", 13700000001LL, 3)},
                                      {QStringLiteral("乙"), sheet("乙列", 13700000011LL, 2)}}},
                             {bookB, {{QStringLiteral("丙"), sheet("丙列", 13800000001LL, 2)}}}},
                            3, 3);
    // These are the rows of book B's only sheet; both book-pick cases expect them.
    const QList<QStringList> bRows{{"13800000001", "0"}, {"13800000002", "1"}};
    struct Case {
        const char* what;
        int at;  // the turn (from 1) the choice is made in: opening turns 1-3, the sheet read 4-6
        std::function<void(AddCstController&)> choose;
        QString path;
        QStringList headers;
        QList<QStringList> rows;
    };
    const Case cases[] = {
        {"a book picked while another opens", 2, [&](AddCstController& c) { c.load(bookB); }, bookB,
         {"手机号码", "丙列"}, bRows},
        {"a book picked during a sheet read", 5, [&](AddCstController& c) { c.load(bookB); }, bookB,
         {"手机号码", "丙列"}, bRows},
        {"another sheet chosen during a sheet read", 5, [](AddCstController& c) { c.chooseSheet(1); }, bookA,
         {"手机号码", "乙列"}, {{"13700000011", "0"}, {"13700000012", "1"}}},
        {"the mapping's buttons pressed during a sheet read", 5,
         [](AddCstController& c) {
             // Each of these runs mid-read. The expected headers show that none of them survives
             // into the mapping 确定 uses afterwards.
             c.xbAdd_Click();
             c.xpDel_Click(0);
             c.afterEdit(0, 1, QStringLiteral("甲列"));
         },
         bookA, {"手机号码", "甲列"}, {{"13700000001", "0"}, {"13700000002", "1"}, {"13700000003", "2"}}},
    };
    for (const Case& k : cases) {
        // The freed-book read counter is shared, so it is reset for each case before the final
        // check.
        test::TurningWorkbook::readsOnFreedBooks() = 0;
        int turns = 0;
        bool confirmed = true;
        QList<bool> reading;
        AddCstController* at = nullptr;
        CstTableModel table;
        table.replace({QStringLiteral("手机号码")}, {{QStringLiteral("13900000001")}});
        // The hook runs on every turn. On turn k.at it clicks 确定 from inside the read and then
        // makes the case's choice, reaching the controller through the pointer set just after
        // construction.
        AddCstController c({prompter, open, [&] {
                                if (++turns != k.at) return;
                                // "确定" waits for the read; then the choice.
                                confirmed = at->xpOK_Click(table);
                                k.choose(*at);
                            },
                            0, [&](bool on) { reading.append(on); }});
        at = &c;
        c.load(bookA);
        // The hook must have reached its turn, so the choice really happened mid-read.
        EXPECT_GE(turns, k.at) << k.what;
        // The in-read click is refused and leaves the pre-filled row untouched.
        EXPECT_FALSE(confirmed) << k.what;
        EXPECT_EQ(table.data().rows, QList<QStringList>{{"13900000001"}}) << k.what;
        // No read touched a book after it was freed, so the read under way ended on its own book
        // even when another was picked.
        EXPECT_EQ(test::TurningWorkbook::readsOnFreedBooks(), 0) << k.what;
        EXPECT_FALSE(c.reading()) << k.what;
        ASSERT_FALSE(reading.isEmpty()) << k.what;
        EXPECT_FALSE(reading.last()) << k.what;
        // The path ends as the later choice: book B after a new pick, book A when only the sheet
        // or the mapping changed.
        EXPECT_EQ(c.path(), k.path) << k.what;
        EXPECT_TRUE(prompter.texts().isEmpty()) << k.what;
        // A click after the read loads only the chosen sheet's headers and rows.
        ASSERT_TRUE(c.xpOK_Click(table)) << k.what;
        EXPECT_EQ(table.data().headers, k.headers) << k.what;
        EXPECT_EQ(table.data().rows, k.rows) << k.what;
    }
}

// Closed from inside a read, while the workbook opens or its sheet is read: nothing of it is
// kept, and "确定" leaves the table as it was.
TEST(AddCst, ClosingTheWindowDuringAReadKeepsNothing) {
    test::TempHome home;
    ScriptedPrompter prompter;
    const QString book = home.file(QStringLiteral("a.xls"));
    {
        QFile f(book);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const OpenWorkbook open = test::turningOpener(
        {{book, {{QStringLiteral("甲"), {{"手机号码"}, {"13700000001"}, {"13700000002"}}}}}}, 3, 3);
    // Turn 2 falls while the book opens and turn 5 while its sheet is read.
    for (const int at : {2, 5}) {
        test::TurningWorkbook::readsOnFreedBooks() = 0;
        int turns = 0;
        AddCstController* c = nullptr;
        // cancel() is the window closing. The hook reaches the controller through a pointer set
        // after construction.
        AddCstController window({prompter, open, [&] {
                                     if (++turns == at) c->cancel();
                                 },
                                 0});
        c = &window;
        window.load(book);
        // Turns stop at exactly at, so nothing more runs after the cancel.
        EXPECT_EQ(turns, at);
        EXPECT_EQ(test::TurningWorkbook::readsOnFreedBooks(), 0) << at;
        // Nothing of the cancelled read is kept: no sheet is chosen, no rows are loaded, and the
        // later click leaves the table's row in place.
        EXPECT_EQ(window.currentSheet(), -1) << at;
        EXPECT_EQ(window.sheetRowCount(), 0) << at;
        CstTableModel table;
        table.replace({QStringLiteral("手机号码")}, {{QStringLiteral("13900000001")}});
        EXPECT_FALSE(window.xpOK_Click(table)) << at;
        EXPECT_EQ(table.data().rows, QList<QStringList>{{"13900000001"}}) << at;
    }
}

}  // namespace
}  // namespace tavo
