// .xlsx reading speed, the layer beside the floor of that work measured in the same run, every
// run shown with its wall and CPU ratio (no best-of: a run over its bound shows as such):
// minizip streaming the shared strings and the sheet out of the archive into expat, the shared
// strings held once, each cell kept as its column and either its text or the shared string it
// shows (the layer holds a cell the same way), with no bounds and no number forms.
// Shapes: 65,536 rows x 4 columns of a number and short codes (inline strings, written by the
// layer's writer); 16,384 rows x 8 columns of distinct Chinese texts, every third cell empty
// (shared strings); and the codes sheet behind 100,000 empty archive entries (the directory
// the parts are found in; the floor finds its two parts by name, the layer indexes it once).
// Each run is a process of its own, started afresh, and the sides take turns.
// Then files made to hurt the opening, each opened alone with the progress hook a window gives
// (every run shown: what came of it, its time, its longest stretch without a turn, its peak
// memory above the start and in all, against the 160 MB a hostile file may take): 1,200,000
// worksheet relationships in the workbook's relationships part; 1,200,000 sheets listed by the
// workbook, all of one relationship; the sheet behind 199,990 entries whose name shares the
// sheet's FNV-1a hash (the hash the index once used); one relationship whose target runs to
// 50,000,000 characters, a worksheet's and the workbook's (followed) and an image's (not
// followed), each about 50 KB packed.
// Run: bench_xlsx [repetitions]; bench_xlsx --make <folder> writes the fixtures there;
// bench_xlsx --side <xlsx|expat|open> <file> runs one side once.
#include "bench/support/ChildMeasure.h"
#include "bench/support/FreshProcess.h"
#include "bench/support/LayerRead.h"
#include "bench/support/SheetFixtures.h"
#include "bench/support/Stretches.h"
#include "bench/support/XlsxFloor.h"
#include "platform/sheets/Workbook.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <expat.h>
#include <minizip/unzip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace tavo::sheets;
using tavo::bench::beginMeasure;
using tavo::bench::cpuMs;
using tavo::bench::endMeasure;
using tavo::bench::Figures;
using tavo::bench::inFreshProcess;
using tavo::bench::layerRead;
using tavo::bench::minizipExpat;

using tavo::bench::kColumns;
using tavo::bench::kRows;
constexpr int kFillerEntries = 100000;

// Opens the workbook with the hook a window gives. rows: the error kind it ended in (0 when it
// opened); stageMs: [0] turns, [1] CPU, [2] the process's whole peak (KiB), [3] the longest
// stretch without a turn.
Figures hostileOpen(const QString& path) {
    beginMeasure();
    const double cpu0 = cpuMs();
    tavo::bench::Stretches stretches;
    const ReadProgress progress = tavo::bench::turnsInto(stretches);
    SheetStatus status;
    { auto book = Workbook::open(path, BookKind::Xlsx, &status, SheetLimits{}, progress); }
    stretches.note();
    Figures f = endMeasure(static_cast<long long>(status.error));
    f.stageMs[0] = stretches.turns;
    f.stageMs[1] = cpuMs() - cpu0;
    f.stageMs[2] = double(tavo::bench::statusKiB("VmHWM:"));
    f.stageMs[3] = stretches.longestMs;
    return f;
}

int runSide(const char* side, const QString& path) {
    Figures f;
    if (!std::strcmp(side, "xlsx")) {
        f = layerRead(path, BookKind::Xlsx);
    } else if (!std::strcmp(side, "expat")) {
        f = minizipExpat(path);
    } else if (!std::strcmp(side, "open")) {
        f = hostileOpen(path);
    } else {
        std::fprintf(stderr, "no side %s\n", side);
        return 2;
    }
    tavo::bench::printSideFigures(f);
    return 0;
}

