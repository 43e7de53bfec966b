// Date-formatted numbers read from .xls and .xlsx, in both date systems, as plain cells and as
// formula results: every day of the Gregorian calendar up to 9999-12-31 as the day it is (the
// 1900 system keeping its own 1900-02-29), the time rounded to the second with a carry into the
// next day, and a number below day 0 or past the last day as its digits.
//
// The texts were taken by hand from an independent reader of .xls (the tuples it gives for the
// same cells, written in these forms). Where it refuses a serial, the workbook convention is
// followed: days 1 to 60 of the 1900 system are the dates a sheet shows for them, a serial below
// day 0 or past 9999-12-31 is its digits; and day 0 of the 1904 system is 1904-01-01 (that
// reader gives a time alone there), as the .xlsx reader has always read it.
#include "platform/sheets/Workbook.h"
#include "tests/support/XlsFixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <minizip/zip.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <string_view>
#include <utility>
#include <vector>

using namespace tavo::sheets;

namespace {

struct DateCase {
    double serial;
    const char* format;
    const char* text;
};

const char* const kDateTime = "yyyy-mm-dd hh:mm:ss";
const char* const kTime = "hh:mm:ss";

const std::vector<DateCase> kDates1900{
    {0, kDateTime, "00:00:00"},
    {1, kDateTime, "1900-01-01"},
    {59, kDateTime, "1900-02-28"},
    {60, kDateTime, "1900-02-29"},
    {61, kDateTime, "1900-03-01"},
    {32999, kDateTime, "1990-05-06"},
    {32999.999999, kDateTime, "1990-05-07"},
    {40000.999999, kTime, "00:00:00"},
    {45000.5, kDateTime, "2023-03-15 12:00:00"},
    {73110, kDateTime, "2100-03-01"},
    {73111, kDateTime, "2100-03-02"},
    {73778, kDateTime, "2101-12-29"},
    {2958465, kDateTime, "9999-12-31"},
    {2958465.9999, kDateTime, "9999-12-31 23:59:51"},
    {2958466, kDateTime, "2958466"},
    {-1, kDateTime, "-1"},
};

const std::vector<DateCase> kDates1904{
    {0, kDateTime, "1904-01-01"},
    {0.5, kDateTime, "1904-01-01 12:00:00"},
    {1, kDateTime, "1904-01-02"},
    {59, kDateTime, "1904-02-29"},
    {32999.999999, kDateTime, "1994-05-08"},
    {40000.999999, kTime, "00:00:00"},
    {73110, kDateTime, "2104-03-02"},
    {2957003, kDateTime, "9999-12-31"},
    {2957003.9999, kDateTime, "9999-12-31 23:59:51"},
    {2957004, kDateTime, "2957004"},
    {2958465, kDateTime, "2958465"},
    {-1, kDateTime, "-1"},
};

// Each case is a row: the serial as a number cell twice (two numbers side by side, which a file
// may keep in one record) and as a formula's result, all in the case's format.
constexpr int kColumns = 3;

bool makeDatesXls(const QString& path, const std::vector<DateCase>& cases, bool base1904, QString* error) {
    QJsonArray rows;
    for (const DateCase& c : cases) {
        const QJsonObject number{{QStringLiteral("number"), c.serial},
                                 {QStringLiteral("format"), QString::fromLatin1(c.format)}};
        rows.append(QJsonArray{number, number,
                               QJsonObject{{QStringLiteral("formula"), QString::number(c.serial, 'g', 17)},
                                           {QStringLiteral("result"), c.serial},
                                           {QStringLiteral("format"), QString::fromLatin1(c.format)}}});
    }
    const QJsonArray sheets{QJsonObject{{QStringLiteral("name"), QStringLiteral("s")}, {QStringLiteral("rows"), rows}}};
    if (!tavo::test::makeXls(path, sheets, error)) return false;
    if (!base1904) return true;
    // The fixture writes the 1900 system: its DATEMODE record (type 0x22, two bytes, 0) is set to 1.
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite)) return false;
    QByteArray bytes = f.readAll();
    const QByteArray mode("\x22\x00\x02\x00\x00\x00", 6);
    const qsizetype at = bytes.indexOf(mode);
    if (at < 0 || bytes.indexOf(mode, at + 1) >= 0) {
        *error = QStringLiteral("no single DATEMODE record");
        return false;
    }
    bytes[at + 4] = 1;
    return f.seek(0) && f.write(bytes) == bytes.size();
}

