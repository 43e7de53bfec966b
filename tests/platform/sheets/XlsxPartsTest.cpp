// Workbooks as other programs write them: shared strings (with rich text and phonetic runs),
// built-in date styles, the 1904 date system, rows and cells without references, chart
// sheets, and damaged parts. The archives are put together here from their XML parts.
#include "platform/sheets/Workbook.h"

#include <QFile>
#include <QTemporaryDir>

#include <minizip/zip.h>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace tavo::sheets;

namespace {

using Parts = std::vector<std::pair<const char*, QByteArray>>;

bool writeZip(const QString& path, const Parts& parts) {
    zipFile zf = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zf) return false;
    for (const auto& [name, data] : parts) {
        if (zipOpenNewFileInZip64(zf, name, nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0) != ZIP_OK)
            return false;
        zipWriteInFileInZip(zf, data.constData(), static_cast<unsigned>(data.size()));
        zipCloseFileInZip(zf);
    }
    return zipClose(zf, nullptr) == ZIP_OK;
}

const QByteArray kRels =
    R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)";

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

QByteArray workbook(bool base1904) {
    return QByteArray(
               R"(<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
               R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)") +
           (base1904 ? R"(<workbookPr date1904="1"/>)" : "<workbookPr/>") +
           R"(<sheets><sheet name="名单" sheetId="1" r:id="rId1"/><sheet name="图表" sheetId="3" r:id="rId5"/>)"
           R"(<sheet name="Second" sheetId="2" r:id="rId2"/></sheets></workbook>)";
}

const QByteArray kShared =
    R"(<?xml version="1.0"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="3" uniqueCount="3">)"
    R"(<si><t>手机号码</t></si>)"
    R"(<si><r><rPr><b/></rPr><t>王</t></r><r><t xml:space="preserve">五 </t></r><rPh sb="0" eb="1"><t>おう</t></rPh></si>)"
    R"(<si><t>05512345678</t></si></sst>)";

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

const QByteArray kSheet2 =
    R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
    R"(<row><c r="A1" s="1"><v>0</v></c></row></sheetData></worksheet>)";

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
    ASSERT_TRUE(book) << error.toStdString();
    // The chart sheet is no worksheet; the others keep the workbook's order.
    EXPECT_EQ(book->sheetNames(), (QStringList{QStringLiteral("名单"), QStringLiteral("Second")}));

    SheetRows rows;
    ASSERT_TRUE(book->readSheet(0, &rows, &error)) << error.toStdString();
    ASSERT_EQ(rows.rowCount(), 5);
    EXPECT_EQ(rows.columnCount(), 5);
    EXPECT_EQ(rows.row(0),
              (QStringList{QStringLiteral("手机号码"), QString(), QStringLiteral("备注"), QString(), QString()}));
    EXPECT_EQ(rows.row(1), QStringList(5));
    EXPECT_EQ(rows.row(2), (QStringList{QStringLiteral("王五 "), QStringLiteral("13612345678"),
                                        QStringLiteral("2024-05-01"), QString(), QString()}));
    EXPECT_EQ(rows.row(3), QStringList(5));
    EXPECT_EQ(rows.row(4), (QStringList{QString(), QStringLiteral("05512345678"), QString(), QStringLiteral("9.5"),
                                        QStringLiteral("TRUE")}));

    ASSERT_TRUE(book->readSheet(1, &rows, &error));
    EXPECT_EQ(rows.cell(0, 0), QStringLiteral("00:00:00"));
    EXPECT_FALSE(book->readSheet(2, &rows, &error));
}

TEST(XlsxReader, HonoursThe1904DateSystem) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mac.xlsx"));
    ASSERT_TRUE(writeZip(path, goodParts(true)));
    auto book = Workbook::open(path, BookKind::Xlsx);
    ASSERT_TRUE(book);
    SheetRows rows;
    ASSERT_TRUE(book->readSheet(1, &rows));
    EXPECT_EQ(rows.cell(0, 0), QStringLiteral("1904-01-01"));
}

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
        ASSERT_EQ(static_cast<bool>(book), c.opens) << c.what;
        if (!book) {
            EXPECT_FALSE(error.isEmpty()) << c.what;
            continue;
        }
        SheetRows rows;
        EXPECT_FALSE(book->readSheet(0, &rows, &error)) << c.what;
        EXPECT_EQ(rows.rowCount(), 0) << c.what;
    }
}
