// Workbooks as other programs write them: shared strings (with rich text and phonetic runs),
// built-in date styles, the 1904 date system, rows and cells without references, chart
// sheets, and damaged parts. The archives are put together here from their XML parts.
#include "platform/sheets/Workbook.h"

#include <QFile>
#include <QTemporaryDir>

#include <minizip/zip.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

using namespace tavo::sheets;

namespace {

using Parts = std::vector<std::pair<const char*, QByteArray>>;

// Writes each part, in order, as one archive entry at `path` using minizip, replacing any file
// already there. `method` 0 stores the bytes as they are, so the part text can be found and edited
// in place later; Z_DEFLATED compresses at level 6. It returns false when the archive or an entry
// cannot be opened or the archive does not close cleanly; the results of writing and closing each
// entry are not checked.
bool writeZip(const QString& path, const Parts& parts, int method = Z_DEFLATED) {
    zipFile zf = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zf) return false;
    for (const auto& [name, data] : parts) {
        // The level argument is 6 for deflate and 0 for a stored entry, where no compression level
        // applies.
        if (zipOpenNewFileInZip64(zf, name, nullptr, nullptr, 0, nullptr, 0, nullptr, method,
                                  method == Z_DEFLATED ? 6 : 0, 0) != ZIP_OK)
            return false;
        zipWriteInFileInZip(zf, data.constData(), static_cast<unsigned>(data.size()));
        zipCloseFileInZip(zf);
    }
    return zipClose(zf, nullptr) == ZIP_OK;
}

// Package relationships whose only entry points at xl/workbook.xml, the part every workbook here
// is found through.
const QByteArray kRels =
    R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)";

// The first worksheet's target is relative to xl/ and the second's is absolute from the package
// root, so both ways of naming a part have to resolve. rId5 names a chart sheet only when
// `withChart` is set; with it unset, the workbook's third sheet entry refers to an id that no
// relationship carries.
QByteArray workbookRels(bool withChart) {
    QByteArray x =
        R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
        R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/sheet2.xml"/>)"
        R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)"
        R"(<Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)";
    if (withChart)
        x +=
            R"(<Relationship Id="rId5" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/chartsheet" Target="chartsheets/sheet1.xml"/>)";
    return x + "</Relationships>";
}

// The sheets are listed as 名单, 图表 and Second, and their sheetId values (1, 3, 2) follow a
// different order. The tests expect sheet names and indexes to follow this list with the chart
// sheet left out. `base1904` sets date1904, which moves serial 0 from the 1900 system to
// 1904-01-01.
QByteArray workbook(bool base1904) {
    return QByteArray(
               R"(<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
               R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)") +
           (base1904 ? R"(<workbookPr date1904="1"/>)" : "<workbookPr/>") +
           R"(<sheets><sheet name="名单" sheetId="1" r:id="rId1"/><sheet name="图表" sheetId="3" r:id="rId5"/>)"
           R"(<sheet name="Second" sheetId="2" r:id="rId2"/></sheets></workbook>)";
}

// The second item is split into rich runs, "王" in bold and "五 " with its space kept, followed by a
// phonetic run. It is expected to read as "王五 ", so the runs are joined, their formatting is
// dropped, the trailing space stays and the phonetic text is left out. The third item looks like a
// number, but as a shared string it keeps its leading zero.
const QByteArray kShared =
    R"(<?xml version="1.0"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="3" uniqueCount="3">)"
    R"(<si><t>手机号码</t></si>)"
    R"(<si><r><rPr><b/></rPr><t>王</t></r><r><t xml:space="preserve">五 </t></r><rPh sb="0" eb="1"><t>おう</t></rPh></si>)"
    R"(<si><t>05512345678</t></si></sst>)";

// Cell style 1 uses built-in format 14, a date, and style 2 uses custom format 164. A cell styled
// 1 with 45413 is expected to read as 2024-05-01. A cell styled 2 with 9.5 is expected to read
// plainly as "9.5", so the custom format's text is not applied.
const QByteArray kStyles =
    R"(<?xml version="1.0"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
    R"(<numFmts count="1"><numFmt numFmtId="164" formatCode="0.00&quot;元&quot;"/></numFmts>)"
    R"(<cellXfs count="3"><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/></cellXfs></styleSheet>)";

// Row 1 by reference, row 2 left empty, row 3 without references, row 5 after a styled empty row 4.
const QByteArray kSheet1 =
    R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
    R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="C1" t="inlineStr"><is><t>备注</t></is></c></row>)"
    R"(<row r="3"><c t="s"><v>1</v></c><c><v>13612345678</v></c><c s="1"><v>45413</v></c></row>)"
    R"(<row r="4"><c r="A4" s="1"/></row>)"
    R"(<row r="5"><c r="B5" t="s"><v>2</v></c><c r="D5" s="2"><v>9.5</v></c><c r="E5" t="b"><v>1</v></c></row>)"
    R"(</sheetData></worksheet>)";