// Every run of one shape: the layer and the floor in turn, each run's figures and ratios.
void shape(const char* what, const QString& path, int reps) {
    std::printf("%s\n", what);
    double worstWall = 0, worstCpu = 0;
    for (int i = 0; i < reps; ++i) {
        const Figures ours = inFreshProcess("bench_xlsx", "xlsx", path);
        const Figures floor = inFreshProcess("bench_xlsx", "expat", path);
        const double wall = ours.secs / floor.secs, cpu = ours.stageMs[1] / floor.stageMs[1];
        worstWall = std::max(worstWall, wall);
        worstCpu = std::max(worstCpu, cpu);
        std::printf(
            "  run %d: layer %8.1f ms (cpu %7.1f) %7ld KiB   floor %8.1f ms (cpu %7.1f) %7ld KiB   wall %5.2f  cpu "
            "%5.2f   longest stretch %4.0f ms   cells %lld / %lld\n",
            i + 1, ours.secs * 1e3, ours.stageMs[1], ours.peakKiB, floor.secs * 1e3, floor.stageMs[1], floor.peakKiB,
            wall, cpu, ours.stageMs[3], ours.rows, floor.rows);
    }
    std::printf("  worst of %d runs: wall %.2f, cpu %.2f\n", reps, worstWall, worstCpu);
}

// Every run of opening a hostile file.
void hostile(const char* what, const QString& path, int reps) {
    std::printf("%s\n", what);
    for (int i = 0; i < reps; ++i) {
        const Figures f = inFreshProcess("bench_xlsx", "open", path);
        std::printf(
            "  run %d: %-10s %8.1f ms (cpu %7.1f)   longest stretch %5.0f ms over %5.0f turns   peak %7ld KiB above "
            "the "
            "start, %7.0f KiB in all (bound 163840)\n",
            i + 1, f.rows < 0 ? "no figures" : qPrintable(sheetErrorName(static_cast<SheetError>(f.rows))),
            f.secs * 1e3, f.stageMs[1], f.stageMs[3], f.stageMs[0], f.peakKiB, f.stageMs[2]);
    }
}

const std::string kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// A workbook of one sheet, part by part, behind `filler` empty entries.
bool writeBehindEntries(const QString& path, const std::string& sheet, int filler) {
    std::vector<std::pair<std::string, std::string>> parts;
    for (int i = 0; i < filler; ++i) parts.push_back({"xl/media/pad" + std::to_string(i), {}});
    parts.push_back({"_rels/.rels", "<?xml version=\"1.0\"?><Relationships><Relationship Id=\"rId1\" Type=\"" + kRel +
                                        "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"});
    parts.push_back(
        {"xl/workbook.xml", "<?xml version=\"1.0\"?><workbook xmlns:r=\"" + kRel +
                                "\"><sheets><sheet name=\"t\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"});
    parts.push_back({"xl/_rels/workbook.xml.rels",
                     "<?xml version=\"1.0\"?><Relationships><Relationship Id=\"rId1\" Type=\"" + kRel +
                         "worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" + kRel +
                         "sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"});
    parts.push_back({"xl/sharedStrings.xml", "<?xml version=\"1.0\"?><sst></sst>"});
    parts.push_back({"xl/worksheets/sheet1.xml",
                     "<?xml version=\"1.0\"?><worksheet><sheetData>" + sheet + "</sheetData></worksheet>"});
    return tavo::bench::writeZipParts(path, parts);
}

