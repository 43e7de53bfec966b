// Workbook reading speed, each figure beside a reference measured in the same run:
// - a 65,536-row, 4-column .xls (made by xlwt) read through the layer, which reads it in the
//   reader child, beside the floor: FreeXL alone opening it and walking the same cells; the
//   layer's CPU time and peak memory include the child's (its peak is also shown on its own),
//   and its longest stretch between two turns of its progress hook is shown;
// - the same rows as .xlsx (made by the layer's writer), beside the floor of that work: minizip
//   streaming the shared strings and the sheet out of the archive into expat, each row kept
//   as one string of its cell texts (shared strings looked up), with no bounds and no
//   number forms.
// Each figure is the best of n runs in a child process of its own, with its peak memory.
// Run: bench_sheets [repetitions] [xlsx]  (xlsx: the .xlsx line alone)
#include "bench/support/ChildMeasure.h"
#include "platform/sheets/Workbook.h"
#include "platform/sheets/XlsxWriter.h"
#include "tests/support/BuiltXlsReader.h"
#include "tests/support/XlsFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <expat.h>
#include <freexl.h>
#include <minizip/unzip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>

namespace {

using namespace tavo::sheets;
using tavo::bench::beginMeasure;
using tavo::bench::endMeasure;
using tavo::bench::Figures;

using tavo::bench::cpuMs;

constexpr int kRows = 65536;
constexpr int kColumns = 4;
constexpr int kTextRows = 16384;
constexpr int kTextColumns = 8;

// The CPU time and the largest peak of the child processes this one has reaped.
double childrenCpuMs() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return (double(u.ru_utime.tv_sec) + double(u.ru_stime.tv_sec)) * 1e3 +
           (double(u.ru_utime.tv_usec) + double(u.ru_stime.tv_usec)) / 1e3;
}

long childrenPeakKiB() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return u.ru_maxrss;
}

Figures layerRead(const QString& path, BookKind kind) {
    beginMeasure();
    const double cpu0 = cpuMs() + childrenCpuMs();
    SheetRows rows;
    {
        auto book = Workbook::open(path, kind);
        if (!book || !book->readSheet(0, &rows)) return endMeasure(-1);
    }  // the .xls reader child, if any, is reaped here
    Figures f = endMeasure(rows.rowCount());
    f.stageMs[1] = cpuMs() + childrenCpuMs() - cpu0;
    f.stageMs[0] = double(rows.heldCells());
    f.stageMs[2] = double(childrenPeakKiB());
    f.peakKiB += childrenPeakKiB();
    return f;
}

// Each measure runs in a fork of this process, whose heap the fixtures have grown: its free
// memory goes back first, so each side maps what it uses as a program started for it does
// (the reader child always starts afresh).
void freshHeap() {
    malloc_trim(0);
}

// The .xls line: the layer reading through its reader child, with the hook a window gives it
// (every 50 ms); stageMs[3] is the longest stretch without a turn, start and end included.
Figures xlsLayerRead(const QString& path) {
    using Clock = std::chrono::steady_clock;
    freshHeap();
    beginMeasure();
    const double own0 = cpuMs();
    const double cpu0 = own0 + childrenCpuMs();
    Clock::time_point last = Clock::now();
    Clock::duration longest{};
    ReadProgress progress;
    progress.callback = [&](double) {
        const auto now = Clock::now();
        longest = std::max(longest, now - last);
        last = now;
        return true;
    };
    SheetRows rows;
    {
        SheetStatus status;
        auto book = Workbook::open(path, BookKind::Xls, &status, SheetLimits{}, progress);
        if (!book || !book->readSheet(0, &rows, &status, progress)) return endMeasure(-1);
    }  // the reader child is reaped here
    longest = std::max(longest, Clock::now() - last);
    Figures f = endMeasure(rows.heldCells());
    f.stageMs[1] = cpuMs() + childrenCpuMs() - cpu0;
    f.stageMs[0] = cpuMs() - own0;
    f.stageMs[2] = double(childrenPeakKiB());
    f.stageMs[3] = std::chrono::duration<double, std::milli>(longest).count();
    f.peakKiB += childrenPeakKiB();
    return f;
}