// Serial 0 in a date-styled cell, in a row and cell given no row number. The tests expect
// "00:00:00" in the 1900 system and "1904-01-01" in the 1904 system.
const QByteArray kSheet2 =
    R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
    R"(<row><c r="A1" s="1"><v>0</v></c></row></sheetData></worksheet>)";

// Parts of a well-formed workbook. Its chart sheet relationship has no part of its own, and the
// tests still expect the workbook to open.
Parts goodParts(bool base1904) {
    return {{"_rels/.rels", kRels},
            {"xl/_rels/workbook.xml.rels", workbookRels(true)},
            {"xl/workbook.xml", workbook(base1904)},
            {"xl/sharedStrings.xml", kShared},
            {"xl/styles.xml", kStyles},
            {"xl/worksheets/sheet1.xml", kSheet1},
            {"xl/worksheets/sheet2.xml", kSheet2}};
}

}  // namespace

TEST(XlsxReader, ReadsSharedStringsStylesAndSparseRows) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.xlsx"));
    ASSERT_TRUE(writeZip(path, goodParts(false)));
    QString error;
    auto book = Workbook::open(path, BookKind::Xlsx, &error);
    // Streaming `error` into the assertion shows the reader's message when the open fails.
    ASSERT_TRUE(book) << error.toStdString();
    // The chart sheet is no worksheet; the others keep the workbook's order.
    EXPECT_EQ(book->sheetNames(), (QStringList{QStringLiteral("名单"), QStringLiteral("Second")}));

    SheetRows rows;
    ASSERT_TRUE(book->readSheet(0, &rows, &error)) << error.toStdString();
    // Row 5 is the last row given, so five rows result, even though row 2 is never written.
    ASSERT_EQ(rows.rowCount(), 5);
    // Five columns, because E5 is the rightmost cell, and every row is padded to that width.
    EXPECT_EQ(rows.columnCount(), 5);
    EXPECT_EQ(rows.row(0),
              (QStringList{QStringLiteral("手机号码"), QString(), QStringLiteral("备注"), QString(), QString()}));
    // Row 2, which the sheet never mentions, comes out as five empty strings.
    EXPECT_EQ(rows.row(1), QStringList(5));
    // Row 3's cells carry no references, so they take columns A, B and C in the order they appear.
    EXPECT_EQ(rows.row(2), (QStringList{QStringLiteral("王五 "), QStringLiteral("13612345678"),
                                        QStringLiteral("2024-05-01"), QString(), QString()}));
    // Row 4 holds only a styled cell with no value, and it reads the same as an absent row.
    EXPECT_EQ(rows.row(3), QStringList(5));
    // A boolean cell with value 1 reads as "TRUE".
    EXPECT_EQ(rows.row(4), (QStringList{QString(), QStringLiteral("05512345678"), QString(), QStringLiteral("9.5"),
                                        QStringLiteral("TRUE")}));

    // Index 1 is "Second": the chart sheet is skipped when indexes are counted, so sheet2 comes
    // straight after 名单.
    ASSERT_TRUE(book->readSheet(1, &rows, &error));
    EXPECT_EQ(rows.cell(0, 0), QStringLiteral("00:00:00"));
    // With the chart sheet left out, two sheets remain, so index 2 is refused.
    EXPECT_FALSE(book->readSheet(2, &rows, &error));
}

TEST(XlsxReader, HonoursThe1904DateSystem) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mac.xlsx"));
    ASSERT_TRUE(writeZip(path, goodParts(true)));
    auto book = Workbook::open(path, BookKind::Xlsx);
    ASSERT_TRUE(book);
    SheetRows rows;
    // Sheet "Second" again. Its date-styled serial 0 reads as the first day of the 1904 system.
    ASSERT_TRUE(book->readSheet(1, &rows));
    EXPECT_EQ(rows.cell(0, 0), QStringLiteral("1904-01-01"));
}

