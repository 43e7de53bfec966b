// What reading an .xls costs this process and what it gives: the program reads no more of the
// file than its first sector (a file that shrinks before the reader reads it is damaged, never
// a signal here); a grid too large is told as too large; a number in a date-formatted cell
// that is no date reads as its digits, as the .xlsx reader gives it.
#include "platform/sheets/Workbook.h"
#include "platform/sheets/XlsBook.h"
#include "tests/support/XlsFixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace tavo::sheets;

namespace {

QJsonObject sheet(const QString& name, const QString& key, const QJsonArray& content) {
    return QJsonObject{{QStringLiteral("name"), name}, {key, content}};
}

QJsonObject formatted(double number, const char* format) {
    return QJsonObject{{QStringLiteral("number"), number}, {QStringLiteral("format"), QString::fromLatin1(format)}};
}

struct HookReset {
    ~HookReset() { XlsBook::setBeforeReaderHook({}); }
};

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
