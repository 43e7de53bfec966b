// Workbook reading and writing: the .xlsx writer read back by the reader, an .xls made by
// xlwt, and the fixed text forms of numbers and dates.
#include "platform/sheets/CellText.h"
#include "platform/sheets/TextLineReader.h"
#include "platform/sheets/Workbook.h"
#include "platform/sheets/XlsxWriter.h"
#include "tests/support/NonRegularFiles.h"
#include "tests/support/XlsFixture.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tavo::sheets;

namespace {

// Opens the workbook and reads one sheet, recording failures as non-fatal expectations so the
// calling test goes on. If opening fails, it returns empty rows and leaves names untouched.
// Otherwise names are filled before the sheet is read.
SheetRows readSheet(const QString& path, BookKind kind, int index, QStringList* names = nullptr) {
    QString error;
    auto book = Workbook::open(path, kind, &error);
    EXPECT_TRUE(book) << error.toStdString();
    SheetRows rows;
    if (!book) return rows;
    if (names) *names = book->sheetNames();
    EXPECT_TRUE(book->readSheet(index, &rows, &error)) << error.toStdString();
    return rows;
}

QStringList filesIn(const QString& dir) {
    // Hidden entries are listed too, so a leftover dot-named temporary file beside the output
    // would make the comparison fail.
    return QDir(dir).entryList(QDir::Files | QDir::Hidden);
}

}  // namespace

TEST(CellText, NumbersAndDatesHaveFixedForms) {
    struct Case {
        double value;
        const char* text;
    } numbers[] = {
        {13912345678.0, "13912345678"}, {0, "0"}, {-3, "-3"}, {128.5, "128.5"}, {0.1, "0.1"}, {1e20, "1e+20"}};
    // Whole values print with no decimal point or exponent, even 13912345678, which is past 32-bit
    // range. A fraction keeps only its needed digits (0.1, 128.5). A value as large as 1e20
    // switches to exponent form "1e+20".
    for (const Case& c : numbers) EXPECT_EQ(numberText(c.value), QLatin1String(c.text)) << c.value;

    struct DateCase {
        double serial;
        bool base1904;
        const char* text;
    } dates[] = {{45413, false, "2024-05-01"}, {45413.5, false, "2024-05-01 12:00:00"},
                 {1, false, "1900-01-01"},     {59, false, "1900-02-28"},
                 {61, false, "1900-03-01"},    {0.25, false, "06:00:00"},
                 {0, true, "1904-01-01"},      {-1, false, "-1"}};
    // The integer part picks the day and the fraction the time: 45413.5 is noon on 2024-05-01, and
    // 0.25 alone gives "06:00:00" with no date. Serials 59 and 61 are two apart yet land one day
    // apart, on Feb 28 and Mar 1 of 1900. In the 1904 system, 0 is 1904-01-01. A negative serial
    // falls back to plain number text.
    for (const DateCase& c : dates) EXPECT_EQ(serialDateText(c.serial, c.base1904), QLatin1String(c.text)) << c.serial;

    EXPECT_TRUE(isDateFormatCode(QStringLiteral("yyyy-mm-dd")));
    // A bracketed locale prefix and quoted literal text do not stop a code from counting as a
    // date.
    EXPECT_TRUE(isDateFormatCode(QStringLiteral("[$-804]yyyy\"年\"m\"月\"d\"日\"")));
    EXPECT_TRUE(isDateFormatCode(QStringLiteral("[h]:mm")));
    EXPECT_FALSE(isDateFormatCode(QStringLiteral("General")));
    // A bracketed colour with digit placeholders is a number format, not a date.
    EXPECT_FALSE(isDateFormatCode(QStringLiteral("[Red]#,##0.00")));
    // The letters inside the quoted "days" (d, a, y, s) are literal text, so they are not taken as
    // date parts.
    EXPECT_FALSE(isDateFormatCode(QStringLiteral("0.00\"days\"")));
}

TEST(Workbook, KindComesFromTheExactExtension) {
    EXPECT_EQ(bookKindOf(QStringLiteral("/a/b.xls")), BookKind::Xls);
    EXPECT_EQ(bookKindOf(QStringLiteral("b.xlsx")), BookKind::Xlsx);
    // Only the exact lowercase extensions count. Upper or mixed case, a further suffix such as
    // ".bak", and a bare "xls" with no dot all give no kind.
    for (const char* other : {"b.XLS", "b.Xlsx", "b.txt", "b", "b.xls.bak", "xls"}) {
        EXPECT_FALSE(bookKindOf(QString::fromLatin1(other))) << other;
    }
}

