// What reading an .xls costs this process and what it gives: the program reads no more of the
// file than its first sector (a file that shrinks before the reader reads it is damaged, never
// a signal here); a grid too large is told as too large; a number in a date-formatted cell
// that is no date reads as its digits, as the .xlsx reader gives it.
#include "platform/sheets/FreeXlReader.h"
#include "platform/sheets/Workbook.h"
#include "platform/sheets/XlsBook.h"
#include "platform/sheets/XlsLongStrings.h"
#include "tests/support/XlsFixture.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

using namespace tavo::sheets;

namespace {

QJsonObject sheet(const QString& name, const QString& key, const QJsonArray& content) {
    return QJsonObject{{QStringLiteral("name"), name}, {key, content}};
}

QJsonObject formatted(double number, const char* format) {
    return QJsonObject{{QStringLiteral("number"), number}, {QStringLiteral("format"), QString::fromLatin1(format)}};
}

// A formula cell and its result as last computed.
struct Formula {
    const char* formula;
    QJsonValue result;  // a number, a text, true or false, {"error": ...} or null (an empty text)
};

QJsonObject formulaCell(const Formula& f) {
    return QJsonObject{{QStringLiteral("formula"), QString::fromUtf8(f.formula)}, {QStringLiteral("result"), f.result}};
}

// The same formulas written by an .xlsx writer, each with its result as last computed.
bool writeFormulasXlsx(const QString& path, const QStringList& header, const QList<QList<Formula>>& rows) {
    lxw_workbook* book = workbook_new(QFile::encodeName(path).constData());
    if (!book) return false;
    lxw_worksheet* sheet = workbook_add_worksheet(book, "s");
    for (int c = 0; c < header.size(); ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), header[c].toUtf8().constData(), nullptr);
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows[r].size(); ++c) {
            const Formula& f = rows[r][c];
            const std::string formula = std::string("=") + f.formula;
            const auto row = lxw_row_t(r + 1);
            const auto column = lxw_col_t(c);
            if (f.result.isDouble()) {
                worksheet_write_formula_num(sheet, row, column, formula.c_str(), nullptr, f.result.toDouble());
            } else {
                // A text, a truth value and an error are kept as their texts.
                const QString text =
                    f.result.isBool()     ? (f.result.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE"))
                    : f.result.isObject() ? f.result.toObject().value(QStringLiteral("error")).toString()
                                          : f.result.toString();
                worksheet_write_formula_str(sheet, row, column, formula.c_str(), nullptr, text.toUtf8().constData());
            }
        }
    }
    return workbook_close(book) == LXW_NO_ERROR;
}

// The reader child's opening of the workbook at `path`, in this process.
bool openChecked(const QString& path, const XlsReadLimits& limits, FreeXlReader* reader, XlsReadFailure* failure) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool opened = reader->openChecked(fd, limits, failure);
    ::close(fd);
    return opened;
}

struct HookReset {
    ~HookReset() { XlsBook::setBeforeReaderHook({}); }
};

