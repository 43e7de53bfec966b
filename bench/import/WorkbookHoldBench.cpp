// What a workbook that holds a great deal of text makes the import windows hold, as peak
// resident memory above the level before the step (the goal: under 512 MB whatever the file):
// - the crafted file: 8,100 shared strings and 8,100 cells of 32,000 characters each, every
//   part just under the per-part bound, under a megabyte on disk (refused as too large);
// - the largest sheet that is still taken: a number and a 32,000-character note on each of
//   2,090 rows, just within the bound of 64 million characters held;
// - a sparse wide sheet: 100,000 rows of a number in column A and a short value in column IV
//   (little text, but a window that lays every row out 256 cells wide holds 25.6 million).
// Each goes through the layer alone, the compose page's "导入号码", the custom send's "加载数据"
// (through "确定") and the number import window, each in a child process of its own. Beside
// them, the floor of the same file: minizip inflating every part with nothing parsed or held
// (its time and memory), and for the sheet that is taken, its text held once (2 bytes a
// character), which any window that keeps the sheet needs.
// Run: bench_workbook_hold [repetitions]
#include "bench/support/ChildMeasure.h"
#include "client/send/AddClNumController.h"
#include "client/send/AddCstController.h"
#include "client/send/CardDirectory.h"
#include "client/send/CstTableModel.h"
#include "client/send/RecipientFileImport.h"
#include "platform/sheets/Workbook.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TextHeavyBook.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <minizip/unzip.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace tavo;
using bench::beginMeasure;
using bench::endMeasure;
using bench::Figures;

class NoCards final : public ICardDirectory {
public:
    std::optional<CardInfo> find(const QString&) override { return std::nullopt; }
    QSet<QString> barredNumbers() override { return {}; }
};

// rows: 1 when the step ended with a refusal as too large, 0 when the file was taken.
Figures layer(const QString& path) {
    beginMeasure();
    sheets::SheetStatus status;
    auto book = sheets::Workbook::open(path, sheets::BookKind::Xlsx, &status);
    sheets::SheetRows rows;
    if (book) book->readSheet(0, &rows, &status);
    return endMeasure(status.error == sheets::SheetError::TooLarge ? 1 : 0);
}

Figures compose(const QString& path) {
    ScriptedPrompter prompter;
    NoCards cards;
    RecipientListModel list;
    RecipientFileImport import({prompter, cards, [] {}}, list);
    beginMeasure();
    import.importFile(path);
    const bool refused = prompter.texts().value(0) == importErrorText(sheetErrorText(sheets::SheetError::TooLarge));
    return endMeasure(refused ? 1 : 0);
}

Figures custom(const QString& path) {
    ScriptedPrompter prompter;
    CstTableModel table;
    beginMeasure();
    {
        AddCstController c({prompter, {}, [] {}});
        c.load(path);
        c.xpOK_Click(table);
    }
    return endMeasure(table.dataRowCount() == 0 ? 1 : 0);
}

Figures numbers(const QString& path) {
    ScriptedPrompter prompter;
    beginMeasure();
    AddClNumController c({prompter, [] {}});
    c.browse(path);
    return endMeasure(prompter.texts().isEmpty() ? 0 : 1);
}

// The floor: every part inflated into one buffer, nothing parsed or held.
Figures inflateAlone(const QString& path) {
    beginMeasure();
    unzFile zip = unzOpen64(QFile::encodeName(path).constData());
    std::vector<char> buffer(64 * 1024);
    long long bytes = 0;
    for (int rc = unzGoToFirstFile(zip); zip && rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        if (unzOpenCurrentFile(zip) != UNZ_OK) break;
        for (int n; (n = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0;) bytes += n;
        unzCloseCurrentFile(zip);
    }
    if (zip) unzClose(zip);
    return endMeasure(bytes);
}

// `rows` rows: a number in A, "v" in IV.
bool craftSparseWide(const QString& path, int rows) {
    using namespace test::detail;
    zipFile zf = openBook(path, false);
    if (!zf) return false;
    bool ok =
        openPart(zf, "xl/worksheets/sheet1.xml") && writePart(zf, "<worksheet xmlns=\"" + kMainNs + "\"><sheetData>");
    for (int r = 1; ok && r <= rows; ++r)
        ok = writePart(zf, "<row r=\"" + QByteArray::number(r) + "\"><c><v>" + QByteArray::number(13900000000LL + r) +
                               "</v></c><c r=\"IV" + QByteArray::number(r) +
                               "\" t=\"inlineStr\"><is><t>v</t></is></c></row>");
    ok = ok && writePart(zf, "</sheetData></worksheet>") && zipCloseFileInZip(zf) == ZIP_OK;
    return zipClose(zf, nullptr) == ZIP_OK && ok;
}

void show(const char* what, const Figures& ours, const Figures& floor) {
    std::printf("  %-26s %9.1f ms %8ld KiB peak  %-7s | inflate alone %8.1f ms %6ld KiB | time ratio %6.2f\n", what,
                ours.secs * 1e3, ours.peakKiB, ours.rows ? "refused" : "taken", floor.secs * 1e3, floor.peakKiB,
                ours.secs / floor.secs);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int reps = argc > 1 ? std::max(1, atoi(argv[1])) : 1;
    QTemporaryDir dir;
    const QString crafted = dir.filePath(QStringLiteral("crafted.xlsx"));
    const QString largest = dir.filePath(QStringLiteral("largest.xlsx"));
    const QString sparse = dir.filePath(QStringLiteral("sparse.xlsx"));
    constexpr int kLargestRows = 2090;
    if (!test::craftTextHeavyXlsx(crafted, 8100, 32000) || !test::craftNumberedTextXlsx(largest, kLargestRows, 32000) ||
        !craftSparseWide(sparse, 100000)) {
        std::fprintf(stderr, "cannot make the workbooks\n");
        return 1;
    }
    std::printf("best of %d, each in a child process; peak resident memory above the start; goal < %d KiB\n", reps,
                512 * 1024);
    const struct {
        const char* what;
        QString path;
    } files[] = {{"crafted: 2 x 8,100 x 32,000 characters", crafted},
                 {"largest taken: 2,090 rows of a number and 32,000 characters", largest},
                 {"sparse wide: 100,000 rows, values in A and IV", sparse}};
    for (const auto& f : files) {
        std::printf("%s (%lld KiB on disk)\n", f.what, QFileInfo(f.path).size() / 1024);
        const Figures floor = bench::best(reps, [&] { return inflateAlone(f.path); });
        if (f.path == largest)
            std::printf("  text held once: %lld KiB\n", qint64(kLargestRows) * (32000 + 11) * 2 / 1024);
        show("layer alone", bench::best(reps, [&] { return layer(f.path); }), floor);
        show("导入号码 (compose)", bench::best(reps, [&] { return compose(f.path); }), floor);
        show("加载数据 + 确定 (custom)", bench::best(reps, [&] { return custom(f.path); }), floor);
        show("导入发送号码 (numbers)", bench::best(reps, [&] { return numbers(f.path); }), floor);
    }
    return 0;
}