bool writeZip(const QString& path, const std::vector<std::pair<const char*, QByteArray>>& parts) {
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

// The same cells as an .xlsx, its parts written here (the writer has no 1904 system).
bool makeDatesXlsx(const QString& path, const std::vector<DateCase>& cases, bool base1904) {
    const QByteArray rels =
        R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)";
    const QByteArray bookRels =
        R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
        R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
        R"(</Relationships>)";
    const QByteArray book =
        QByteArray(
            R"(<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
            R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)") +
        (base1904 ? R"(<workbookPr date1904="1"/>)" : "<workbookPr/>") +
        R"(<sheets><sheet name="s" sheetId="1" r:id="rId1"/></sheets></workbook>)";
    // Each format of the cases is a style of its own, in the order the formats first come.
    std::vector<const char*> formats;
    const auto styleOf = [&formats](const char* format) {
        for (std::size_t k = 0; k < formats.size(); ++k)
            if (std::string_view(formats[k]) == format) return k + 1;
        formats.push_back(format);
        return formats.size();
    };
    for (const DateCase& c : cases) styleOf(c.format);
    QByteArray numFmts, xfs = R"(<xf numFmtId="0"/>)";
    for (std::size_t k = 0; k < formats.size(); ++k) {
        const QByteArray id = QByteArray::number(qulonglong(164 + k));
        numFmts += R"(<numFmt numFmtId=")" + id + R"(" formatCode=")" +
                   QString::fromUtf8(formats[k]).toHtmlEscaped().toUtf8() + R"("/>)";
        xfs += R"(<xf numFmtId=")" + id + R"("/>)";
    }
    const QByteArray styles =
        R"(<?xml version="1.0"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
        R"(<numFmts>)" +
        numFmts + R"(</numFmts><cellXfs>)" + xfs + R"(</cellXfs></styleSheet>)";
    QByteArray sheet =
        R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
    for (std::size_t r = 0; r < cases.size(); ++r) {
        const QByteArray row = QByteArray::number(qulonglong(r + 1));
        const QByteArray style = QByteArray::number(qulonglong(styleOf(cases[r].format)));
        const QByteArray value = QByteArray::number(cases[r].serial, 'g', 17);
        sheet += "<row r=\"" + row + "\">";
        for (const char* column : {"A", "B"})
            sheet += "<c r=\"" + QByteArray(column) + row + "\" s=\"" + style + "\"><v>" + value + "</v></c>";
        sheet += "<c r=\"C" + row + "\" s=\"" + style + "\"><f>" + value + "</f><v>" + value + "</v></c></row>";
    }
    sheet += "</sheetData></worksheet>";
    return writeZip(path, {{"_rels/.rels", rels},
                           {"xl/_rels/workbook.xml.rels", bookRels},
                           {"xl/workbook.xml", book},
                           {"xl/styles.xml", styles},
                           {"xl/worksheets/sheet1.xml", sheet}});
}