void put16(QByteArray* b, qint64 at, quint32 v) {
    (*b)[at] = char(v & 0xFF);
    (*b)[at + 1] = char((v >> 8) & 0xFF);
}
void put32(QByteArray* b, qint64 at, quint32 v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

// A compound file (4096-byte sectors) whose workbook stream is `streamBytes` long: a BOF record,
// then zeros (which end its records). The file is sparse: only its header, directory and
// tables are written. A stream of this length needs more allocation-table sectors than the
// header names (109), so the table goes on in DIFAT sectors.
bool craftLongStreamXls(const QString& path, quint64 streamBytes) {
    constexpr quint64 kSector = 4096, kIds = kSector / 4;
    constexpr quint32 kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFatMark = 0xFFFFFFFD, kDifatMark = 0xFFFFFFFC;
    const quint64 streamSectors = (streamBytes + kSector - 1) / kSector;
    quint64 fat = 1, difat = 0;
    for (;;) {
        const quint64 total = streamSectors + 1 + fat + difat;
        const quint64 needFat = (total + kIds - 1) / kIds;
        const quint64 needDifat = needFat > 109 ? (needFat - 109 + kIds - 2) / (kIds - 1) : 0;
        if (needFat == fat && needDifat == difat) break;
        fat = needFat;
        difat = needDifat;
    }
    const quint64 dir = streamSectors, fatAt = dir + 1, difatAt = fatAt + fat, total = difatAt + difat;
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite | QIODevice::Truncate) || !f.resize(qint64((1 + total) * kSector))) return false;
    const auto writeSector = [&f](quint64 id, const QByteArray& bytes) {
        return f.seek(qint64((id + 1) * kSector)) && f.write(bytes) == bytes.size();
    };
    QByteArray head(kSector, '\0');
    const unsigned char signature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    for (int i = 0; i < 8; ++i) head[i] = char(signature[i]);
    put16(&head, 0x18, 0x3E);
    put16(&head, 0x1A, 4);
    put16(&head, 0x1C, 0xFFFE);
    put16(&head, 0x1E, 12);
    put16(&head, 0x20, 6);
    put32(&head, 0x2C, quint32(fat));
    put32(&head, 0x30, quint32(dir));
    put32(&head, 0x38, 4096);
    put32(&head, 0x3C, kEnd);
    put32(&head, 0x44, difat ? quint32(difatAt) : kEnd);
    put32(&head, 0x48, quint32(difat));
    for (quint64 i = 0; i < 109; ++i) put32(&head, qint64(0x4C + 4 * i), i < fat ? quint32(fatAt + i) : kFree);
    if (!f.seek(0) || f.write(head) != head.size()) return false;

    QByteArray directory(kSector, '\0');
    const auto entry = [&directory](int i, const char* name, int type, quint32 start, quint64 size, quint32 child) {
        const qint64 e = qint64(i) * 128;
        int n = 0;
        for (; name[n]; ++n) put16(&directory, e + 2 * n, uchar(name[n]));
        put16(&directory, e + 0x40, quint32(2 * (n + 1)));
        directory[e + 0x42] = char(type);
        put32(&directory, e + 0x44, kFree);
        put32(&directory, e + 0x48, kFree);
        put32(&directory, e + 0x4C, child);
        put32(&directory, e + 0x74, start);
        put32(&directory, e + 0x78, quint32(size & 0xFFFFFFFF));
        put32(&directory, e + 0x7C, quint32(size >> 32));
    };
    entry(0, "Root Entry", 5, kEnd, 0, 1);
    entry(1, "Workbook", 2, 0, streamBytes, kFree);
    for (int i = 2; i < int(kSector / 128); ++i) {
        for (const qint64 link : {0x44, 0x48, 0x4C}) put32(&directory, qint64(i) * 128 + link, kFree);
    }
    if (!writeSector(dir, directory)) return false;

    for (quint64 s = 0; s < fat; ++s) {
        QByteArray table(kSector, '\0');
        for (quint64 k = 0; k < kIds; ++k) {
            const quint64 id = s * kIds + k;
            quint32 v = kFree;
            if (id + 1 < streamSectors)
                v = quint32(id + 1);
            else if (id + 1 == streamSectors || id == dir)
                v = kEnd;
            else if (id >= fatAt && id < difatAt)
                v = kFatMark;
            else if (id >= difatAt && id < total)
                v = kDifatMark;
            put32(&table, qint64(4 * k), v);
        }
        if (!writeSector(fatAt + s, table)) return false;
    }
    for (quint64 d = 0; d < difat; ++d) {
        QByteArray ids(kSector, '\0');
        for (quint64 k = 0; k + 1 < kIds; ++k) {
            const quint64 n = 109 + d * (kIds - 1) + k;
            put32(&ids, qint64(4 * k), n < fat ? quint32(fatAt + n) : kFree);
        }
        put32(&ids, qint64(kSector - 4), d + 1 < difat ? quint32(difatAt + d + 1) : kEnd);
        if (!writeSector(difatAt + d, ids)) return false;
    }
    // The stream's first record: a BIFF8 workbook's BOF.
    return writeSector(0, QByteArray::fromHex("0908100000060500") + QByteArray(12, '\0'));
}

}  // namespace