// Each case is built from only the parts it lists. Damage the reader meets while opening (workbook
// or shared strings) must stop the open with a message. Damage in a worksheet must let the open
// succeed and then fail that sheet's read, leaving no rows. The last case opens without a package
// relationships part.
TEST(XlsxReader, ReportsDamagedParts) {
    QTemporaryDir dir;
    struct Case {
        const char* what;
        Parts parts;
        bool opens;
    } cases[] = {
        {"no workbook part", {{"_rels/.rels", kRels}}, false},
        {"broken workbook XML", {{"xl/workbook.xml", "<workbook><sheets><sheet"}}, false},
        {"broken shared strings",
         {{"xl/_rels/workbook.xml.rels", workbookRels(false)},
          {"xl/workbook.xml", workbook(false)},
          {"xl/sharedStrings.xml", "<sst><si><t>a</si>"}},
         false},
        {"broken sheet",
         {{"xl/_rels/workbook.xml.rels", workbookRels(false)},
          {"xl/workbook.xml", workbook(false)},
          {"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row><c><v>1</v></row>"}},
         true},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.what) + QStringLiteral(".xlsx"));
        ASSERT_TRUE(writeZip(path, c.parts));
        QString error;
        auto book = Workbook::open(path, BookKind::Xlsx, &error);
        // The comparison as bool checks whether the open succeeded, whatever kind of handle is
        // returned.
        ASSERT_EQ(static_cast<bool>(book), c.opens) << c.what;
        if (!book) {
            // A refused open must always explain itself in `error`.
            EXPECT_FALSE(error.isEmpty()) << c.what;
            continue;
        }
        SheetRows rows;
        EXPECT_FALSE(book->readSheet(0, &rows, &error)) << c.what;
        // A failed read must not leave a partly filled result behind.
        EXPECT_EQ(rows.rowCount(), 0) << c.what;
    }
}

namespace {

// A workbook of one sheet whose parts are given; the shared strings part only when asked.
Parts oneSheet(const QByteArray& sheetData, const QByteArray& shared = {}) {
    // The workbook lists three sheets, but only sheet1 is written, so every test here reads index
    // 0. The shared strings root has no namespace, so it also checks that bare element names are
    // accepted.
    Parts parts{
        {"_rels/.rels", kRels},
        {"xl/_rels/workbook.xml.rels", workbookRels(false)},
        {"xl/workbook.xml", workbook(false)},
        {"xl/worksheets/sheet1.xml",
         R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)" +
             sheetData + "</sheetData></worksheet>"}};
    // An empty `shared` leaves the shared strings part out of the archive entirely, rather than
    // writing an empty one.
    if (!shared.isEmpty()) parts.push_back({"xl/sharedStrings.xml", "<sst>" + shared + "</sst>"});
    return parts;
}

// Both errors stay None unless their stage is reached and fails. When the open fails, `atRead` is
// left at None and `rows` stays empty.
struct Outcome {
    SheetError atOpen = SheetError::None;
    SheetError atRead = SheetError::None;
    SheetRows rows;
};

// Opens with `limits`, reads sheet 0 with `progress`, and records where any refusal happened. It
// also checks on every call that a refusal comes with a message, that the book keeps the limits it
// was given, and that a refused read leaves no rows.
Outcome readWith(const QString& path, const SheetLimits& limits, const ReadProgress& progress = {}) {
    Outcome out;
    SheetStatus status;
    auto book = Workbook::open(path, BookKind::Xlsx, &status, limits);
    out.atOpen = status.error;
    if (!book) {
        EXPECT_FALSE(status.detail.isEmpty());
        return out;
    }
    EXPECT_EQ(book->limits().maxCellChars, limits.maxCellChars);
    if (!book->readSheet(0, &out.rows, &status, progress)) {
        out.atRead = status.error;
        EXPECT_FALSE(status.detail.isEmpty());
        EXPECT_EQ(out.rows.rowCount(), 0) << "a refused sheet leaves no rows";
    }
    return out;
}

// Builds `piece` repeated `times` times. Zero or fewer gives an empty array.
QByteArray repeated(const char* piece, int times) {
    QByteArray out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

}  // namespace