// Reads each case from .xls and .xlsx workbooks of the given system, every row against its text.
void expectCasesRead(const std::vector<DateCase>& cases, bool base1904, const QString& name) {
    QTemporaryDir dir;
    const QString xls = dir.filePath(name + QStringLiteral(".xls"));
    const QString xlsx = dir.filePath(name + QStringLiteral(".xlsx"));
    QString error;
    ASSERT_TRUE(makeDatesXls(xls, cases, base1904, &error)) << error.toStdString();
    ASSERT_TRUE(makeDatesXlsx(xlsx, cases, base1904));
    for (const auto& [path, kind] : {std::pair{xls, BookKind::Xls}, std::pair{xlsx, BookKind::Xlsx}}) {
        SheetStatus status;
        auto book = Workbook::open(path, kind, &status);
        ASSERT_TRUE(book) << path.toStdString() << ": " << status.detail.toStdString();
        SheetRows rows;
        ASSERT_TRUE(book->readSheet(0, &rows, &status)) << path.toStdString() << ": " << status.detail.toStdString();
        ASSERT_EQ(rows.rowCount(), static_cast<int>(cases.size())) << path.toStdString();
        for (std::size_t r = 0; r < cases.size(); ++r) {
            const QString text = QString::fromLatin1(cases[r].text);
            EXPECT_EQ(rows.row(static_cast<int>(r), kColumns).join(QLatin1Char('|')).toStdString(),
                      QStringList(kColumns, text).join(QLatin1Char('|')).toStdString())
                << path.toStdString() << ": serial " << cases[r].serial << " as " << cases[r].format;
        }
    }
}

}  // namespace

TEST(WorkbookDates, DatesReadByTheCalendarInBothSystemsFromXlsAndXlsx) {
    expectCasesRead(kDates1900, false, QStringLiteral("1900"));
    expectCasesRead(kDates1904, true, QStringLiteral("1904"));
}

// A format that shows only a time reads as that time whatever day the serial falls on, in
// both systems; an elapsed time ([h], [mm], [ss]) as the sheet shows it, counted past a day;
// dates and date-times as they always read. What a sheet shows, a time of day written out to
// the second.
TEST(WorkbookDates, TimesAndElapsedTimesReadAsTheSheetShowsThemInBothSystems) {
    const std::vector<DateCase> cases{
        {0.75, "hh:mm:ss", "18:00:00"},
        {0.75, "h:mm", "18:00:00"},
        {0.75, "h:mm:ss AM/PM", "18:00:00"},
        {0.5, "mm:ss", "12:00:00"},
        {1.75, "hh:mm:ss", "18:00:00"},
        {45000.25, "hh:mm", "06:00:00"},
        {0.999999, "hh:mm:ss", "00:00:00"},
        {0.0000116, "hh:mm:ss", "00:00:01"},
        {1.5, "[h]:mm:ss", "36:00:00"},
        {0.25, "[h]:mm:ss", "6:00:00"},
        {1.5, "[h]:mm", "36:00"},
        {1.5 + 59.0 / 86400, "[h]:mm", "36:00"},
        {1.75, "[h]", "42"},
        {1.5, "[mm]:ss", "2160:00"},
        {1.5 + 59.0 / 86400, "[mm]", "2160"},
        {1.5, "[ss]", "129600"},
        {1000.5, "[h]:mm:ss", "24012:00:00"},
        {-0.5, "hh:mm:ss", "-0.5"},
        {-1.5, "[h]:mm:ss", "-1.5"},
        {3000000.5, "hh:mm:ss", "3000000.5"},
        {3000000.5, "[h]:mm:ss", "3000000.5"},
        {0.75, "0.00", "0.75"},
    };
    expectCasesRead(cases, false, QStringLiteral("times1900"));
    expectCasesRead(cases, true, QStringLiteral("times1904"));
}

// Dates and date-times keep their readings beside the times: the day 0 of each system, a month
// written "m" beside a day, a date-time with minutes.
TEST(WorkbookDates, DatesBesideTimesReadAsBefore) {
    expectCasesRead({{45000.75, "yyyy-mm-dd hh:mm", "2023-03-15 18:00:00"},
                     {45000.75, "m/d/yy h:mm", "2023-03-15 18:00:00"},
                     {45000, "d-mmm", "2023-03-15"},
                     {0.75, "yyyy-mm-dd hh:mm", "18:00:00"}},
                    false, QStringLiteral("dates1900"));
    expectCasesRead({{0.75, "yyyy-mm-dd hh:mm", "1904-01-01 18:00:00"}, {45000, "mmm yy", "2027-03-16"}}, true,
                    QStringLiteral("dates1904"));
}