// The file is cut once the program has looked at its first sector, before the reader reads
// the rest: the read is damaged, whatever the cut, and this process goes on.
TEST(XlsRead, AFileCutBeforeTheReaderReadsItIsDamaged) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cut.xls"));
    const QJsonObject generate{{QStringLiteral("rows"), 20000}, {QStringLiteral("columns"), 3}};
    QString error;
    ASSERT_TRUE(tavo::test::makeXls(path,
                                    QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("号码")},
                                                           {QStringLiteral("generate"), generate}}},
                                    &error))
        << error.toStdString();
    QFile original(path);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray whole = original.readAll();
    original.close();
    HookReset reset;
    // Into the header's sector, the tables, the directory, the stream's middle, its last byte.
    for (const qint64 keep : {qint64(600), qint64(4096), whole.size() / 3, whole.size() / 2, whole.size() - 1}) {
        QFile restore(path);
        ASSERT_TRUE(restore.open(QIODevice::WriteOnly | QIODevice::Truncate));
        restore.write(whole);
        restore.close();
        const QByteArray local = QFile::encodeName(path);
        XlsBook::setBeforeReaderHook([keep, local](int) { ASSERT_EQ(::truncate(local.constData(), keep), 0); });
        SheetStatus status;
        auto book = Workbook::open(path, BookKind::Xls, &status);
        bool read = false;
        if (book) {
            SheetRows rows;
            read = book->readSheet(0, &rows, &status);
        }
        EXPECT_FALSE(read) << "cut at " << keep;
        EXPECT_EQ(status.error, SheetError::NotAWorkbook) << "cut at " << keep << ": " << status.detail.toStdString();
    }
    XlsBook::setBeforeReaderHook({});
    SheetStatus status;
    QFile restore(path);
    ASSERT_TRUE(restore.open(QIODevice::WriteOnly | QIODevice::Truncate));
    restore.write(whole);
    restore.close();
    auto book = Workbook::open(path, BookKind::Xls, &status);
    ASSERT_TRUE(book) << status.detail.toStdString();
    SheetRows rows;
    ASSERT_TRUE(book->readSheet(0, &rows, &status)) << status.detail.toStdString();
    EXPECT_EQ(rows.rowCount(), 20000);
}

// A file with no compound-file signature is refused from its first bytes, however large: a
// sparse file of 64 MiB here (the benchmark times 2 GiB).
TEST(XlsRead, AFileWithoutTheSignatureIsRefusedAsNoWorkbook) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sparse.xls"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(qint64(64) << 20));
    }
    SheetStatus status;
    EXPECT_FALSE(Workbook::open(path, BookKind::Xls, &status));
    EXPECT_EQ(status.error, SheetError::NotAWorkbook);
    EXPECT_TRUE(status.detail.contains(QLatin1String("signature"))) << status.detail.toStdString();
}

// Two sheets that each declare the whole grid of the format pass what FreeXL may be made to
// hold: the workbook is too large, not damaged.
TEST(XlsRead, GridsPastTheBoundAreTooLarge) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("grids.xls"));
    const QJsonArray corner{QJsonArray{65535, 255, QStringLiteral("角")}};
    QString error;
    ASSERT_TRUE(tavo::test::makeXls(path,
                                    QJsonArray{sheet(QStringLiteral("一"), QStringLiteral("cells"), corner),
                                               sheet(QStringLiteral("二"), QStringLiteral("cells"), corner)},
                                    &error))
        << error.toStdString();
    SheetStatus status;
    EXPECT_FALSE(Workbook::open(path, BookKind::Xls, &status));
    EXPECT_EQ(status.error, SheetError::TooLarge) << status.detail.toStdString();

    // One of them is within the bound and reads.
    const QString one = dir.filePath(QStringLiteral("grid.xls"));
    ASSERT_TRUE(
        tavo::test::makeXls(one, QJsonArray{sheet(QStringLiteral("一"), QStringLiteral("cells"), corner)}, &error));
    auto book = Workbook::open(one, BookKind::Xls, &status);
    ASSERT_TRUE(book) << status.detail.toStdString();
    SheetRows rows;
    ASSERT_TRUE(book->readSheet(0, &rows, &status)) << status.detail.toStdString();
    EXPECT_EQ(rows.cell(65535, 255), QStringLiteral("角"));
}