Figures freexlAlone(const QString& path) {
    freshHeap();
    beginMeasure();
    const double cpu0 = cpuMs();
    const void* h = nullptr;
    long long cells = 0;
    if (freexl_open(QFile::encodeName(path).constData(), &h) == FREEXL_OK) {
        unsigned int rows = 0;
        unsigned short cols = 0;
        freexl_select_active_worksheet(h, 0);
        freexl_worksheet_dimensions(h, &rows, &cols);
        for (unsigned int r = 0; r < rows; ++r)
            for (unsigned short c = 0; c < cols; ++c) {
                FreeXL_CellValue v;
                if (freexl_get_cell_value(h, r, c, &v) == FREEXL_OK && v.type != FREEXL_CELL_NULL) ++cells;
            }
    }
    freexl_close(h);
    Figures f = endMeasure(cells);
    f.stageMs[1] = cpuMs() - cpu0;
    return f;
}

// The floor: expat over the archive entries, rows as strings.
struct Floor {
    std::vector<std::string> shared;
    std::vector<std::string> rows;
    std::string text;
    std::string row;
    bool inText = false;
    bool sharedCell = false;
    bool readingShared = false;

    static const char* local(const char* n) {
        const char* c = std::strrchr(n, ':');
        return c ? c + 1 : n;
    }
    static void start(void* u, const char* name, const char** atts) {
        auto* f = static_cast<Floor*>(u);
        const char* n = local(name);
        if (f->readingShared) {
            if (!std::strcmp(n, "si")) f->text.clear();
            if (!std::strcmp(n, "t")) f->inText = true;
            return;
        }
        if (!std::strcmp(n, "row")) {
            f->row.clear();
        } else if (!std::strcmp(n, "c")) {
            f->sharedCell = false;
            for (int i = 0; atts[i]; i += 2)
                if (!std::strcmp(atts[i], "t") && !std::strcmp(atts[i + 1], "s")) f->sharedCell = true;
        } else if (!std::strcmp(n, "v") || !std::strcmp(n, "t")) {
            f->inText = true;
            f->text.clear();
        }
    }
    static void end(void* u, const char* name) {
        auto* f = static_cast<Floor*>(u);
        const char* n = local(name);
        if (f->readingShared) {
            if (!std::strcmp(n, "t")) f->inText = false;
            if (!std::strcmp(n, "si")) f->shared.push_back(f->text);
            return;
        }
        if (!std::strcmp(n, "v") || !std::strcmp(n, "t")) {
            f->inText = false;
        } else if (!std::strcmp(n, "c")) {
            if (f->sharedCell) {
                const size_t i = std::strtoul(f->text.c_str(), nullptr, 10);
                if (i < f->shared.size()) f->row += f->shared[i];
            } else {
                f->row += f->text;
            }
            f->row += '\t';
        } else if (!std::strcmp(n, "row")) {
            f->rows.push_back(f->row);
        }
    }
    static void chars(void* u, const char* s, int len) {
        auto* f = static_cast<Floor*>(u);
        if (f->inText) f->text.append(s, static_cast<size_t>(len));
    }
    void parse(unzFile zf, const char* part) {
        if (unzLocateFile(zf, part, 2) != UNZ_OK || unzOpenCurrentFile(zf) != UNZ_OK) return;
        XML_Parser p = XML_ParserCreate(nullptr);
        XML_SetUserData(p, this);
        XML_SetElementHandler(p, &Floor::start, &Floor::end);
        XML_SetCharacterDataHandler(p, &Floor::chars);
        for (;;) {
            void* buf = XML_GetBuffer(p, 65536);
            const int n = unzReadCurrentFile(zf, buf, 65536);
            if (n < 0 || XML_ParseBuffer(p, n, n == 0) != XML_STATUS_OK || n == 0) break;
        }
        XML_ParserFree(p);
        unzCloseCurrentFile(zf);
    }
};

Figures minizipExpat(const QString& path) {
    beginMeasure();
    const double cpu0 = cpuMs();
    Floor floor;
    unzFile zf = unzOpen64(QFile::encodeName(path).constData());
    if (zf) {
        floor.readingShared = true;
        floor.parse(zf, "xl/sharedStrings.xml");
        floor.readingShared = false;
        floor.parse(zf, "xl/worksheets/sheet1.xml");
        unzClose(zf);
    }
    long long chars = 0;
    for (const std::string& r : floor.rows) chars += static_cast<long long>(r.size());
    Figures f = endMeasure(static_cast<long long>(floor.rows.size()));
    f.stageMs[1] = cpuMs() - cpu0;
    f.stageMs[0] = double(chars);
    return f;
}

void show(const char* what, const Figures& ours, const char* reference, const Figures& ref);

