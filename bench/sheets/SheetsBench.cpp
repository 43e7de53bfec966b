// Workbook reading speed, each figure beside a reference measured in the same run:
// - .xls read through the layer, which reads it in the reader child, beside the floor: FreeXL
//   alone opening it and walking the same cells, writing each number's shortest text
//   (std::to_chars); the layer's CPU time and peak memory include
//   the child's (its peak is also shown on its own), and its longest stretch between two
//   turns of its progress hook is shown;
// - .xlsx read through the layer beside the floor of that work: minizip streaming the shared
//   strings and the sheet out of the archive into expat, the shared strings held once, each
//   cell kept as its column and either its text or the shared string it shows (the layer
//   holds a cell the same way), with no bounds and no number forms.
// Every run is printed (both sides' time, CPU and peak, and their ratios), then the best and the worst
// ratios. Then a 2 GiB
// sparse file named .xls, with no header and with a real one, timed to its refusal.
// Two shapes of each: 65,536 rows x 4 columns of a number and short codes (plain ASCII; in the
// .xlsx, written by the layer's writer, the codes are inline strings), and 16,384 rows x 8
// columns of distinct Chinese texts with every third cell empty (in the .xlsx, shared strings).
// Then 64,000 date cells of the year 9999 (16,000 rows x 4 columns: whole days and days with a
// time, as number cells and as formula results) read as .xls through the layer beside the same
// cells as plain numbers, read the same way: a date costs what a number does, whatever its year.
// Each side runs in a process of its own, started afresh (not a fork of this one, whose heap the
// fixtures have grown), and the sides take turns: a run is five rounds of them, each side's
// figure in the run the process of least CPU time (with its peak memory), every process's CPU
// printed; each headline figure is the best of n runs. Every process runs on the one processor
// this one starts on (the reader child with its parent).
// Run: bench_sheets [repetitions] [xls|xlsx|dates]  (a second argument runs those lines alone)
// bench_sheets --make <folder> writes the fixtures there; bench_sheets --side <side> <file> runs
// one side once (xls, freexl, xlsx, expat, refuse), for a profiler.
#include "bench/support/ChildMeasure.h"
#include "bench/support/FreshProcess.h"
#include "bench/support/LayerRead.h"
#include "bench/support/SheetFixtures.h"
#include "bench/support/Stretches.h"
#include "bench/support/XlsxFloor.h"
#include "platform/sheets/Workbook.h"
#include "tests/support/BuiltXlsReader.h"
#include "tests/support/XlsFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <expat.h>
#include <freexl.h>
#include <minizip/unzip.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace tavo::sheets;
using tavo::bench::beginMeasure;
using tavo::bench::childrenCpuMs;
using tavo::bench::childrenPeakKiB;
using tavo::bench::cpuMs;
using tavo::bench::endMeasure;
using tavo::bench::Figures;
using tavo::bench::inFreshProcess;
using tavo::bench::layerRead;
using tavo::bench::minizipExpat;

using tavo::bench::chineseText;
using tavo::bench::kColumns;
using tavo::bench::kRows;
using tavo::bench::kTextColumns;
using tavo::bench::kTextRows;

// The .xls floor: FreeXL alone opening the file and walking the same cells, each number
// written as its shortest text (std::to_chars) and each text's bytes counted, in this process.
Figures freexlAlone(const QString& path) {
    beginMeasure();
    const double cpu0 = cpuMs();
    const void* h = nullptr;
    long long cells = 0;
    std::size_t bytes = 0;
    if (freexl_open(QFile::encodeName(path).constData(), &h) == FREEXL_OK) {
        unsigned int rows = 0;
        unsigned short cols = 0;
        freexl_select_active_worksheet(h, 0);
        freexl_worksheet_dimensions(h, &rows, &cols);
        char number[32];
        for (unsigned int r = 0; r < rows; ++r)
            for (unsigned short c = 0; c < cols; ++c) {
                FreeXL_CellValue v;
                if (freexl_get_cell_value(h, r, c, &v) != FREEXL_OK || v.type == FREEXL_CELL_NULL) continue;
                ++cells;
                if (v.type == FREEXL_CELL_INT)
                    bytes += std::size_t(std::to_chars(number, number + sizeof number, v.value.int_value).ptr - number);
                else if (v.type == FREEXL_CELL_DOUBLE)
                    bytes +=
                        std::size_t(std::to_chars(number, number + sizeof number, v.value.double_value).ptr - number);
                else if (v.value.text_value)
                    bytes += std::strlen(v.value.text_value);
            }
    }
    freexl_close(h);
    Figures f = endMeasure(cells);
    f.stageMs[1] = cpuMs() - cpu0;
    f.stageMs[2] = double(bytes);
    return f;
}