// A number in a date- or time-formatted cell reads as a date while it is one, and as its
// digits past the range of dates (a phone number formatted as a date, a negative serial),
// whether the file holds it as a NUMBER or an RK value, alone or in a run of them.
TEST(XlsRead, ADateFormattedNumberPastTheDatesReadsAsItsDigits) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dates.xls"));
    const QJsonArray row{formatted(13800138000.0, "yyyy-mm-dd"),
                         formatted(3000000, "yyyy-mm-dd"),  // an RK integer
                         formatted(4000000, "yyyy-mm-dd"),
                         formatted(-5, "yyyy-mm-dd"),
                         formatted(13800138000.5, "yyyy-mm-dd hh:mm"),
                         formatted(-0.5, "hh:mm:ss"),
                         formatted(45356, "yyyy-mm-dd"),
                         formatted(13800138000.0, "0"),
                         QJsonObject{{QStringLiteral("date"), QStringLiteral("2024-03-05")}}};
    QString error;
    ASSERT_TRUE(tavo::test::makeXls(
        path,
        QJsonArray{sheet(QStringLiteral("空"), QStringLiteral("rows"), QJsonArray{}),
                   sheet(QStringLiteral("号码"), QStringLiteral("rows"), QJsonArray{QJsonArray{}, row})},
        &error))
        << error.toStdString();
    SheetStatus status;
    auto book = Workbook::open(path, BookKind::Xls, &status);
    ASSERT_TRUE(book) << status.detail.toStdString();
    SheetRows rows;
    ASSERT_TRUE(book->readSheet(1, &rows, &status)) << status.detail.toStdString();
    const QStringList expected{
        QStringLiteral("13800138000"), QStringLiteral("3000000"),       QStringLiteral("4000000"),
        QStringLiteral("-5"),          QStringLiteral("13800138000.5"), QStringLiteral("-0.5"),
        QStringLiteral("2024-03-05"),  QStringLiteral("13800138000"),   QStringLiteral("2024-03-05")};
    EXPECT_EQ(rows.row(1), expected);
}

// Strings the shared string table carries over several CONTINUE records, as Excel writes cells
// of up to 32,767 characters, read whole, with the strings around them in their places.
TEST(XlsRead, SharedStringsOverSeveralContinueRecordsReadWhole) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.xls"));
    QString ascii(32767, QChar());
    for (int i = 0; i < ascii.size(); ++i) ascii[i] = QChar(u'a' + i % 26);
    QString chinese(20000, QChar());
    for (int i = 0; i < chinese.size(); ++i) chinese[i] = QChar(char16_t(0x4E00 + i % 500));
    const QString mixed = QStringLiteral("号码") + QString(9000, QLatin1Char('7')) + QStringLiteral("尾");
    const QJsonArray rows{QJsonArray{QStringLiteral("前"), ascii, 13800138000.0},
                          QJsonArray{chinese, QStringLiteral("中间")}, QJsonArray{mixed, QStringLiteral("后")}};
    QString error;
    ASSERT_TRUE(tavo::test::makeXls(path,
                                    QJsonArray{sheet(QStringLiteral("一"), QStringLiteral("rows"), rows),
                                               sheet(QStringLiteral("二"), QStringLiteral("rows"),
                                                     QJsonArray{QJsonArray{QStringLiteral("中间"), chinese}})},
                                    &error))
        << error.toStdString();
    SheetStatus status;
    auto book = Workbook::open(path, BookKind::Xls, &status);
    ASSERT_TRUE(book) << status.detail.toStdString();
    SheetRows rows0, rows1;
    ASSERT_TRUE(book->readSheet(0, &rows0, &status)) << status.detail.toStdString();
    EXPECT_EQ(rows0.row(0), (QStringList{QStringLiteral("前"), ascii, QStringLiteral("13800138000")}));
    EXPECT_EQ(rows0.row(1, 2), (QStringList{chinese, QStringLiteral("中间")}));
    EXPECT_EQ(rows0.row(2, 2), (QStringList{mixed, QStringLiteral("后")}));
    ASSERT_TRUE(book->readSheet(1, &rows1, &status)) << status.detail.toStdString();
    EXPECT_EQ(rows1.row(0, 2), (QStringList{QStringLiteral("中间"), chinese}));
}

