// The card page on a store of `cards` cards, each step beside raw SQLite doing the same reads
// and writes through its C API on a copy of the same store, in the same run (the floor); time
// and peak resident memory above the level before the step, best of three, the ratios, and
// ours' longest stretch without a turn of the event loop (a 10 ms timer on the window's
// thread; the floor runs in one piece, so its stretch is its time):
//   1. show directory 01 (every card, in name order);
//   2. a find by name;
//   3. select all + copy + paste into an empty directory (which is shown afterwards);
//   4. delete that directory (its links go or move to the root, in one transaction).
// Two shapes: "one" (directory 01 holds every card and nothing else is linked) and "spread"
// (directory 01 holds every card, and each card is also in one of 49 other directories, so
// there are twice the links).
// Ours runs the real page: the grid view is attached and shown (offscreen) and painted after
// each step, as the user waits for it. The raw side reads its rows into reserved structs and
// sorts them in the same pinyin order (zh_CN collation sort keys) the page shows.
//
//   bench_addressbook [--cards N] [--shape one|spread]   (no --shape: both)

#include "bench/support/ChildMeasure.h"
#include "bench/support/SqliteExec.h"
#include "bench/support/StoreTwins.h"
#include "bench/support/TimerStretches.h"
#include "client/addressbook/CardPage.h"
#include "client/addressbook/CardPageController.h"
#include "client/widgets/KeyedTree.h"
#include "platform/core/Prompter.h"
#include "platform/store/DataSets.h"
#include "tests/support/ScriptedPrompter.h"

#include <QApplication>
#include <QCollator>
#include <QLocale>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

using namespace tavo;