// Ten characters per cell, and 4096 bytes per part once inflated. Each case names the stage
// expected to refuse it. Shared strings are read when the workbook opens, so limits on them fail
// the open; cell and sheet part limits fail the read.
TEST(XlsxBounds, PartsCellsAndSharedStringsBeyondTheLimitsAreRefused) {
    QTemporaryDir dir;
    SheetLimits small;
    small.maxCellChars = 10;
    small.maxPartBytes = 4096;
    struct Case {
        const char* what;
        Parts parts;
        SheetError atOpen;
        SheetError atRead;
    } cases[] = {
        {"cells at the limit",
         oneSheet(
             R"(<row><c t="inlineStr"><is><t>0123456789</t></is></c><c t="s"><v>0</v></c><c t="str"><v>中文中文中文中文中文</v></c></row>)",
             "<si><t>abcde</t><r><t>fghij</t></r></si>"),
         SheetError::None, SheetError::None},
        {"inline text over the limit", oneSheet(R"(<row><c t="inlineStr"><is><t>0123456789A</t></is></c></row>)"),
         SheetError::None, SheetError::TooLarge},
        {"inline runs together over the limit",
         oneSheet(R"(<row><c t="inlineStr"><is><r><t>012345</t></r><r><t>67890</t></r></is></c></row>)"),
         SheetError::None, SheetError::TooLarge},
        {"formula text over the limit", oneSheet(R"(<row><c t="str"><v>中文中文中文中文中文中</v></c></row>)"),
         SheetError::None, SheetError::TooLarge},
        {"number text over the limit",
         oneSheet(R"(<row><c><v>0.000000000001</v></c><c><v>x123456789012</v></c></row>)"), SheetError::None,
         SheetError::TooLarge},
        {"shared string over the limit", oneSheet("<row/>", "<si><t>abcdef</t><r><t>ghijk</t></r></si>"),
         SheetError::TooLarge, SheetError::None},
        {"sheet part inflating past the bound", oneSheet(repeated("<row/>", 1000)), SheetError::None,
         SheetError::TooLarge},
        {"shared strings inflating past the bound", oneSheet("<row/>", repeated("<si><t>a</t></si>", 500)),
         SheetError::TooLarge, SheetError::None},
        {"a document type declaration",
         oneSheet("<row/>").size() ? Parts{{"_rels/.rels", kRels},
                                           {"xl/_rels/workbook.xml.rels", workbookRels(false)},
                                           {"xl/workbook.xml", "<!DOCTYPE w [<!ENTITY a \"aaaa\">]><workbook/>"}}
                                   : Parts{},
         SheetError::NotAWorkbook, SheetError::None},
    };
    // A file name per case, so no case reads another's archive.
    int n = 0;
    for (const Case& c : cases) {
        const QString path = dir.filePath(QStringLiteral("b%1.xlsx").arg(++n));
        ASSERT_TRUE(writeZip(path, c.parts)) << c.what;
        const Outcome out = readWith(path, small);
        EXPECT_EQ(out.atOpen, c.atOpen) << c.what;
        EXPECT_EQ(out.atRead, c.atRead) << c.what;
        // Even after a read that was accepted, no cell may hold more than the limit allows.
        for (int r = 0; r < out.rows.rowCount(); ++r)
            for (int col = 0; col < out.rows.columnCount(); ++col)
                EXPECT_LE(out.rows.cell(r, col).size(), small.maxCellChars) << c.what;
    }
    // The first case read whole.
    const Outcome ok = readWith(dir.filePath(QStringLiteral("b1.xlsx")), small);
    // The shared item "abcde" followed by the run "fghij" joins into exactly ten characters. The
    // ten CJK characters are 30 bytes in UTF-8, so the limit counts characters, not bytes.
    EXPECT_EQ(ok.rows.row(0), (QStringList{QStringLiteral("0123456789"), QStringLiteral("abcdefghij"),
                                           QStringLiteral("中文中文中文中文中文")}));
}

TEST(XlsxBounds, AFarColumnKeepsRowsSparse) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("far.xlsx"));
    // Column XFD (the last a sheet has) in the first row, two near values in every row.
    QByteArray rows = R"(<row r="1"><c r="A1" t="inlineStr"><is><t>号码</t></is></c><c r="XFD1"><v>1</v></c></row>)";
    // Rows 2 to 3000 hold a number in A and "n" in B. For example, r = 2 gives 13910000002.
    for (int r = 2; r <= 3000; ++r)
        rows += QStringLiteral(
                    R"(<row r="%1"><c r="A%1"><v>139%2</v></c><c r="B%1" t="inlineStr"><is><t>n</t></is></c></row>)")
                    .arg(r)
                    .arg(10000000 + r)
                    .toUtf8();
    ASSERT_TRUE(writeZip(path, oneSheet(rows)));
    const Outcome out = readWith(path, SheetLimits());
    ASSERT_EQ(out.atRead, SheetError::None);
    EXPECT_EQ(out.rows.rowCount(), 3000);
    // The column count reaches XFD, 16384, while only the values actually given are stored, as the
    // next check shows.
    EXPECT_EQ(out.rows.columnCount(), 16384);
    // Row 1 holds two cells, and each of the 2999 later rows holds two, so 2 + 5998 = 6000 cells.
    EXPECT_EQ(out.rows.heldCells(), 2 + 2 * 2999) << "only the values are held";
    // A row's width ends at its last held cell: 16384 for row 1 and 2 for the rest.
    EXPECT_EQ(out.rows.rowWidth(0), 16384);
    EXPECT_EQ(out.rows.rowWidth(1), 2);
    EXPECT_EQ(out.rows.cell(0, 16383), QStringLiteral("1"));
    // The last row, r = 3000, gives 10000000 + 3000, which appears as 13910003000.
    EXPECT_EQ(out.rows.cell(2999, 0), QStringLiteral("13910003000"));
    // Index 5 is row 6. Asking for a width of 3 pads the row with one empty string past B.
    EXPECT_EQ(out.rows.row(5, 3), (QStringList{QStringLiteral("13910000006"), QStringLiteral("n"), QString()}));

    // A window that can use two columns materialises two.
    const SheetTable table = toTable(out.rows, HeaderRow::NamesColumns, 2);
    // The first header cell names its column. B1 is empty, so that column is expected to be named
    // "F2".
    EXPECT_EQ(table.columns, (QStringList{QStringLiteral("号码"), QStringLiteral("F2")}));
    // The header row is used up for names, which leaves 2999 data rows.
    ASSERT_EQ(table.rows.size(), 2999);
    for (const QStringList& row : table.rows) ASSERT_EQ(row.size(), 2);

    // With fewer columns and rows allowed, what lies beyond is not read.
    SheetLimits narrow;
    // With only column A and the first ten rows in reach, XFD1 and every B cell are dropped, so
    // each of the ten rows holds one cell.
    narrow.maxColumns = 1;
    narrow.maxRows = 10;
    const Outcome cut = readWith(path, narrow);
    ASSERT_EQ(cut.atRead, SheetError::None);
    EXPECT_EQ(cut.rows.rowCount(), 10);
    EXPECT_EQ(cut.rows.columnCount(), 1);
    EXPECT_EQ(cut.rows.heldCells(), 10);
}