TEST(XlsxWriter, RoundTripThroughTheReader) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.xlsx"));
    // A long text in one cell, checked to come back whole.
    const QString longText = QString(300, QChar(0x4E2D));  // 300 Chinese characters
    {
        // The writer lives in its own scope so the file is finished and the writer destroyed
        // before anything is read.
        XlsxWriter w(path);
        ASSERT_TRUE(w.addSheet(QStringLiteral("号码"), {QStringLiteral("手机号码"), QStringLiteral("姓名"),
                                                        QStringLiteral("金额"), QStringLiteral("日期")}));
        // A leading-zero number given as a string keeps its zero. The QDate comes back as date
        // text, not as a serial number.
        ASSERT_TRUE(w.writeRow({QStringLiteral("07551234567"), QStringLiteral("张三"), 128.5, QDate(2024, 5, 6)}));
        // Null QVariants leave empty cells, and a qint64 reads back like a double.
        ASSERT_TRUE(w.writeRow({13912345678.0, QVariant(), qint64(-3), QVariant()}));
        ASSERT_TRUE(w.writeRow({}));  // an empty row inside the sheet
        ASSERT_TRUE(w.writeRow({QString(), longText, 0, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5))}));
        ASSERT_TRUE(w.addSheet(QStringLiteral("第二页")));
        ASSERT_TRUE(w.writeRow({QStringLiteral("x")}));
        ASSERT_TRUE(w.commit()) << w.errorString().toStdString();
    }
    // After commit, only the final file remains in the folder.
    EXPECT_EQ(filesIn(dir.path()), QStringList{QStringLiteral("out.xlsx")});  // no temporary file left

    QStringList names;
    const SheetRows rows = readSheet(path, BookKind::Xlsx, 0, &names);
    EXPECT_EQ(names, (QStringList{QStringLiteral("号码"), QStringLiteral("第二页")}));
    // Five rows are the header plus the four written, the empty one included.
    ASSERT_EQ(rows.rowCount(), 5);
    EXPECT_EQ(rows.columnCount(), 4);
    EXPECT_EQ(rows.row(1), (QStringList{QStringLiteral("07551234567"), QStringLiteral("张三"), QStringLiteral("128.5"),
                                        QStringLiteral("2024-05-06")}));
    EXPECT_EQ(rows.row(2), (QStringList{QStringLiteral("13912345678"), QString(), QStringLiteral("-3"), QString()}));
    // The empty row reads as four empty strings, because every row is widened to the sheet's
    // column count.
    EXPECT_EQ(rows.row(3), QStringList(4));
    EXPECT_EQ(rows.row(4),
              (QStringList{QString(), longText, QStringLiteral("0"), QStringLiteral("2024-01-02 03:04:05")}));

    // NamesColumns takes row 0 as column names and leaves four data rows. IsData keeps all five
    // rows and makes up names starting at "F1".
    const SheetTable named = toTable(rows, HeaderRow::NamesColumns);
    EXPECT_EQ(named.columns, (QStringList{QStringLiteral("手机号码"), QStringLiteral("姓名"), QStringLiteral("金额"),
                                          QStringLiteral("日期")}));
    EXPECT_EQ(named.rows.size(), 4);
    const SheetTable plain = toTable(rows, HeaderRow::IsData);
    EXPECT_EQ(plain.columns.first(), QStringLiteral("F1"));
    EXPECT_EQ(plain.rows.size(), 5);

    const SheetRows second = readSheet(path, BookKind::Xlsx, 1);
    EXPECT_EQ(second.row(0), QStringList{QStringLiteral("x")});
}