// A column of formulas (a phone number computed, joined, trimmed) reads as the results the
// file keeps for them, as the same workbook saved as .xlsx reads: numbers in the program's one
// form, texts (a long one over several records), truth values and errors as a sheet shows them.
TEST(XlsRead, FormulaCellsReadAsTheirResultsAsInTheXlsx) {
    QTemporaryDir dir;
    QString longText(12000, QChar());
    for (int i = 0; i < longText.size(); ++i) longText[i] = QChar(char16_t(0x4E00 + i % 700));
    const QStringList header{QStringLiteral("手机号码"), QStringLiteral("姓名"), QStringLiteral("备注")};
    const QList<QList<Formula>> formulas{
        {{"13800138000+1", 13800138001.0}, {"\"张\"&\"三\"", QStringLiteral("张三")}, {"1=1", true}},
        {{"\"1390013900\"&\"4\"", QStringLiteral("13900139004")},
         {"1=2", false},
         {"1/0", QJsonObject{{QStringLiteral("error"), QStringLiteral("#DIV/0!")}}}},
        {{"TRIM(\" 13700137000 \")", QStringLiteral("13700137000")},
         {"0.1+0.2", 0.1 + 0.2},
         {"TRIM(\"\")", QJsonValue()}},
        {{"\"138\"&\"00138002\"", QStringLiteral("13800138002")}, {"REPT(\"x\",1)", longText}, {"-1.5*2", -3.0}},
    };
    QJsonArray rows{QJsonArray{header[0], header[1], header[2]}};
    for (const QList<Formula>& row : formulas) {
        QJsonArray cells;
        for (const Formula& f : row) cells.append(formulaCell(f));
        rows.append(cells);
    }
    const QString xls = dir.filePath(QStringLiteral("formulas.xls"));
    const QString xlsx = dir.filePath(QStringLiteral("formulas.xlsx"));
    QString error;
    ASSERT_TRUE(tavo::test::makeXls(xls, QJsonArray{sheet(QStringLiteral("s"), QStringLiteral("rows"), rows)}, &error))
        << error.toStdString();
    ASSERT_TRUE(writeFormulasXlsx(xlsx, header, formulas));

    const QList<QStringList> expected{
        header,
        {QStringLiteral("13800138001"), QStringLiteral("张三"), QStringLiteral("TRUE")},
        {QStringLiteral("13900139004"), QStringLiteral("FALSE"), QStringLiteral("#DIV/0!")},
        {QStringLiteral("13700137000"), QStringLiteral("0.3"), QString()},
        {QStringLiteral("13800138002"), longText, QStringLiteral("-3")},
    };
    for (const QString& path : {xls, xlsx}) {
        SheetStatus status;
        auto book =
            Workbook::open(path, path.endsWith(QLatin1String(".xls")) ? BookKind::Xls : BookKind::Xlsx, &status);
        ASSERT_TRUE(book) << path.toStdString() << ": " << status.detail.toStdString();
        SheetRows read;
        ASSERT_TRUE(book->readSheet(0, &read, &status)) << path.toStdString() << ": " << status.detail.toStdString();
        ASSERT_EQ(read.rowCount(), expected.size()) << path.toStdString();
        for (int r = 0; r < expected.size(); ++r)
            EXPECT_EQ(read.row(r, 3), expected[r]) << path.toStdString() << " row " << r;
    }
}

// A shared string table that counts more strings than one workbook may hold is too large, not
// damaged: the count is all that is wrong with it.
TEST(XlsRead, MoreSharedStringsThanAreReadIsTooLarge) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("strings.xls"));
    const QJsonArray rows{QJsonArray{QStringLiteral("手机号码")}, QJsonArray{QStringLiteral("13900000001")}};
    QString error;
    ASSERT_TRUE(tavo::test::makeXls(path, QJsonArray{sheet(QStringLiteral("s"), QStringLiteral("rows"), rows)}, &error))
        << error.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray b = f.readAll();
    const auto u16 = [&b](qsizetype at) { return int(uchar(b[at])) | int(uchar(b[at + 1])) << 8; };
    // The globals' records up to the shared string table (SST): its total, then its count.
    qsizetype at = b.indexOf(QByteArray::fromHex("0908100000060500"));
    while (at >= 0 && at + 4 <= b.size() && u16(at) != 0x00FC && u16(at) != 0x000A) at += 4 + u16(at + 2);
    ASSERT_TRUE(at >= 0 && u16(at) == 0x00FC);
    for (const quint32 count : {quint32(1024 * 1024 + 1), quint32(0xFFFFFFFF)}) {
        for (int i = 0; i < 4; ++i) b[at + 8 + i] = static_cast<char>((count >> (8 * i)) & 0xFF);
        ASSERT_TRUE(f.seek(0));
        ASSERT_EQ(f.write(b), b.size());
        ASSERT_TRUE(f.flush());
        SheetStatus status;
        EXPECT_FALSE(Workbook::open(path, BookKind::Xls, &status)) << count;
        EXPECT_EQ(status.error, SheetError::TooLarge) << count << ": " << status.detail.toStdString();
    }
}