namespace {

using bench::exec;
using bench::Figures;
using bench::measure;

void fill(sqlite3* db, int cards, bool spread) {
    exec(db, "BEGIN; DELETE FROM tblCdGroup;");
    sqlite3_stmt* d = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO tblCdGroup (ID, GpID, Name) VALUES (?1, ?2, ?3)", -1, &d, nullptr);
    for (int i = 1; i <= 51; ++i) {
        char code[8];
        std::snprintf(code, sizeof code, "%02d", i);
        const std::string name = i == 51 ? "目标" : "目录" + std::to_string(i);
        sqlite3_bind_int(d, 1, i);
        sqlite3_bind_text(d, 2, code, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(d, 3, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(d);
        sqlite3_reset(d);
    }
    sqlite3_finalize(d);
    sqlite3_stmt* c = nullptr;
    sqlite3_stmt* l = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO tblCdDat (Name, CellPhone, State, Company) VALUES (?1, ?2, 0, ?3)", -1, &c,
                       nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO tblCMIdx (GID, CellPhone) VALUES (?1, ?2)", -1, &l, nullptr);
    static const char* family[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周"};
    for (int i = 0; i < cards; ++i) {
        const std::string phone = "139" + std::to_string(10000000 + i);
        const std::string name = std::string(family[i % 10]) + std::to_string(i * 7919 % 100000);
        sqlite3_bind_text(c, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(c, 2, phone.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(c, 3, "某某有限公司", -1, SQLITE_STATIC);
        sqlite3_step(c);
        sqlite3_reset(c);
        for (const int gid : {1, 2 + i % 49}) {
            if (gid != 1 && !spread) break;
            sqlite3_bind_int(l, 1, gid);
            sqlite3_bind_text(l, 2, phone.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(l);
            sqlite3_reset(l);
        }
    }
    sqlite3_finalize(c);
    sqlite3_finalize(l);
    exec(db, "COMMIT");
}

struct RawCard {
    long long id;
    std::string name, phone, company, note;
    int state;
};

std::vector<RawCard> rawRead(sqlite3* db, int gid, const char* contains) {
    static const char* kFilter =
        " FROM tblCdDat WHERE CellPhone IN (SELECT CellPhone FROM tblCMIdx WHERE GID = ?1) AND (?2 IS NULL OR "
        "instr(Name, ?2) > 0)";
    auto bind = [gid, contains](sqlite3_stmt* s) {
        sqlite3_bind_int(s, 1, gid);
        if (contains)
            sqlite3_bind_text(s, 2, contains, -1, SQLITE_STATIC);
        else
            sqlite3_bind_null(s, 2);
    };
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, (std::string("SELECT count(*)") + kFilter).c_str(), -1, &s, nullptr);
    bind(s);
    const long long count = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : 0;
    sqlite3_finalize(s);

    std::vector<RawCard> rows;
    rows.reserve(std::size_t(count));
    sqlite3_prepare_v2(db, (std::string("SELECT ID, Name, CellPhone, Company, Note, State") + kFilter).c_str(), -1, &s,
                       nullptr);
    bind(s);
    auto text = [s](int c) {
        const unsigned char* t = sqlite3_column_text(s, c);
        return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
    };
    while (sqlite3_step(s) == SQLITE_ROW)
        rows.push_back({sqlite3_column_int64(s, 0), text(1), text(2), text(3), text(4), sqlite3_column_int(s, 5)});
    sqlite3_finalize(s);

    // Pinyin order, as the page shows names: one collation sort key per row, then the rows
    // moved into key order.
    const QCollator collator{QLocale(QLocale::Chinese, QLocale::China)};
    std::vector<QCollatorSortKey> keys;
    keys.reserve(rows.size());
    for (const RawCard& r : rows) keys.push_back(collator.sortKey(QString::fromStdString(r.name)));
    std::vector<std::size_t> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&keys](std::size_t a, std::size_t b) { return keys[a].compare(keys[b]) < 0; });
    std::vector<RawCard> sorted;
    sorted.reserve(rows.size());
    for (const std::size_t i : order) sorted.push_back(std::move(rows[i]));
    return sorted;
}

void rawPaste(sqlite3* db, const std::vector<RawCard>& cards, int gid) {
    exec(db, "BEGIN");
    sqlite3_stmt* add = nullptr;
    sqlite3_stmt* root = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO tblCMIdx (GID, CellPhone) VALUES (?1, ?2)", -1, &add, nullptr);
    sqlite3_prepare_v2(db, "DELETE FROM tblCMIdx WHERE GID=0 AND CellPhone=?1", -1, &root, nullptr);
    for (const RawCard& c : cards) {
        sqlite3_bind_int(add, 1, gid);
        sqlite3_bind_text(add, 2, c.phone.c_str(), -1, SQLITE_STATIC);
        sqlite3_step(add);
        sqlite3_reset(add);
        sqlite3_bind_text(root, 1, c.phone.c_str(), -1, SQLITE_STATIC);
        sqlite3_step(root);
        sqlite3_reset(root);
    }
    sqlite3_finalize(add);
    sqlite3_finalize(root);
    exec(db, "COMMIT");
}

void rawDelete(sqlite3* db, int gid) {
    const std::string g = std::to_string(gid);
    exec(db, ("BEGIN; DELETE FROM tblCdGroup WHERE ID=" + g + "; DELETE FROM tblCMIdx WHERE GID=" + g +
              " AND EXISTS (SELECT 1 FROM tblCMIdx o WHERE o.CellPhone=tblCMIdx.CellPhone AND o.GID<>" + g +
              "); UPDATE tblCMIdx SET GID=0 WHERE GID=" + g + "; COMMIT;")
                 .c_str());
}

// The longest stretch without a turn over every run of a step (wall and the thread's CPU time).
struct Stretch {
    double wallMs = 0, cpuMs = 0;
    void keep(const bench::TimerStretches& t) {
        wallMs = std::max(wallMs, t.wallMs());
        cpuMs = std::max(cpuMs, t.cpuMs());
    }
};

void report(const char* what, const Figures& ours, const Stretch& stretch, const Figures& raw) {
    std::printf(
        "%-30s ours %.3f s, longest stretch %.0f ms (%.0f ms CPU), %ld KiB peak; floor (raw SQLite, in one "
        "piece) %.3f s, %ld KiB peak; ratio %.2f time, %.2f stretch, %.1f memory\n",
        what, ours.secs, stretch.wallMs, stretch.cpuMs, ours.peakKiB, raw.secs, raw.peakKiB, ours.secs / raw.secs,
        stretch.wallMs / 1e3 / raw.secs, raw.peakKiB > 0 ? double(ours.peakKiB) / double(raw.peakKiB) : 0.0);
    std::fflush(stdout);
}

constexpr int kRuns = 3;

// Keeps the fastest run's time and the highest peak of all runs (a later run may reuse memory
// an earlier one freed).
void keep(Figures& b, const Figures& f, int run) {
    const long peak = std::max({0L, f.peakKiB, run == 0 ? 0L : b.peakKiB});
    if (run == 0 || f.secs < b.secs) b = f;
    b.peakKiB = peak;
}

// The best of kRuns measured runs of work, each after its untimed setup; with stretch, the
// longest stretch without a turn of any run.
Figures best(const std::function<void()>& setup, const std::function<void()>& work, Stretch* stretch = nullptr) {
    Figures b;
    bench::TimerStretches watch;
    for (int r = 0; r < kRuns; ++r) {
        setup();
        if (stretch) watch.start();
        keep(b, measure(work), r);
        if (stretch) {
            watch.stop();
            stretch->keep(watch);
        }
    }
    return b;
}

int runShape(int cards, bool spread) {
    std::printf("%d cards, shape \"%s\"\n", cards, spread ? "spread" : "one");
    bench::StoreTwins twins;
    if (!twins.open([cards, spread](sqlite3* db) { fill(db, cards, spread); })) return 1;
    sqlite3* raw = twins.raw;
    auto& store = twins.store;
    ScriptedPrompter prompter;  // answers every question with its first button (OK)
    CardPage view;
    KeyedTree& tree = *view.tree();
    CardPageController page(CardPageController::Deps{prompter, store}, tree);
    view.setController(&page, {});
    view.resize(1000, 700);
    view.show();
    page.LoadCardPage();
    QApplication::processEvents();
    // The user waits until the page is painted again.
    auto painted = [] { QApplication::processEvents(); };
    auto nothing = [] {};

    std::vector<RawCard> shown;
    Stretch showStretch;
    const Figures showOurs = best(
        nothing,
        [&] {
            tree.setCurrentItem(tree.node(QStringLiteral("01K")));
            page.showSelected();
            painted();
        },
        &showStretch);
    report("show a directory of all cards", showOurs, showStretch,
           best(nothing, [&] { shown = rawRead(raw, 1, nullptr); }));
    std::printf("  (%d rows shown, %zu read raw)\n", page.grid().rowCount(), shown.size());

    Stretch findStretch;
    const Figures findOurs = best(
        nothing,
        [&] {
            page.find(QStringLiteral("123"), QStringLiteral("姓名"));
            painted();
        },
        &findStretch);
    report("find by name", findOurs, findStretch, best(nothing, [&] { rawRead(raw, 1, "123"); }));
    std::printf("  (%d rows found)\n", page.grid().rowCount());

    // Paste into directory 51 and delete it, three times over: before each round directory 51
    // is made again (untimed) on both sides.
    auto makeTarget = [&] {
        exec(raw, "INSERT OR IGNORE INTO tblCdGroup (ID, GpID, Name) VALUES (51, '51', '目标')");
        sqlite3* db = nullptr;
        sqlite3_open(twins.ours.toUtf8().constData(), &db);
        exec(db, "INSERT OR IGNORE INTO tblCdGroup (ID, GpID, Name) VALUES (51, '51', '目标')");
        sqlite3_close(db);
        page.LoadCardPage();
        tree.setCurrentItem(tree.node(QStringLiteral("01K")));
        page.showSelected();
        painted();
    };
    Figures pasteOurs, pasteRaw, deleteOurs, deleteRaw;
    Stretch pasteStretch, deleteStretch;
    bench::TimerStretches watch;
    for (int r = 0; r < kRuns; ++r) {
        makeTarget();
        QList<int> all;
        all.reserve(page.grid().rowCount());
        for (int row = 0; row < page.grid().rowCount(); ++row) all << row;
        watch.start();
        keep(pasteOurs, measure([&] {
                 page.copyCards(all);
                 // The tree's choice is shown from the event loop, before the paste can come.
                 tree.setCurrentItem(tree.node(QStringLiteral("51K")));
                 painted();
                 page.paste();
                 painted();
             }),
             r);
        watch.stop();
        pasteStretch.keep(watch);
        keep(pasteRaw, measure([&] {
                 rawPaste(raw, shown, 51);
                 rawRead(raw, 51, nullptr);
             }),
             r);
        if (r == 0) std::printf("  (%d rows in the target)\n", page.grid().rowCount());
        watch.start();
        keep(deleteOurs, measure([&] {
                 page.mnuDelCL();
                 painted();
             }),
             r);
        watch.stop();
        deleteStretch.keep(watch);
        keep(deleteRaw, measure([&] { rawDelete(raw, 51); }), r);
    }
    report("select all + copy + paste", pasteOurs, pasteStretch, pasteRaw);
    report("delete that directory", deleteOurs, deleteStretch, deleteRaw);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int cards = 100000;
    QByteArray shape;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--cards") == 0) cards = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--shape") == 0) shape = argv[i + 1];
    }
    int rc = 0;
    if (shape.isEmpty() || shape == "one") rc |= runShape(cards, false);
    if (shape.isEmpty() || shape == "spread") rc |= runShape(cards, true);
    return rc;
}
