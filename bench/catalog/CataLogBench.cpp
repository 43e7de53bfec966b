// Times the directory-tree loaders on a store of our own, each beside raw SQLite reading the
// same rows through its C API into plain structs in the same run, and prints the ratio:
//   1. LoadML: the grouped card tree over `dirs` top-level directories holding `cards` cards
//      (the store reads one directory's cards per request, as the loader asks for them);
//   2. LoadCL: a tree of `tree` card directories (top-level ones with sub-directories).
// Each figure is the best of three runs.
//
//   bench_catalog [--cards N] [--dirs N] [--tree N]

#include "bench/support/SqliteExec.h"
#include "client/widgets/CataLog.h"
#include "client/widgets/KeyedTree.h"
#include "platform/core/Prompter.h"
#include "platform/store/DataSets.h"
#include "platform/store/Store.h"
#include "tests/support/ScriptedPrompter.h"

#include <QApplication>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace tavo;

namespace {

using tavo::bench::exec;

using Clock = std::chrono::steady_clock;

// Runs `work` three times and returns the shortest wall time in seconds. `out` starts at 1e100, so
// the first run always sets it. Each call must redo the whole job, because the fastest run is the
// one kept.
double best(const std::function<void()>& work) {
    double out = 1e100;
    for (int i = 0; i < 3; ++i) {
        const auto t0 = Clock::now();
        work();
        out = std::min(out, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return out;
}

// Pads to two digits, so 7 gives "07" and 12 gives "12". `fillTree` keeps its numbers within
// 1..99, so its codes stay two characters per level.
std::string code2(int n) {
    char b[16];
    std::snprintf(b, sizeof b, "%02d", n);
    return b;
}

// Directories 01..dirs, each holding cards/dirs cards (a fifth unsubscribed).
void fillCards(sqlite3* db, int dirs, int cards) {
    // Wrapping every insert in one transaction keeps SQLite from committing row by row.
    exec(db, "BEGIN");
    sqlite3_stmt* d = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO tblCdGroup (GpID, Name) VALUES (?1, ?2)", -1, &d, nullptr);
    for (int i = 1; i <= dirs; ++i) {
        const std::string code = code2(i), name = "目录" + std::to_string(i);
        sqlite3_bind_text(d, 1, code.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(d, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(d);
        sqlite3_reset(d);
    }
    sqlite3_finalize(d);
    sqlite3_stmt* c = nullptr;
    sqlite3_stmt* l = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO tblCdDat (Name, CellPhone, State) VALUES (?1, ?2, ?3)", -1, &c, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO tblCMIdx (GID, CellPhone) VALUES (?1, ?2)", -1, &l, nullptr);
    // With i = 3, the name is "刘" plus 3*7919 % 100000 = 23757, so "刘23757". Names repeat only
    // after the family and number pair recurs.
    static const char* family[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周"};
    for (int i = 0; i < cards; ++i) {
        // With i = 5, the number is "13910000005". Each card gets its own number, and that number
        // is the key used to join cards to directories.
        const std::string phone = "139" + std::to_string(10000000 + i);
        const std::string name = std::string(family[i % 10]) + std::to_string(i * 7919 % 100000);
        sqlite3_bind_text(c, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(c, 2, phone.c_str(), -1, SQLITE_TRANSIENT);
        // Every fifth card (i = 0, 5, 10, ...) gets State 1 and the rest get 0. `rawCards` counts
        // only State 0, so 100,000 cards give 80,000.
        sqlite3_bind_int(c, 3, i % 5 == 0 ? 1 : 0);
        sqlite3_step(c);
        sqlite3_reset(c);
        // Cards are dealt round-robin to group IDs 1..dirs: with 50 directories, card 50 goes to
        // GID 1 and card 51 to GID 2. This relies on `tblCdGroup` IDs running 1..dirs in the order
        // inserted above.
        sqlite3_bind_int(l, 1, 1 + i % dirs);
        sqlite3_bind_text(l, 2, phone.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(l);
        sqlite3_reset(l);
    }
    sqlite3_finalize(c);
    sqlite3_finalize(l);
    exec(db, "COMMIT");
}

// Top-level directories with sub-directories until `total` rows exist.
void fillTree(sqlite3* db, int total) {
    exec(db, "BEGIN");
    // Clears the directories `fillCards` made, so `LoadCL` reads only the tree rows. Cards and
    // their links stay in place.
    exec(db, "DELETE FROM tblCdGroup");
    sqlite3_stmt* d = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO tblCdGroup (GpID, Name) VALUES (?1, ?2)", -1, &d, nullptr);
    int made = 0;
    // Each top number first writes its own row (sub 0, code "07") and then sub-directories
    // "0701".."0799". With `total` = 5000, tops 1..50 make 100 rows each, which is 50 top-level
    // directories with 99 children apiece.
    for (int top = 1; top <= 99 && made < total; ++top) {
        for (int sub = 0; sub <= 99 && made < total; ++sub) {
            const std::string code = code2(top) + (sub == 0 ? "" : code2(sub));
            const std::string name = "目录" + code;
            sqlite3_bind_text(d, 1, code.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(d, 2, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(d);
            sqlite3_reset(d);
            ++made;
        }
    }
    sqlite3_finalize(d);
    exec(db, "COMMIT");
}

struct RawCard {
    long long id;
    std::string name, phone;
    int state;
};
struct RawDir {
    long long id;
    std::string code, name;
};

// Copies every directory row into owned strings, ordered by code. Both raw baselines use it, so
// its cost is part of each raw figure.
std::vector<RawDir> rawDirs(sqlite3* db) {
    std::vector<RawDir> out;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT ID, GpID, Name FROM tblCdGroup ORDER BY GpID", -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW)
        out.push_back({sqlite3_column_int64(s, 0), reinterpret_cast<const char*>(sqlite3_column_text(s, 1)),
                       reinterpret_cast<const char*>(sqlite3_column_text(s, 2))});
    sqlite3_finalize(s);
    return out;
}

// The raw counterpart of `LoadML`'s per-directory requests. One statement is prepared once and,
// for each directory, bound to its ID, stepped to the end, then reset. Each directory's cards are
// materialised in name order before the State 0 cards are counted.
size_t rawCards(sqlite3* db) {
    size_t n = 0;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT c.ID, c.Name, c.CellPhone, c.State FROM tblCdDat c WHERE c.CellPhone IN "
                       "(SELECT CellPhone FROM tblCMIdx WHERE GID = ?1) ORDER BY c.Name",
                       -1, &s, nullptr);
    for (const RawDir& d : rawDirs(db)) {
        std::vector<RawCard> cards;
        sqlite3_bind_int64(s, 1, d.id);
        while (sqlite3_step(s) == SQLITE_ROW)
            cards.push_back({sqlite3_column_int64(s, 0), reinterpret_cast<const char*>(sqlite3_column_text(s, 1)),
                             reinterpret_cast<const char*>(sqlite3_column_text(s, 2)), sqlite3_column_int(s, 3)});
        // The reset lets the same statement be rebound for the next directory. The bind above then
        // replaces the old ID.
        sqlite3_reset(s);
        n += size_t(std::count_if(cards.begin(), cards.end(), [](const RawCard& c) { return c.state == 0; }));
    }
    sqlite3_finalize(s);
    return n;
}

// Looks only at name/value pairs. A name in the last position, or one that is absent, yields
// `fallback`. A non-numeric value becomes 0 through `atoi`.
int intArg(int argc, char** argv, const char* name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return std::atoi(argv[i + 1]);
    return fallback;
}

}  // namespace

int main(int argc, char** argv) {
    // Must be set before `QApplication` is built, so the widgets run with no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int cards = intArg(argc, argv, "--cards", 100000);
    const int dirs = intArg(argc, argv, "--dirs", 50);
    const int treeRows = intArg(argc, argv, "--tree", 5000);

    // `tmp` and the store inside it are deleted when `main` returns.
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("StanDard.mdb"));
    QString error;
    if (!CreateStore(path, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    sqlite3* raw = nullptr;
    // This raw handle fills the same file `CreateStore` made. `DataSets` is opened only after
    // filling, so it sees every row.
    sqlite3_open(path.toUtf8().constData(), &raw);
    fillCards(raw, dirs, cards);

    DataSets ds;
    if (!ds.DatInit(DataSets::ConnectionString(path)) || !ds.DatQefInit(DataSets::ConnectionString(path))) {
        std::fprintf(stderr, "%s\n", qPrintable(ds.lastError()));
        return 1;
    }
    ScriptedPrompter prompter;
    CataLog::Deps deps{prompter};
    // The loader's per-directory request: the directory ID is passed to the "CardData" query as
    // text.
    deps.cardsOf = [&ds](qint64 id) { return ds.GetRs(QStringLiteral("CardData"), QString::number(id)); };
    CataLog catalog(deps);
    KeyedTree tree;

    int nodes = 0;
    // Each of the three runs fetches fresh rows and reloads the same tree. `nodes` keeps the last
    // run's count.
    const double ml = best([&] {
        RecordsetPtr rows = ds.GetRs(QStringLiteral("CataLog"));
        catalog.LoadML(&tree, *rows, QStringLiteral("GpID"), QStringLiteral("Name"));
        nodes = tree.nodeCount();
    });
    size_t rawN = 0;
    const double mlRaw = best([&] { rawN = rawCards(raw); });
    std::printf("LoadML  %d directories, %d cards (%d nodes): %.3f s; raw SQLite %zu cards: %.3f s; ratio %.1f\n", dirs,
                cards, nodes, ml, rawN, mlRaw, ml / mlRaw);

    // Runs after the `LoadML` timing because it replaces the directories that load depends on.
    fillTree(raw, treeRows);
    const double cl = best([&] {
        RecordsetPtr rows = ds.GetRs(QStringLiteral("CataLog"));
        catalog.LoadCL(&tree, *rows, QStringLiteral("GpID"), QStringLiteral("Name"));
        nodes = tree.nodeCount();
    });
    size_t dirN = 0;
    // The baseline reads only the directory rows, the same `tblCdGroup` rows that `LoadCL` is
    // given.
    const double clRaw = best([&] { dirN = rawDirs(raw).size(); });
    std::printf("LoadCL  %d directories (%d nodes): %.4f s; raw SQLite %zu rows: %.4f s; ratio %.1f\n", treeRows, nodes,
                cl, dirN, clRaw, cl / clRaw);
    sqlite3_close(raw);
    return 0;
}