TEST(XlsxBounds, ProgressIsReportedAndCancelStopsTheRead) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.xlsx"));
    QByteArray rows;
    // 40000 rows with no row numbers, each holding its row number in A.
    for (int r = 1; r <= 40000; ++r) rows += QByteArray("<row><c><v>") + QByteArray::number(r) + "</v></c></row>";
    ASSERT_TRUE(writeZip(path, oneSheet(rows)));

    QList<double> seen;
    // Records each reported fraction and returns true to keep reading. The 0 after the callback is
    // the second member of ReadProgress.
    ReadProgress watch{[&](double done) {
                           seen.append(done);
                           return true;
                       },
                       0};
    const Outcome whole = readWith(path, SheetLimits(), watch);
    EXPECT_EQ(whole.atRead, SheetError::None);
    EXPECT_EQ(whole.rows.rowCount(), 40000);
    ASSERT_GE(seen.size(), 2) << "called while the sheet is read";
    // The fractions must never go down.
    for (int i = 1; i < seen.size(); ++i) EXPECT_LE(seen[i - 1], seen[i]);
    EXPECT_LE(seen.last(), 1.0);

    int calls = 0;
    // The first call returns true (1 < 2) and the second returns false (2 < 2), so the read is
    // asked to stop at the second call.
    ReadProgress cancel{[&](double) { return ++calls < 2; }, 0};
    const Outcome stopped = readWith(path, SheetLimits(), cancel);
    EXPECT_EQ(stopped.atRead, SheetError::Cancelled);
    // Once the callback has returned false, it must not be called again.
    EXPECT_EQ(calls, 2) << "no call after the cancel";
}

TEST(XlsxBounds, ErrorKindsOfOpeningAndReading) {
    QTemporaryDir dir;
    SheetStatus status;
    // A path that does not exist is Unreadable, and so is a directory (the next check).
    EXPECT_FALSE(Workbook::open(dir.filePath(QStringLiteral("none.xlsx")), BookKind::Xlsx, &status));
    EXPECT_EQ(status.error, SheetError::Unreadable);
    EXPECT_FALSE(Workbook::open(dir.path(), BookKind::Xlsx, &status));
    EXPECT_EQ(status.error, SheetError::Unreadable);

    const QString junk = dir.filePath(QStringLiteral("junk.xlsx"));
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 2048 bytes that are no archive at all: the file can be read but is NotAWorkbook.
        f.write(QByteArray(2048, 'x'));
    }
    EXPECT_FALSE(Workbook::open(junk, BookKind::Xlsx, &status));
    EXPECT_EQ(status.error, SheetError::NotAWorkbook);

    const QString path = dir.filePath(QStringLiteral("ok.xlsx"));
    ASSERT_TRUE(writeZip(path, oneSheet("<row><c><v>1</v></c></row>")));
    auto book = Workbook::open(path, BookKind::Xlsx, &status);
    ASSERT_TRUE(book);
    EXPECT_EQ(status.error, SheetError::None);
    SheetRows rows;
    // The test expects both -1 and 2 to fall outside this workbook's sheets, and each to be
    // refused as NoSuchSheet.
    for (int index : {-1, 2}) {
        EXPECT_FALSE(book->readSheet(index, &rows, &status)) << index;
        EXPECT_EQ(status.error, SheetError::NoSuchSheet) << index;
    }
    EXPECT_TRUE(book->readSheet(0, &rows, &status));
    // A successful read resets `status` to None after the refusals before it.
    EXPECT_EQ(status.error, SheetError::None);
}

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    // An empty array if the file cannot be opened.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // True only when every byte was written.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Copies four bytes into an integer in host byte order. This matches the archive's little-endian
// fields on a little-endian machine.
quint32 le32(const char* p) {
    quint32 v = 0;
    std::memcpy(&v, p, 4);
    return v;
}
quint16 le16(const char* p) {
    quint16 v = 0;
    std::memcpy(&v, p, 2);
    return v;
}