// An .xls line: the layer beside its floor, with the child's peak and the longest stretch.
void xlsLine(const char* what, const QString& path, int reps) {
    // Alternated, so a change in the machine's load falls on both sides alike.
    Figures ours, floor;
    for (int i = 0; i < reps; ++i) {
        const Figures a = tavo::bench::best(1, [&] { return xlsLayerRead(path); });
        const Figures b = tavo::bench::best(1, [&] { return freexlAlone(path); });
        if (i == 0 || a.secs < ours.secs) ours = a;
        if (i == 0 || b.secs < floor.secs) floor = b;
    }
    show(what, ours, "FreeXL alone", floor);
    std::printf(
        "%-24s cpu %.1f ms here + %.1f ms in the reader child; the child's own peak: %ld KiB (included above);"
        " longest stretch without a turn: %.0f ms\n",
        "", ours.stageMs[0], ours.stageMs[1] - ours.stageMs[0], long(ours.stageMs[2]), ours.stageMs[3]);
}

void show(const char* what, const Figures& ours, const char* reference, const Figures& ref) {
    std::printf(
        "%-24s %8.1f ms %8ld KiB   %-22s %8.1f ms %8ld KiB   ratio %5.2f   cpu %6.1f / %6.1f ms = %5.2f"
        "   (%lld / %lld)\n",
        what, ours.secs * 1e3, ours.peakKiB, reference, ref.secs * 1e3, ref.peakKiB, ours.secs / ref.secs,
        ours.stageMs[1], ref.stageMs[1], ours.stageMs[1] / ref.stageMs[1], ours.rows, ref.rows);
}

// The .xlsx line: the layer and the floor run in turn, one run of each per round.
void showXlsx(const QString& xlsx, int reps) {
    const std::vector<Figures> runs = tavo::bench::bestAlternated(
        reps, {[&] { return layerRead(xlsx, BookKind::Xlsx); }, [&] { return minizipExpat(xlsx); }});
    show(".xlsx through the layer", runs[0], "minizip + expat floor", runs[1]);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    tavo::test::useBuiltXlsReader();
    const int reps = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    QTemporaryDir dir;

    const QString xls = dir.filePath(QStringLiteral("big.xls"));
    QString error;
    const QJsonObject generate{{QStringLiteral("rows"), kRows}, {QStringLiteral("columns"), kColumns}};
    if (!tavo::test::makeXls(xls,
                             QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("s")},
                                                    {QStringLiteral("generate"), generate}}},
                             &error)) {
        std::fprintf(stderr, "cannot make the .xls: %s\n", qPrintable(error));
        return 1;
    }
    const QString xlsx = dir.filePath(QStringLiteral("big.xlsx"));
    {
        XlsxWriter w(xlsx);
        w.addSheet(QStringLiteral("s"));
        for (int r = 0; r < kRows; ++r) {
            QVariantList row{13900000000.0 + r};
            for (int c = 1; c < kColumns; ++c) row.append(QStringLiteral("r%1c%2").arg(r).arg(c));
            w.writeRow(row);
        }
        if (!w.commit()) {
            std::fprintf(stderr, "cannot write the .xlsx: %s\n", qPrintable(w.errorString()));
            return 1;
        }
    }
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf(
        "%d rows x %d columns, best of %d, each in a child process; peak memory above the start; load %.2f %.2f %.2f\n",
        kRows, kColumns, reps, load[0], load[1], load[2]);
    // A second argument "xlsx" runs the .xlsx line alone.
    if (argc > 2 && std::strcmp(argv[2], "xlsx") == 0) {
        showXlsx(xlsx, reps);
        return 0;
    }
    xlsLine(".xls numbers + codes", xls, reps);
    // Another shape: distinct Chinese texts (shared strings, three bytes a character), every
    // third cell empty.
    const QString text = dir.filePath(QStringLiteral("text.xls"));
    {
        QJsonArray rows;
        for (int r = 0; r < kTextRows; ++r) {
            QJsonArray row;
            for (int c = 0; c < kTextColumns; ++c)
                row.append((r + c) % 3 == 2 ? QJsonValue()
                                            : QJsonValue(QStringLiteral("客户名称第%1行第%2列备注").arg(r).arg(c)));
            rows.append(row);
        }
        if (!tavo::test::makeXls(
                text,
                QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("t")}, {QStringLiteral("rows"), rows}}},
                &error)) {
            std::fprintf(stderr, "cannot make the text .xls: %s\n", qPrintable(error));
            return 1;
        }
    }
    std::printf("(%d rows x %d columns of text)\n", kTextRows, kTextColumns);
    xlsLine(".xls Chinese texts", text, reps);
    showXlsx(xlsx, reps);
    return 0;
}