// A file named .xls that the layer refuses: how long the open takes, its longest stretch
// without a turn and the peak memory; rows is 1 when it was refused as no workbook.
Figures layerRefusal(const QString& path) {
    beginMeasure();
    const double cpu0 = cpuMs() + childrenCpuMs();
    tavo::bench::Stretches stretches;
    const ReadProgress progress = tavo::bench::turnsInto(stretches);
    SheetStatus status;
    bool refused = false;
    {
        auto book = Workbook::open(path, BookKind::Xls, &status, SheetLimits{}, progress);
        SheetRows rows;
        refused = !book || !book->readSheet(0, &rows, &status, progress);
    }
    stretches.note();
    Figures f = endMeasure(refused && status.error == SheetError::NotAWorkbook ? 1 : 0);
    f.stageMs[1] = cpuMs() + childrenCpuMs() - cpu0;
    f.stageMs[3] = stretches.longestMs;
    f.peakKiB += childrenPeakKiB();
    return f;
}

// One side, run in this process (a fresh one): the figures on one line of stdout.
int runSide(const char* side, const QString& path) {
    Figures f;
    if (!std::strcmp(side, "xls")) {
        f = layerRead(path, BookKind::Xls);
    } else if (!std::strcmp(side, "xlsx")) {
        f = layerRead(path, BookKind::Xlsx);
    } else if (!std::strcmp(side, "freexl")) {
        f = freexlAlone(path);
    } else if (!std::strcmp(side, "refuse")) {
        f = layerRefusal(path);
    } else if (!std::strcmp(side, "expat")) {
        f = minizipExpat(path);
    } else {
        std::fprintf(stderr, "no side %s\n", side);
        return 2;
    }
    tavo::bench::printSideFigures(f);
    return 0;
}

void show(const char* what, const Figures& ours, const char* reference, const Figures& ref) {
    std::printf(
        "%-24s %8.1f ms %8ld KiB   %-22s %8.1f ms %8ld KiB   ratio %5.2f   cpu %6.1f / %6.1f ms = %5.2f"
        "   (%lld / %lld)\n",
        what, ours.secs * 1e3, ours.peakKiB, reference, ref.secs * 1e3, ref.peakKiB, ours.secs / ref.secs,
        ours.stageMs[1], ref.stageMs[1], ours.stageMs[1] / ref.stageMs[1], ours.rows, ref.rows);
}

// A line: the layer beside its floor, run in turn, with the child's peak and the longest stretch.
// Each run is five rounds of the two sides in turn, each side's figure its least CPU among them: a
// side takes 60 to 200 ms here, and a slow spell of the machine lasted up to a second.
constexpr int kAlternations = 5;

// The floor reads `floorPath` when given, else the same file.
void line(const char* what, const char* ourSide, const char* reference, const char* floorSide, const QString& path,
          int reps, const QString& floorPath = QString()) {
    const auto runs = tavo::bench::leastOfAlternations(reps, kAlternations, 2, [&](size_t k) {
        return inFreshProcess("bench_sheets", k == 0 ? ourSide : floorSide,
                              k == 0 || floorPath.isEmpty() ? path : floorPath);
    });
    std::printf("%-24s warm-up, not counted: cpu %.1f ms | floor cpu %.1f ms\n", "", runs.warmUp[0].stageMs[1],
                runs.warmUp[1].stageMs[1]);
    Figures ours, floor;
    std::string every;
    double worstWall = 0, worstCpu = 0;
    for (size_t i = 0; i < runs.least.size(); ++i) {
        const Figures& a = runs.least[i][0];
        const Figures& b = runs.least[i][1];
        if (i == 0 || a.secs < ours.secs) ours = a;
        if (i == 0 || b.secs < floor.secs) floor = b;
        // Each run beside the floor's run next to it: the bound holds in every run, not the best.
        const double wall = a.secs / b.secs, cpu = a.stageMs[1] / b.stageMs[1];
        worstWall = std::max(worstWall, wall);
        worstCpu = std::max(worstCpu, cpu);
        char one[64];
        std::snprintf(one, sizeof one, " %.2f/%.2f", wall, cpu);
        every += one;
        std::printf(
            "%-24s run %zu: %7.1f ms cpu %7.1f ms peak %7ld KiB | floor %7.1f ms cpu %7.1f ms peak %7ld KiB | "
            "ratio wall %.2f cpu %.2f   (cpu of each round: %s | %s)\n",
            "", i + 1, a.secs * 1e3, a.stageMs[1], a.peakKiB, b.secs * 1e3, b.stageMs[1], b.peakKiB, wall, cpu,
            runs.each(i, 0).c_str(), runs.each(i, 1).c_str());
    }
    show(what, ours, reference, floor);
    std::printf("%-24s every run, wall/cpu ratio:%s   (worst %.2f / %.2f)\n", "", every.c_str(), worstWall, worstCpu);
    if (!std::strcmp(ourSide, "xls"))
        std::printf(
            "%-24s cpu %.1f ms here + %.1f ms in the reader child; the child's own peak: %ld KiB (included "
            "above); longest stretch without a turn: %.0f ms\n",
            "", ours.stageMs[0], ours.stageMs[1] - ours.stageMs[0], long(ours.stageMs[2]), ours.stageMs[3]);
    else
        std::printf("%-24s longest stretch without a turn: %.0f ms\n", "", ours.stageMs[3]);
}