// Replaces `from` with `to` (as long) inside the stored data of archive entry `part`, leaving
// its recorded CRC as it was: what a silent change of the file on disk looks like.
bool changeStoredEntry(const QString& path, const char* part, const QByteArray& from, const QByteArray& to) {
    // The whole archive is loaded, edited in memory and written back.
    QByteArray zip = readAll(path);
    // Each step jumps to the next local header signature. The header's fixed 30 bytes must lie
    // inside the file before its fields are read.
    for (qsizetype at = zip.indexOf("PK\x03\x04"); at >= 0 && at + 30 <= zip.size();
         at = zip.indexOf("PK\x03\x04", at + 4)) {
        const char* h = zip.constData() + at;
        // In a local header, the name length is at offset 26, the extra field length at 28, and
        // the compressed size at 18.
        const quint16 nameLength = le16(h + 26);
        if (QByteArray(h + 30, nameLength) != part) continue;
        // The entry's data begins after the fixed header, its name and its extra field.
        const qsizetype data = at + 30 + nameLength + le16(h + 28);
        const qsizetype hit = zip.indexOf(from, data);
        // The match must lie inside the entry's recorded size, so another entry is never touched.
        // The part's text only appears as written when the entry is stored, not compressed.
        if (hit < 0 || hit + from.size() > data + qsizetype(le32(h + 18))) return false;
        // `to` is the same length as `from`, so every offset and size in the archive stays valid.
        zip.replace(hit, from.size(), to);
        return writeAll(path, zip);
    }
    return false;
}

// Records a wrong CRC for the entry whose data is `data` (in its local and central headers).
bool changeRecordedCrc(const QString& path, const QByteArray& data) {
    QByteArray zip = readAll(path);
    // The CRC-32 of the part's uncompressed bytes, computed with zlib, which is the value an
    // archive records for the entry.
    const quint32 crc = crc32(0, reinterpret_cast<const Bytef*>(data.constData()), static_cast<uInt>(data.size()));
    const QByteArray was(reinterpret_cast<const char*>(&crc), 4);
    // Flipping the lowest bit gives a value that is sure to differ from the true CRC.
    const quint32 wrong = crc ^ 1;
    const QByteArray now(reinterpret_cast<const char*>(&wrong), 4);
    // The CRC must appear exactly twice, once in the local header and once in the central
    // directory record. Any other count leaves the file unchanged and reports failure.
    if (zip.count(was) != 2) return false;
    zip.replace(was, now);
    return writeAll(path, zip);
}

}  // namespace

TEST(XlsxIntegrity, AnEntryThatDoesNotMatchItsChecksumIsRefusedAsDamaged) {
    QTemporaryDir dir;
    // The changed number is in row 3, so two rows are read before the read stops.
    SheetLimits firstRows;  // the changed row lies past the rows read
    firstRows.maxRows = 2;
    struct Case {
        const char* what;
        const char* part;  // the entry changed; nullptr: none
        QByteArray from, to;
        SheetLimits limits;
        SheetError atOpen;
        SheetError atRead;
        int rows = 0;  // read when nothing is refused
    } cases[] = {
        {"unchanged", nullptr, {}, {}, {}, SheetError::None, SheetError::None, 5},
        {"unchanged, read in part", nullptr, {}, {}, firstRows, SheetError::None, SheetError::None, 1},
        {"a number in the sheet",
         "xl/worksheets/sheet1.xml",
         "13612345678",
         "13612345679",
         {},
         SheetError::None,
         SheetError::NotAWorkbook},
        {"a number in rows not read", "xl/worksheets/sheet1.xml", "13612345678", "13612345679", firstRows,
         SheetError::None, SheetError::NotAWorkbook},
        {"a shared string",
         "xl/sharedStrings.xml",
         "05512345678",
         "05512345679",
         {},
         SheetError::NotAWorkbook,
         SheetError::None},
        {"a style",
         "xl/styles.xml",
         "numFmtId=\"14\"",
         "numFmtId=\"15\"",
         {},
         SheetError::NotAWorkbook,
         SheetError::None},
        {"a sheet name", "xl/workbook.xml", "Second", "Secone", {}, SheetError::NotAWorkbook, SheetError::None},
        {"the workbook's relationships",
         "xl/_rels/workbook.xml.rels",
         "sheet2.xml",
         "sheet3.xml",
         {},
         SheetError::NotAWorkbook,
         SheetError::None},
        {"the package relationships",
         "_rels/.rels",
         "Id=\"rId1\"",
         "Id=\"rId2\"",
         {},
         SheetError::NotAWorkbook,
         SheetError::None},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString path = dir.filePath(QStringLiteral("stored%1.xlsx").arg(++n));
        // Stored without compression, so changeStoredEntry can find each part's text in the
        // archive.
        ASSERT_TRUE(writeZip(path, goodParts(false), 0)) << c.what;
        if (c.part) {
            ASSERT_TRUE(changeStoredEntry(path, c.part, c.from, c.to)) << c.what;
        }
        const Outcome out = readWith(path, c.limits);
        EXPECT_EQ(out.atOpen, c.atOpen) << c.what;
        EXPECT_EQ(out.atRead, c.atRead) << c.what;
        // The row count is compared only where neither stage refused the file.
        if (c.atOpen == SheetError::None && c.atRead == SheetError::None) {
            EXPECT_EQ(out.rows.rowCount(), c.rows) << c.what;
        }
    }

    // A compressed entry whose recorded CRC is not that of its bytes.
    const QString deflated = dir.filePath(QStringLiteral("deflated.xlsx"));
    ASSERT_TRUE(writeZip(deflated, goodParts(false)));
    // kSheet1 is the text passed to writeZip, so its CRC is the one recorded for the worksheet
    // entry.
    ASSERT_TRUE(changeRecordedCrc(deflated, kSheet1));
    const Outcome out = readWith(deflated, SheetLimits());
    EXPECT_EQ(out.atOpen, SheetError::None);
    // The damaged checksum is only noticed when the worksheet is read, not at open. The number
    // case above expects the same even when reading stops at row 2, before the changed row.
    EXPECT_EQ(out.atRead, SheetError::NotAWorkbook);
}