TEST(XlsxWriter, ContinuesOnANewSheetWhenOneIsFull) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.xlsx"));
    // The option caps data rows per sheet at 3. Seven rows give sheets holding rows 0–2, 3–5 and
    // 6, and each sheet repeats the header.
    XlsxWriter w(path, XlsxWriter::Options{3});
    ASSERT_TRUE(w.addSheet(QStringLiteral("记录"), {QStringLiteral("号码")}));
    for (int i = 0; i < 7; ++i) ASSERT_TRUE(w.writeRow({QString::number(i)}));
    ASSERT_TRUE(w.commit());
    EXPECT_EQ(w.sheetCount(), 3);

    QStringList names;
    const SheetRows third = readSheet(path, BookKind::Xlsx, 2, &names);
    // Each further sheet takes the first one's name with "(2)", "(3)" appended.
    EXPECT_EQ(names, (QStringList{QStringLiteral("记录"), QStringLiteral("记录(2)"), QStringLiteral("记录(3)")}));
    ASSERT_EQ(third.rowCount(), 2);
    EXPECT_EQ(third.cell(0, 0), QStringLiteral("号码"));
    EXPECT_EQ(third.cell(1, 0), QStringLiteral("6"));
    // The second sheet holds the header plus three data rows, so four rows in all.
    EXPECT_EQ(readSheet(path, BookKind::Xlsx, 1).rowCount(), 4);
}