constexpr int kDateRows = 16000;
constexpr int kDateColumns = 4;

// The dates of the year 9999 (1900 system), or the same numbers without a format.
bool makeDates(const QString& path, bool asDates, QString* error) {
    const QString format = QStringLiteral("yyyy-mm-dd hh:mm:ss");
    QJsonArray rows;
    for (int r = 0; r < kDateRows; ++r) {
        const double day = 2958465 - r % 365;
        const double values[kDateColumns] = {day, day + 0.75, day - 1, day - 1 + 0.3};
        QJsonArray row;
        for (int c = 0; c < kDateColumns; ++c) {
            QJsonObject cell;
            if (c >= 2) {
                cell.insert(QStringLiteral("formula"), QString::number(values[c], 'g', 17));
                cell.insert(QStringLiteral("result"), values[c]);
                if (asDates) cell.insert(QStringLiteral("format"), format);
            } else {
                cell.insert(QStringLiteral("number"), values[c]);
                cell.insert(QStringLiteral("format"), asDates ? format : QStringLiteral("General"));
            }
            row.append(cell);
        }
        rows.append(row);
    }
    return tavo::test::makeXls(
        path, QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("d")}, {QStringLiteral("rows"), rows}}},
        error);
}

bool makeFixtures(const QDir& dir) {
    QString error;
    if (!makeDates(dir.filePath(QStringLiteral("dates9999.xls")), true, &error) ||
        !makeDates(dir.filePath(QStringLiteral("numbers9999.xls")), false, &error)) {
        std::fprintf(stderr, "cannot make the date .xls: %s\n", qPrintable(error));
        return false;
    }
    const QJsonObject generate{{QStringLiteral("rows"), kRows}, {QStringLiteral("columns"), kColumns}};
    if (!tavo::test::makeXls(dir.filePath(QStringLiteral("codes.xls")),
                             QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("s")},
                                                    {QStringLiteral("generate"), generate}}},
                             &error)) {
        std::fprintf(stderr, "cannot make the .xls: %s\n", qPrintable(error));
        return false;
    }
    QJsonArray rows;
    for (int r = 0; r < kTextRows; ++r) {
        QJsonArray row;
        for (int c = 0; c < kTextColumns; ++c) {
            const QString t = chineseText(r, c);
            row.append(t.isEmpty() ? QJsonValue() : QJsonValue(t));
        }
        rows.append(row);
    }
    if (!tavo::test::makeXls(
            dir.filePath(QStringLiteral("texts.xls")),
            QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("t")}, {QStringLiteral("rows"), rows}}},
            &error)) {
        std::fprintf(stderr, "cannot make the text .xls: %s\n", qPrintable(error));
        return false;
    }
    if (!tavo::bench::writeCodesXlsx(dir.filePath(QStringLiteral("codes.xlsx")), &error)) {
        std::fprintf(stderr, "cannot write the .xlsx: %s\n", qPrintable(error));
        return false;
    }
    if (!tavo::bench::writeTextsXlsx(dir.filePath(QStringLiteral("texts.xlsx")))) {
        std::fprintf(stderr, "cannot write the text .xlsx\n");
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && !std::strcmp(argv[1], "--side")) {
        tavo::test::useBuiltXlsReader();
        return runSide(argv[2], QFile::decodeName(argv[3]));
    }
    QCoreApplication app(argc, argv);
    const int reps = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    const char* only = argc > 2 ? argv[2] : "";
    if (argc == 3 && !std::strcmp(argv[1], "--make")) return makeFixtures(QDir(QFile::decodeName(argv[2]))) ? 0 : 1;
    QTemporaryDir temporary;
    const QDir dir(temporary.path());
    if (!makeFixtures(dir)) return 1;
    // The runs started from here inherit the processor.
    const int cpu = tavo::bench::pinToThisProcessor();
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf(
        "best of %d runs, each run %d rounds of the sides in turn (a process of its own each), %s; peak memory "
        "above the start; load %.2f %.2f %.2f\n",
        reps, kAlternations, cpu >= 0 ? ("all on processor " + std::to_string(cpu)).c_str() : "on any processor",
        load[0], load[1], load[2]);
    const bool dates = !*only || !std::strcmp(only, "xls") || !std::strcmp(only, "dates");
    const bool xls = !*only || !std::strcmp(only, "xls");
    const bool xlsx = !*only || !std::strcmp(only, "xlsx");
    if (xls) {
        std::printf("(%d rows x %d columns: a number and codes)\n", kRows, kColumns);
        line(".xls numbers + codes", "xls", "FreeXL + number text", "freexl", dir.filePath(QStringLiteral("codes.xls")),
             reps);
        std::printf("(%d rows x %d columns of Chinese text, every third cell empty)\n", kTextRows, kTextColumns);
        line(".xls Chinese texts", "xls", "FreeXL + number text", "freexl", dir.filePath(QStringLiteral("texts.xls")),
             reps);
        // Large files named .xls: 2 GiB of nothing (no signature), and a real workbook's first
        // sector before 2 GiB of nothing (the reader's check reads only what the tables name).
        QFile codes(dir.filePath(QStringLiteral("codes.xls")));
        const QByteArray head = codes.open(QIODevice::ReadOnly) ? codes.read(512) : QByteArray();
        const std::pair<const char*, QByteArray> sparse[] = {{"2 GiB sparse, no header", QByteArray()},
                                                             {"2 GiB sparse, real header", head}};
        for (const auto& [what, first] : sparse) {
            const QString path = dir.filePath(QStringLiteral("sparse.xls"));
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(first) != first.size() ||
                !f.resize(qint64(2) << 30))
                continue;
            f.close();
            Figures worst;
            for (int i = 0; i < reps; ++i) {
                const Figures r = inFreshProcess("bench_sheets", "refuse", path);
                if (i == 0 || r.secs > worst.secs) worst = r;
            }
            std::printf(
                "%-24s refused as no workbook: %s; slowest of %d: %.1f ms, cpu %.1f ms, longest stretch "
                "without a turn %.0f ms, peak %ld KiB\n",
                what, worst.rows == 1 ? "yes" : "NO", reps, worst.secs * 1e3, worst.stageMs[1], worst.stageMs[3],
                worst.peakKiB);
            QFile::remove(path);
        }
    }
    if (dates) {
        std::printf(
            "(%d rows x %d columns of dates in the year 9999, half of them formula results; beside the same "
            "cells as plain numbers)\n",
            kDateRows, kDateColumns);
        line(".xls dates of 9999", "xls", ".xls same numbers", "xls", dir.filePath(QStringLiteral("dates9999.xls")),
             reps, dir.filePath(QStringLiteral("numbers9999.xls")));
    }
    if (xlsx) {
        std::printf("(%d rows x %d columns: a number and codes, inline)\n", kRows, kColumns);
        line(".xlsx numbers + codes", "xlsx", "minizip + expat floor", "expat",
             dir.filePath(QStringLiteral("codes.xlsx")), reps);
        std::printf("(%d rows x %d columns of Chinese text, every third cell empty, shared strings)\n", kTextRows,
                    kTextColumns);
        line(".xlsx Chinese texts", "xlsx", "minizip + expat floor", "expat",
             dir.filePath(QStringLiteral("texts.xlsx")), reps);
    }
    getloadavg(load, 3);
    std::printf("load at the end %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    return 0;
}