TEST(XlsxBounds, WhatAWorkbookHoldsIsBoundedAcrossItsParts) {
    // Each cell and shared string costs its characters and kHeldPlaceChars (8) for its place;
    // the two sheets' names ("名单", "Second") and parts ("xl/worksheets/sheet1.xml", 24
    // characters, and sheet2) are held beside them, and leave 200 for these.
    QTemporaryDir dir;
    SheetLimits small;
    small.maxCellChars = 100;
    // The bound is 200 plus what the two sheets' names and part names cost.
    small.maxBookChars = 200 + (2 + 24 + 2 * kHeldSheetChars) + (6 + 24 + 2 * kHeldSheetChars);
    const auto text = [](int n, char ch) { return QByteArray(n, ch); };
    // A row of `count` inline cells of `chars` letters each. The cells use 'a', 'b', and so on, so
    // the second cell reads as b's.
    const auto inlineCells = [&](int count, int chars) {
        QByteArray row = "<row>";
        for (int i = 0; i < count; ++i) row += "<c t=\"inlineStr\"><is><t>" + text(chars, 'a' + i) + "</t></is></c>";
        return row + "</row>";
    };
    // `count` shared items of `chars` letters, using 'm', 'n', and so on.
    const auto sharedItems = [&](int count, int chars) {
        QByteArray items;
        for (int i = 0; i < count; ++i) items += "<si><t>" + text(chars, 'm' + i) + "</t></si>";
        return items;
    };
    // A row of `count` cells that all show shared item `index`.
    const auto sharedCells = [](int count, int index) {
        QByteArray row = "<row>";
        for (int i = 0; i < count; ++i) row += "<c t=\"s\"><v>" + QByteArray::number(index) + "</v></c>";
        return row + "</row>";
    };
    struct Case {
        const char* what;
        Parts parts;
        SheetError atOpen;
        SheetError atRead;
    } cases[] = {
        {"cells at the bound", oneSheet(inlineCells(2, 92)), SheetError::None, SheetError::None},
        {"cells past it", oneSheet(inlineCells(2, 93)), SheetError::None, SheetError::TooLarge},
        {"shared strings past it", oneSheet("<row/>", sharedItems(3, 60)), SheetError::TooLarge, SheetError::None},
        {"shared strings and cells each within it, past it together", oneSheet(inlineCells(1, 95), sharedItems(1, 95)),
         SheetError::None, SheetError::TooLarge},
        {"a shared string counted for each cell that shows it", oneSheet(sharedCells(7, 0), sharedItems(1, 20)),
         SheetError::None, SheetError::TooLarge},
        {"a shared string shown by one cell fewer", oneSheet(sharedCells(6, 0), sharedItems(1, 20)), SheetError::None,
         SheetError::None},
    };
    // Worked through the cases: three shared items of 60 cost 3 × 68 = 204 at open. One inline
    // cell and one shared item of 95 cost 103 each, 206 together. An item of 20 costs 28, and each
    // cell showing it costs 28 more, so seven cells give 28 + 196 = 224 and six give 196.
    int n = 0;
    for (const Case& c : cases) {
        const QString path = dir.filePath(QStringLiteral("held%1.xlsx").arg(++n));
        ASSERT_TRUE(writeZip(path, c.parts)) << c.what;
        const Outcome out = readWith(path, small);
        EXPECT_EQ(out.atOpen, c.atOpen) << c.what;
        EXPECT_EQ(out.atRead, c.atRead) << c.what;
    }

    // The bound is on what is held at once: the same sheet read again reads as well.
    SheetStatus status;
    auto book = Workbook::open(dir.filePath(QStringLiteral("held1.xlsx")), BookKind::Xlsx, &status, small);
    ASSERT_TRUE(book);
    SheetRows rows;
    // Reading again counts from what the sheet holds now, not from the total of earlier reads.
    // Otherwise the second read of this 200-character sheet would already fail.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(book->readSheet(0, &rows, &status)) << i;
        EXPECT_EQ(rows.cell(0, 1), QString(text(92, 'b'))) << i;
    }
}

