// An allocation that fails while a workbook is read is reported as OutOfMemory by the layer,
// never thrown into the caller's event loop. This test binary's operator new can be told to
// fail every allocation above a size.
#include "platform/sheets/Workbook.h"
#include "tests/support/XlsFixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <minizip/zip.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::size_t> g_failAbove{0};
}

void* operator new(std::size_t n) {
    const std::size_t limit = g_failAbove.load(std::memory_order_relaxed);
    if (limit && n > limit) throw std::bad_alloc();
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// The nothrow forms are replaced too, so that every allocation and release of this binary meets
// the same pair (a sanitizer reports a mismatch otherwise).
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    const std::size_t limit = g_failAbove.load(std::memory_order_relaxed);
    if (limit && n > limit) return nullptr;
    return std::malloc(n ? n : 1);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

using namespace tavo::sheets;

namespace {

struct FailLargeAllocations {
    explicit FailLargeAllocations(std::size_t above) { g_failAbove = above; }
    ~FailLargeAllocations() { g_failAbove = 0; }
};

bool writeBook(const QString& path, const QByteArray& sheet, const QByteArray& shared) {
    const QByteArray rels = R"(<Relationships><Relationship Id="a" Type="x/worksheet" Target="s.xml"/>)"
                            R"(<Relationship Id="b" Type="x/sharedStrings" Target="t.xml"/></Relationships>)";
    const std::pair<const char*, QByteArray> parts[] = {
        {"xl/_rels/workbook.xml.rels", rels},
        {"xl/workbook.xml", R"(<workbook><sheets><sheet name="s" r:id="a"/></sheets></workbook>)"},
        {"xl/s.xml", "<worksheet><sheetData>" + sheet + "</sheetData></worksheet>"},
        {"xl/t.xml", "<sst>" + shared + "</sst>"}};
    zipFile zf = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zf) return false;
    for (const auto& [name, data] : parts) {
        zipOpenNewFileInZip64(zf, name, nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0);
        zipWriteInFileInZip(zf, data.constData(), static_cast<unsigned>(data.size()));
        zipCloseFileInZip(zf);
    }
    return zipClose(zf, nullptr) == ZIP_OK;
}

}  // namespace

TEST(SheetMemory, AFailedAllocationIsReportedAndTheBookStaysUsable) {
    QTemporaryDir dir;
    const QByteArray big(2 * 1024 * 1024, 'x');
    SheetLimits roomy;
    roomy.maxCellChars = 8 * 1024 * 1024;
    struct Case {
        const char* what;
        QByteArray sheet;
        QByteArray shared;
        bool failsAtOpen;
    } cases[] = {
        {"a huge inline cell", R"(<row><c t="inlineStr"><is><t>)" + big + "</t></is></c></row>", "<si><t>a</t></si>",
         false},
        {"a huge shared string", R"(<row><c t="s"><v>0</v></c></row>)", "<si><t>" + big + "</t></si>", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString path = dir.filePath(QStringLiteral("m%1.xlsx").arg(++n));
        ASSERT_TRUE(writeBook(path, c.sheet, c.shared)) << c.what;
        SheetStatus status;
        SheetRows rows;
        {
            FailLargeAllocations guard(512 * 1024);
            auto book = Workbook::open(path, BookKind::Xlsx, &status, roomy);
            if (c.failsAtOpen) {
                EXPECT_FALSE(book) << c.what;
                EXPECT_EQ(status.error, SheetError::OutOfMemory) << c.what;
                continue;
            }
            ASSERT_TRUE(book) << c.what;
            EXPECT_FALSE(book->readSheet(0, &rows, &status)) << c.what;
            EXPECT_EQ(status.error, SheetError::OutOfMemory) << c.what;
            EXPECT_EQ(rows.rowCount(), 0) << c.what;
        }
    }
    // With memory to spare the same files read.
    for (int i = 1; i <= n; ++i) {
        SheetStatus status;
        auto book = Workbook::open(dir.filePath(QStringLiteral("m%1.xlsx").arg(i)), BookKind::Xlsx, &status, roomy);
        ASSERT_TRUE(book) << i;
        SheetRows rows;
        ASSERT_TRUE(book->readSheet(0, &rows, &status)) << i;
        EXPECT_EQ(rows.cell(0, 0).size(), big.size()) << i;
    }
}

// An .xls sheet that fails to fit here while its reader child is still sending it: the child
// is stopped with the rest of that answer, and the next read (with memory to spare) reads the
// whole sheet from a new one rather than the leftovers of the old.
TEST(SheetMemory, AnXlsSheetThatFailsMidAnswerLeavesNoLeftoversForTheNextRead) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.xls"));
    const QJsonObject generate{{QStringLiteral("rows"), 30000}, {QStringLiteral("columns"), 4}};
    QString error;
    ASSERT_TRUE(tavo::test::makeXls(
        path,
        QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("s")}, {QStringLiteral("generate"), generate}}},
        &error))
        << error.toStdString();
    SheetStatus status;
    auto book = Workbook::open(path, BookKind::Xls, &status);
    ASSERT_TRUE(book) << status.detail.toStdString();
    SheetRows rows;
    {
        FailLargeAllocations guard(256 * 1024);
        EXPECT_FALSE(book->readSheet(0, &rows, &status));
        EXPECT_EQ(status.error, SheetError::OutOfMemory);
    }
    ASSERT_TRUE(book->readSheet(0, &rows, &status)) << status.detail.toStdString();
    ASSERT_EQ(rows.rowCount(), 30000);
    EXPECT_EQ(rows.cell(0, 0), QStringLiteral("13900000000"));
    EXPECT_EQ(rows.cell(29999, 3), QStringLiteral("r29999c3"));
}