TEST(XlsxWriter, AFailedOrAbandonedWriteLeavesTheOldFileWhole) {
    QTemporaryDir dir;
    // A file where the folder should be: nothing can be written there.
    QFile blocker(dir.filePath(QStringLiteral("notadir")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    {
        // The target folder is a regular file, so the failure shows at addSheet. Commit then fails
        // as well, and an error text is kept.
        XlsxWriter w(dir.filePath(QStringLiteral("notadir/out.xlsx")));
        EXPECT_FALSE(w.addSheet(QStringLiteral("a")));
        EXPECT_FALSE(w.commit());
        EXPECT_FALSE(w.errorString().isEmpty());
    }
    const QString path = dir.filePath(QStringLiteral("keep.xlsx"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old contents");
    }
    {
        // This writer is dropped without commit. The old file must keep its bytes, and no
        // temporary file may remain.
        XlsxWriter w(path);
        ASSERT_TRUE(w.addSheet(QStringLiteral("a")));
        ASSERT_TRUE(w.writeRow({QStringLiteral("new")}));
        // destroyed without commit
    }
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old contents"));
    // Only the pre-existing entries are left: the kept file and the blocking file.
    EXPECT_EQ(filesIn(dir.path()), (QStringList{QStringLiteral("keep.xlsx"), QStringLiteral("notadir")}));
}

TEST(XlsReader, ReadsAWorkbookMadeByXlwt) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("nums.xls"));
    // The fixture covers a number, a leading-zero string, a null cell, an empty row and a date
    // object, across two sheets.
    const QJsonArray sheets{
        QJsonObject{
            {QStringLiteral("name"), QStringLiteral("号码表")},
            {QStringLiteral("rows"),
             QJsonArray{QJsonArray{QStringLiteral("手机号码"), QStringLiteral("姓名")},
                        QJsonArray{13912345678.0, QStringLiteral("李四")},
                        QJsonArray{QStringLiteral("05512345678"), QJsonValue()}, QJsonArray{},
                        QJsonArray{12.5, QJsonObject{{QStringLiteral("date"), QStringLiteral("2024-05-06")}}}}}},
        QJsonObject{{QStringLiteral("name"), QStringLiteral("Other")},
                    {QStringLiteral("rows"), QJsonArray{QJsonArray{QStringLiteral("x")}}}}};
    QString error;
    ASSERT_TRUE(tavo::test::makeXls(path, sheets, &error)) << error.toStdString();

    QStringList names;
    const SheetRows rows = readSheet(path, BookKind::Xls, 0, &names);
    EXPECT_EQ(names, (QStringList{QStringLiteral("号码表"), QStringLiteral("Other")}));
    ASSERT_EQ(rows.rowCount(), 5);
    EXPECT_EQ(rows.columnCount(), 2);
    // The xlwt number 13912345678.0 reads as integer text, the same as the .xlsx path gives.
    EXPECT_EQ(rows.row(1), (QStringList{QStringLiteral("13912345678"), QStringLiteral("李四")}));
    EXPECT_EQ(rows.row(2), (QStringList{QStringLiteral("05512345678"), QString()}));
    EXPECT_EQ(rows.row(3), QStringList(2));
    // The date object comes back as date text, not as a serial.
    EXPECT_EQ(rows.row(4), (QStringList{QStringLiteral("12.5"), QStringLiteral("2024-05-06")}));
}

TEST(Workbook, RefusesMissingAndDamagedFiles) {
    QTemporaryDir dir;
    QString error;
    EXPECT_FALSE(Workbook::open(dir.filePath(QStringLiteral("none.xls")), BookKind::Xls, &error));
    // A missing file is reported with a message that says the file does not exist.
    EXPECT_TRUE(error.contains(QStringLiteral("不存在")));

    const QString junk = dir.filePath(QStringLiteral("junk"));
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    // 4096 bytes of 'x' are refused by both readers, and each gives some error text.
    for (BookKind kind : {BookKind::Xls, BookKind::Xlsx}) {
        error.clear();
        EXPECT_FALSE(Workbook::open(junk, kind, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    // A folder is no workbook either.
    EXPECT_FALSE(Workbook::open(dir.path(), BookKind::Xlsx, &error));
}

TEST(XlsReader, WhatASheetHoldsIsBounded) {
    // Six cells of 40 characters and the sheet's name "S": 6 * (40 + kHeldPlaceChars) and
    // 1 + kHeldPlaceChars held.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wide.xls"));
    const QString text(40, QLatin1Char('w'));
    QJsonArray rows;
    for (int r = 0; r < 3; ++r) rows.append(QJsonArray{text, text});
    ASSERT_TRUE(tavo::test::makeXls(
        path, QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("S")}, {QStringLiteral("rows"), rows}}}));
    // Worked bound: 6 × (40 + kHeldPlaceChars) for the cells plus 1 + kHeldPlaceChars for the name
    // "S". At exactly this value the sheet reads.
    const qint64 held = 6 * (40 + kHeldPlaceChars) + 1 + kHeldPlaceChars;
    // One character under the bound, the read fails as TooLarge and leaves no rows, while opening
    // the workbook still succeeds.
    for (const qint64 bound : {held, held - 1}) {
        SheetLimits limits;
        limits.maxBookChars = bound;
        SheetStatus status;
        auto book = Workbook::open(path, BookKind::Xls, &status, limits);
        ASSERT_TRUE(book) << status.detail.toStdString();
        SheetRows read;
        const bool ok = book->readSheet(0, &read, &status);
        EXPECT_EQ(ok, bound == held) << bound;
        EXPECT_EQ(status.error, bound == held ? SheetError::None : SheetError::TooLarge) << bound;
        EXPECT_EQ(read.rowCount(), bound == held ? 3 : 0) << bound;
    }
}

TEST(UserFiles, WhatIsNoRegularFileIsRefusedWithoutWaiting) {
    QTemporaryDir dir;
    const auto in = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    // Each FIFO has no writer, so a blocking open for reading would hang. The test relies on none
    // being opened that way.
    tavo::test::FifoWithoutWriter fifos[] = {tavo::test::FifoWithoutWriter(in("fifo.xls")),
                                             tavo::test::FifoWithoutWriter(in("fifo.xlsx")),
                                             tavo::test::FifoWithoutWriter(in("fifo.txt"))};
    for (const auto& fifo : fifos) ASSERT_TRUE(fifo.made());
    // Links to /dev/zero give endless input under every extension.
    for (const char* name : {"zero.xls", "zero.xlsx", "zero.txt"}) ASSERT_TRUE(tavo::test::linkToDevZero(in(name)));

    const struct {
        const char* name;
        BookKind kind;
    } books[] = {{"fifo.xls", BookKind::Xls},
                 {"fifo.xlsx", BookKind::Xlsx},
                 {"zero.xls", BookKind::Xls},
                 {"zero.xlsx", BookKind::Xlsx},
                 // The kind asked for, not the name, picks the reader.
                 {"fifo.xls", BookKind::Xlsx},
                 {"zero.txt", BookKind::Xlsx}};
    // Each case must fail as Unreadable, with a detail text, whichever reader the kind picks.
    for (const auto& b : books) {
        SheetStatus status;
        EXPECT_FALSE(Workbook::open(in(b.name), b.kind, &status)) << b.name;
        EXPECT_EQ(status.error, SheetError::Unreadable) << b.name;
        EXPECT_FALSE(status.detail.isEmpty()) << b.name;
    }
    for (const char* name : {"fifo.txt", "zero.txt"}) {
        TextLineReader reader;
        // Not read on should it open: /dev/zero never ends.
        ASSERT_FALSE(reader.open(in(name))) << name;
        EXPECT_FALSE(reader.errorString().isEmpty()) << name;
        QString line;
        EXPECT_FALSE(reader.next(&line)) << name;
    }
    // No FIFO saw a reader wait on it, so no open blocked.
    for (const auto& fifo : fifos) EXPECT_FALSE(fifo.readerWaited());
}