// A file rewritten in place once its check has read it: FreeXL reads what was checked, never
// the file again, so its sheets and cells are the checked ones.
TEST(XlsRead, AFileRewrittenAfterItsCheckIsReadAsChecked) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.xls"));
    const QString other = dir.filePath(QStringLiteral("other.xls"));
    QString error;
    ASSERT_TRUE(tavo::test::makeXls(
        path,
        QJsonArray{sheet(QStringLiteral("甲"), QStringLiteral("rows"),
                         QJsonArray{QJsonArray{QStringLiteral("手机号码")}, QJsonArray{13900000001.0}})},
        &error))
        << error.toStdString();
    ASSERT_TRUE(tavo::test::makeXls(
        other,
        QJsonArray{sheet(QStringLiteral("乙"), QStringLiteral("cells"),
                         QJsonArray{QJsonArray{300, 200, QStringLiteral("远")}}),
                   sheet(QStringLiteral("丙"), QStringLiteral("rows"), QJsonArray{QJsonArray{QStringLiteral("x")}})},
        &error))
        << error.toStdString();
    QFile replacement(other);
    ASSERT_TRUE(replacement.open(QIODevice::ReadOnly));
    const QByteArray otherBytes = replacement.readAll();
    FreeXlReader::setAfterCheckHook([&] {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite | QIODevice::Truncate));
        ASSERT_EQ(f.write(otherBytes), otherBytes.size());
    });
    struct Reset {
        ~Reset() { FreeXlReader::setAfterCheckHook({}); }
    } reset;
    FreeXlReader reader;
    XlsReadFailure failure;
    ASSERT_TRUE(openChecked(path, XlsReadLimits{1000, 100, 100, 1000}, &reader, &failure)) << failure.detail;
    EXPECT_EQ(reader.sheetNames(), std::vector<std::string>{"甲"});
    std::vector<std::string> cells;
    ASSERT_TRUE(reader.readSheet(
        0,
        [&](int row, int column, std::string_view text) {
            cells.push_back(std::to_string(row) + "," + std::to_string(column) + "=" + std::string(text));
        },
        &failure))
        << failure.detail;
    EXPECT_EQ(cells, (std::vector<std::string>{"0,0=手机号码", "1,0=13900000001"}));
}