bool makeHostile(const QDir& dir) {
    constexpr int kMany = 1200000;
    const std::string head = "<?xml version=\"1.0\"?>";
    const std::string packageRels = head + "<Relationships><Relationship Id=\"rId1\" Type=\"" + kRel +
                                    "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
    const std::string oneSheet = "<row><c t=\"inlineStr\"><is><t>x</t></is></c></row>";
    const auto sheetPart = [&] { return head + "<worksheet><sheetData>" + oneSheet + "</sheetData></worksheet>"; };
    {
        std::string rels = head + "<Relationships>";
        rels.reserve(size_t(kMany) * 140);
        for (int i = 1; i <= kMany; ++i)
            rels += "<Relationship Id=\"rId" + std::to_string(i) + "\" Type=\"" + kRel +
                    "worksheet\" Target=\"worksheets/sheet" + std::to_string(i) + ".xml\"/>";
        rels += "</Relationships>";
        const std::vector<std::pair<std::string, std::string>> parts = {
            {"_rels/.rels", packageRels},
            {"xl/workbook.xml", head + "<workbook xmlns:r=\"" + kRel +
                                    "\"><sheets><sheet name=\"t\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
            {"xl/_rels/workbook.xml.rels", rels},
            {"xl/worksheets/sheet1.xml", sheetPart()}};
        if (!tavo::bench::writeZipParts(dir.filePath(QStringLiteral("relationships.xlsx")), parts)) return false;
    }
    {
        std::string workbook = head + "<workbook xmlns:r=\"" + kRel + "\"><sheets>";
        workbook.reserve(size_t(kMany) * 60);
        for (int i = 1; i <= kMany; ++i)
            workbook +=
                "<sheet name=\"s" + std::to_string(i) + "\" sheetId=\"" + std::to_string(i) + "\" r:id=\"rId1\"/>";
        workbook += "</sheets></workbook>";
        const std::vector<std::pair<std::string, std::string>> parts = {
            {"_rels/.rels", packageRels},
            {"xl/workbook.xml", workbook},
            {"xl/_rels/workbook.xml.rels", head + "<Relationships><Relationship Id=\"rId1\" Type=\"" + kRel +
                                               "worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
            {"xl/worksheets/sheet1.xml", sheetPart()}};
        if (!tavo::bench::writeZipParts(dir.filePath(QStringLiteral("sheets.xlsx")), parts)) return false;
    }
    {
        // Two names of one FNV-1a hash (ASCII letters lowered).
        const std::string twin = "xl/ctqwo6wgbk34i2", sheet = "xl/cvqgxrpk6sjh93";
        std::vector<std::pair<std::string, std::string>> parts;
        for (int i = 0; i < 199990; ++i) parts.push_back({twin, {}});
        parts.push_back({"_rels/.rels", packageRels});
        parts.push_back(
            {"xl/workbook.xml", head + "<workbook xmlns:r=\"" + kRel +
                                    "\"><sheets><sheet name=\"t\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"});
        parts.push_back({"xl/_rels/workbook.xml.rels", head + "<Relationships><Relationship Id=\"rId1\" Type=\"" +
                                                           kRel + "worksheet\" Target=\"" + sheet.substr(3) +
                                                           "\"/></Relationships>"});
        parts.push_back({sheet, sheetPart()});
        if (!tavo::bench::writeZipParts(dir.filePath(QStringLiteral("colliding.xlsx")), parts)) return false;
    }
    // One relationship of a target of 50,000,000 characters beside the usual ones.
    const std::string longTarget = "worksheets/" + std::string(50000000, 'a') + ".xml";
    const std::string workbook = head + "<workbook xmlns:r=\"" + kRel +
                                 "\"><sheets><sheet name=\"t\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    const auto workbookRels = [&](const std::string& extra) {
        return head + "<Relationships>" + extra + "<Relationship Id=\"rId1\" Type=\"" + kRel +
               "worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>";
    };
    const struct {
        const char* file;
        std::string packageRels;
        std::string workbookRels;
    } longTargets[] = {
        {"target-worksheet.xlsx", packageRels,
         workbookRels("<Relationship Id=\"rId9\" Type=\"" + kRel + "worksheet\" Target=\"" + longTarget + "\"/>")},
        {"target-workbook.xlsx",
         head + "<Relationships><Relationship Id=\"rId1\" Type=\"" + kRel + "officeDocument\" Target=\"" + longTarget +
             "\"/></Relationships>",
         workbookRels("")},
        {"target-image.xlsx", packageRels,
         workbookRels("<Relationship Id=\"rId9\" Type=\"" + kRel + "image\" Target=\"" + longTarget + "\"/>")},
    };
    for (const auto& t : longTargets) {
        const std::vector<std::pair<std::string, std::string>> parts = {{"_rels/.rels", t.packageRels},
                                                                        {"xl/workbook.xml", workbook},
                                                                        {"xl/_rels/workbook.xml.rels", t.workbookRels},
                                                                        {"xl/worksheets/sheet1.xml", sheetPart()}};
        if (!tavo::bench::writeZipParts(dir.filePath(QString::fromLatin1(t.file)), parts)) return false;
    }
    return true;
}

bool makeFixtures(const QDir& dir) {
    if (!tavo::bench::writeCodesXlsx(dir.filePath(QStringLiteral("codes.xlsx")))) return false;
    if (!tavo::bench::writeTextsXlsx(dir.filePath(QStringLiteral("texts.xlsx")))) return false;
    std::string codes;
    for (int r = 0; r < kRows; ++r) {
        codes += "<row r=\"" + std::to_string(r + 1) + "\"><c r=\"A" + std::to_string(r + 1) + "\"><v>" +
                 std::to_string(13900000000LL + r) + "</v></c>";
        for (int c = 1; c < kColumns; ++c)
            codes += "<c r=\"" + std::string(1, char('A' + c)) + std::to_string(r + 1) + "\" t=\"inlineStr\"><is><t>r" +
                     std::to_string(r) + "c" + std::to_string(c) + "</t></is></c>";
        codes += "</row>";
    }
    if (!writeBehindEntries(dir.filePath(QStringLiteral("entries.xlsx")), codes, kFillerEntries)) return false;
    return makeHostile(dir);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && !std::strcmp(argv[1], "--side")) return runSide(argv[2], QFile::decodeName(argv[3]));
    if (argc == 3 && !std::strcmp(argv[1], "--make")) return makeFixtures(QDir(QFile::decodeName(argv[2]))) ? 0 : 1;
    QCoreApplication app(argc, argv);
    const int reps = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QTemporaryDir temporary;
    const QDir dir(temporary.path());
    if (!makeFixtures(dir)) {
        std::fprintf(stderr, "cannot make the fixtures\n");
        return 1;
    }
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf(
        "every run, each a process of its own, the sides in turn; peak memory above the start; load %.2f %.2f %.2f\n",
        load[0], load[1], load[2]);
    shape(".xlsx numbers + codes (65,536 x 4, inline)", dir.filePath(QStringLiteral("codes.xlsx")), reps);
    shape(".xlsx Chinese texts (16,384 x 8, shared strings)", dir.filePath(QStringLiteral("texts.xlsx")), reps);
    shape(".xlsx numbers + codes behind 100,000 empty entries", dir.filePath(QStringLiteral("entries.xlsx")), reps);
    hostile("1,200,000 worksheet relationships", dir.filePath(QStringLiteral("relationships.xlsx")), reps);
    hostile("1,200,000 sheets of one relationship", dir.filePath(QStringLiteral("sheets.xlsx")), reps);
    hostile("the sheet behind 199,990 entries of a name of its FNV-1a hash",
            dir.filePath(QStringLiteral("colliding.xlsx")), reps);
    hostile("a worksheet relationship's target of 50,000,000 characters",
            dir.filePath(QStringLiteral("target-worksheet.xlsx")), reps);
    hostile("the workbook relationship's target of 50,000,000 characters",
            dir.filePath(QStringLiteral("target-workbook.xlsx")), reps);
    hostile("an image relationship's target of 50,000,000 characters (not followed)",
            dir.filePath(QStringLiteral("target-image.xlsx")), reps);
    getloadavg(load, 3);
    std::printf("load at the end %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    return 0;
}