// A number cell reads in the one number form whatever way its producer wrote it: kept as read
// when that is the form, written anew when not, and read the general way when it is no plain
// decimal.
TEST(XlsxReader, NumbersReadInTheirOneFormHoweverTheyAreWritten) {
    // The expected forms have at most 15 significant digits and exponents written with a sign and
    // at least two digits. "-0" reads as "0", and text that is no number, or that overflows a
    // double, is kept exactly as written.
    const std::pair<const char*, const char*> cases[] = {
        {"13912345678", "13912345678"},
        {"1.5", "1.5"},
        {"1.50", "1.5"},
        {"-0.25", "-0.25"},
        {"-0", "0"},
        {"0.1", "0.1"},
        {"1e5", "100000"},
        {"1.0E-5", "1e-05"},
        {"0.30000000000000004", "0.3"},
        {"123456789012345678", "1.23456789012346e+17"},
        {"2.5E+20", "2.5e+20"},
        {".5", "0.5"},
        {"+3", "3"},         // no plain decimal: the general way
        {" 7 ", "7"},        // blanks around
        {"1e", "1e"},        // no number at all: the text
        {"1e400", "1e400"},  // beyond a double
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("numbers.xlsx"));
    QByteArray rows;
    int r = 1;
    // One row per case, numbered from 1, with the raw text in column A.
    for (const auto& [raw, shown] : cases)
        rows +=
            QStringLiteral(R"(<row r="%1"><c r="A%1"><v>%2</v></c></row>)").arg(r++).arg(QLatin1String(raw)).toUtf8();
    ASSERT_TRUE(writeZip(path, oneSheet(rows)));
    const Outcome out = readWith(path, SheetLimits());
    ASSERT_EQ(out.atRead, SheetError::None);
    // Row indexes start at 0, while the row numbers in the sheet started at 1.
    r = 0;
    for (const auto& [raw, shown] : cases) EXPECT_EQ(out.rows.cell(r++, 0), QLatin1String(shown)) << raw;
}

// The span a sheet declares lays its rows out ahead, and whatever span it declares, what it
// holds is read: all of it when the span is too small, and within the budget when the span is
// vast and the sheet small.
TEST(XlsxReader, TheDeclaredSpanNeverChangesWhatIsRead) {
    QTemporaryDir dir;
    // A small span, a span covering the whole sheet, a single cell, a malformed range and text
    // that is no reference. All five must read the same 500 rows.
    for (const char* span : {"A1:B2", "A1:XFD1048576", "A1", "B7:A", "nonsense"}) {
        // The same file name is reused each time round: writeZip creates the archive afresh and
        // replaces the last one.
        const QString path = dir.filePath(QStringLiteral("span.xlsx"));
        QByteArray rows = QByteArray(R"(<dimension ref=")") + span + R"("/>)";
        for (int r = 1; r <= 500; ++r)
            rows += QStringLiteral(R"(<row r="%1"><c r="A%1"><v>%2</v></c><c r="C%1"><v>0.5</v></c></row>)")
                        .arg(r)
                        .arg(r)
                        .toUtf8();
        // oneSheet puts the span inside sheetData, where no producer does; the reader takes
        // it there too, as the first element before any row.
        ASSERT_TRUE(writeZip(path, oneSheet(rows)));
        SheetLimits small;
        // A budget sized near what the 1000 cells of at most three characters cost with their
        // places. The read fits only if what is held follows the cells present, not the area the
        // span declares.
        small.maxBookChars = 500 * 2 * (1 + 3 + kHeldPlaceChars);
        const Outcome out = readWith(path, small);
        ASSERT_EQ(out.atRead, SheetError::None) << span;
        EXPECT_EQ(out.rows.rowCount(), 500) << span;
        // Columns A and C are held, and B is never stored.
        EXPECT_EQ(out.rows.heldCells(), 1000) << span;
        EXPECT_EQ(out.rows.cell(499, 0), QStringLiteral("500")) << span;
        EXPECT_EQ(out.rows.cell(499, 2), QStringLiteral("0.5")) << span;
    }
}