// A sheet's size, told before its cells, is counted by the structure check's walk over the
// records: its rows and cells are those the read gives, and its texts' UTF-16 units lie
// between its least and its most, for every kind of cell a sheet holds.
TEST(XlsRead, TheCheckMeasuresASheetAsItsReadGivesIt) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kinds.xls"));
    QString longText(9000, QChar());
    for (int i = 0; i < longText.size(); ++i) longText[i] = QChar(char16_t(0x4E00 + i % 300));
    const QJsonArray rows{
        QJsonArray{QStringLiteral("手机号码"), QStringLiteral("ascii"), 13800138000.0, 0.25, true, false},
        QJsonArray{},
        QJsonArray{formatted(45356, "yyyy-mm-dd"), formatted(13800138000.0, "yyyy-mm-dd"), longText,
                   QStringLiteral("😀x")},
        QJsonArray{formulaCell({"1+1", 2.0}), formulaCell({"\"a\"&\"b\"", QStringLiteral("文本")}),
                   formulaCell({"1=1", true}),
                   formulaCell({"1/0", QJsonObject{{QStringLiteral("error"), QStringLiteral("#N/A")}}}),
                   formulaCell({"TRIM(\"\")", QJsonValue()})},
    };
    QString error;
    ASSERT_TRUE(tavo::test::makeXls(path,
                                    QJsonArray{sheet(QStringLiteral("一"), QStringLiteral("rows"), rows),
                                               sheet(QStringLiteral("二"), QStringLiteral("cells"),
                                                     QJsonArray{QJsonArray{70, 3, QStringLiteral("远")}})},
                                    &error))
        << error.toStdString();
    FreeXlReader checked;
    XlsReadFailure failure;
    ASSERT_TRUE(openChecked(path, XlsReadLimits{1000, 100, 32767, 100000}, &checked, &failure)) << failure.detail;
    ASSERT_EQ(checked.sheetNames().size(), 2u);
    for (int index = 0; index < 2; ++index) {
        FreeXlReader::SheetSize size;
        ASSERT_TRUE(checked.measureSheet(index, &size, &failure)) << failure.detail;
        std::size_t rowsGiven = 0, cells = 0, units = 0;
        ASSERT_TRUE(checked.readSheet(
            index,
            [&](int row, int, std::string_view text) {
                rowsGiven = std::size_t(row) + 1;
                ++cells;
                units += QString::fromUtf8(text.data(), qsizetype(text.size())).size();
            },
            &failure))
            << failure.detail;
        EXPECT_EQ(size.rows, rowsGiven) << index;
        EXPECT_EQ(size.cells, cells) << index;
        EXPECT_LE(size.least, units) << index;
        EXPECT_GE(size.chars, units) << index;
        EXPECT_GE(size.least + 8 * kLongestNumberText, units) << index;  // only the numbers are rough
    }
}

// A formula whose result lies in a date, date-time or time cell reads as a plain cell of that
// format does, as the same workbook saved as .xlsx reads; a result past the dates as its digits.
TEST(XlsRead, DateFormulaResultsReadAsDatesAsInTheXlsx) {
    struct Cell {
        const char* formula;  // none: a plain number cell
        double value;
        const char* format;
        const char* text;
    };
    const QList<QList<Cell>> rows{
        {{"DATE(1990,5,6)", 32999, "yyyy-mm-dd", "1990-05-06"},
         {"DATE(2023,3,14)+1.5", 45000.5, "yyyy-mm-dd hh:mm:ss", "2023-03-15 12:00:00"},
         {"TIME(18,0,0)", 0.75, "hh:mm:ss", "18:00:00"}},
        {{"DATE(2024,1,1)", 45292, "yyyy-mm-dd hh:mm:ss", "2024-01-01"},
         {"-1", -1, "yyyy-mm-dd", "-1"},
         {"3000000", 3000000, "yyyy-mm-dd", "3000000"}},
        {{nullptr, 32999, "yyyy-mm-dd", "1990-05-06"},
         {nullptr, 45000.5, "yyyy-mm-dd hh:mm:ss", "2023-03-15 12:00:00"},
         {nullptr, 0.75, "hh:mm:ss", "18:00:00"}},
    };
    QTemporaryDir dir;
    const QString xls = dir.filePath(QStringLiteral("dates.xls"));
    const QString xlsx = dir.filePath(QStringLiteral("dates.xlsx"));
    QJsonArray sheetRows;
    for (const QList<Cell>& row : rows) {
        QJsonArray cells;
        for (const Cell& c : row) {
            if (!c.formula) {
                cells.append(formatted(c.value, c.format));
                continue;
            }
            cells.append(QJsonObject{{QStringLiteral("formula"), QString::fromLatin1(c.formula)},
                                     {QStringLiteral("result"), c.value},
                                     {QStringLiteral("format"), QString::fromLatin1(c.format)}});
        }
        sheetRows.append(cells);
    }
    QString error;
    ASSERT_TRUE(
        tavo::test::makeXls(xls, QJsonArray{sheet(QStringLiteral("s"), QStringLiteral("rows"), sheetRows)}, &error))
        << error.toStdString();
    {
        lxw_workbook* book = workbook_new(QFile::encodeName(xlsx).constData());
        ASSERT_TRUE(book);
        lxw_worksheet* s = workbook_add_worksheet(book, "s");
        for (int r = 0; r < rows.size(); ++r) {
            for (int c = 0; c < rows[r].size(); ++c) {
                const Cell& cell = rows[r][c];
                lxw_format* format = workbook_add_format(book);
                format_set_num_format(format, cell.format);
                if (cell.formula)
                    worksheet_write_formula_num(s, lxw_row_t(r), lxw_col_t(c),
                                                (std::string("=") + cell.formula).c_str(), format, cell.value);
                else
                    worksheet_write_number(s, lxw_row_t(r), lxw_col_t(c), cell.value, format);
            }
        }
        ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
    }
    for (const QString& path : {xls, xlsx}) {
        SheetStatus status;
        auto book =
            Workbook::open(path, path.endsWith(QLatin1String(".xls")) ? BookKind::Xls : BookKind::Xlsx, &status);
        ASSERT_TRUE(book) << path.toStdString() << ": " << status.detail.toStdString();
        SheetRows read;
        ASSERT_TRUE(book->readSheet(0, &read, &status)) << path.toStdString() << ": " << status.detail.toStdString();
        ASSERT_EQ(read.rowCount(), rows.size()) << path.toStdString();
        for (int r = 0; r < rows.size(); ++r) {
            QStringList expected;
            for (const Cell& c : rows[r]) expected.append(QString::fromLatin1(c.text));
            EXPECT_EQ(read.row(r, 3).join(QLatin1Char('|')).toStdString(),
                      expected.join(QLatin1Char('|')).toStdString())
                << path.toStdString() << " row " << r;
        }
    }
}

// A workbook stream longer than the reader's copy of it can hold (its allocation table named in
// the header alone) is too large, told from its size before the stream is read.
TEST(XlsRead, AStreamLongerThanTheReadersCopyHoldsIsTooLargeAtOnce) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.xls"));
    ASSERT_TRUE(craftLongStreamXls(path, kMaxWorkbookStream + 1));
    SheetStatus status;
    EXPECT_FALSE(Workbook::open(path, BookKind::Xls, &status));
    EXPECT_EQ(status.error, SheetError::TooLarge) << status.detail.toStdString();

    // The copy holds the longest stream it is allowed, and no more.
    for (const std::size_t size : {kMaxWorkbookStream, kMaxWorkbookStream + 1}) {
        const int fd = memfd_create("frame", MFD_CLOEXEC);
        ASSERT_GE(fd, 0);
        std::string why;
        EXPECT_EQ(writeWorkbookFrame(fd, size, &why), size == kMaxWorkbookStream) << size << ": " << why;
        ::close(fd);
    }
}

// A sheet whose formula texts cannot fit what a workbook may hold is too large from the lengths
// their records give, before any of them is decoded: the reader child never holds them, so it
// opens the workbook within memory that holds the stream but not the stream and its texts.
TEST(XlsRead, FormulaTextsPastTheBudgetAreTooLargeBeforeTheyAreDecoded) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("texts.xls"));
    QString text(32767, QChar());
    for (int i = 0; i < text.size(); ++i) text[i] = QChar(char16_t(0x4E00 + i % 500));
    QJsonArray rows{QJsonArray{QStringLiteral("备注")}};
    for (int r = 0; r < 400; ++r) rows.append(QJsonArray{formulaCell({"REPT(\"x\",1)", text})});
    QString error;
    ASSERT_TRUE(tavo::test::makeXls(path, QJsonArray{sheet(QStringLiteral("s"), QStringLiteral("rows"), rows)}, &error))
        << error.toStdString();
    ASSERT_GT(QFileInfo(path).size(), 26 * 1000 * 1000);
    SheetLimits limits;
    limits.maxBookChars = 1024 * 1024;
    limits.xlsReaderMemoryBytes = 48 * 1024 * 1024;
    SheetStatus status;
    auto book = Workbook::open(path, BookKind::Xls, &status, limits);
    ASSERT_TRUE(book) << status.detail.toStdString();
    SheetRows read;
    EXPECT_FALSE(book->readSheet(0, &read, &status));
    EXPECT_EQ(status.error, SheetError::TooLarge) << status.detail.toStdString();
    EXPECT_EQ(read.rowCount(), 0);
}
