// The send window opened from the card page with cards picked ("短信发送" over a selection of
// the shown cards), to the window shown and painted: the page's hand-over of the picked cards,
// the window built and loaded with them, and its first paint. At 315, 5,000 and 25,000 cards,
// all of them picked, on a store holding just those cards and on one holding 100,000.
//
// The floor, in the same run: the same numbers and names read from the store into a list with
// raw SQLite (one prepared query, rows into reserved structs; the better of two plans: the
// directory's links joined to the cards, which stops after the rows asked for, and the cards
// filtered by the directory's numbers). Time and peak resident memory above the level before the
// step; best of five.
//
// A window cannot be built, laid out and painted in the time a few hundred rows take to read, so
// the same window opened with no recipient is measured too: what is left of ours beyond it is
// the part the picked cards cost, and it is shown beside the floor as well.
//
//   send_window_open_bench [--big N]

#include "bench/support/ChildMeasure.h"
#include "bench/support/SqliteExec.h"
#include "bench/support/StoreTwins.h"
#include "client/addressbook/CardPage.h"
#include "client/addressbook/CardPageController.h"
#include "client/send/CardDirectory.h"
#include "client/send/frmSend.h"
#include "client/widgets/KeyedTree.h"
#include "platform/store/DataSets.h"
#include "tests/support/FixedClock.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/SendFakes.h"

#include <QApplication>
#include <QPointer>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace tavo;
using bench::exec;
using bench::Figures;
using bench::measure;

namespace {

void fill(sqlite3* db, int cards) {
    exec(db, "BEGIN; DELETE FROM tblCdGroup; INSERT INTO tblCdGroup (ID, GpID, Name) VALUES (1, '01', '客户');");
    sqlite3_stmt* c = nullptr;
    sqlite3_stmt* l = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO tblCdDat (Name, CellPhone, State, Company) VALUES (?1, ?2, 0, ?3)", -1, &c,
                       nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO tblCMIdx (GID, CellPhone) VALUES (1, ?1)", -1, &l, nullptr);
    static const char* family[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周"};
    for (int i = 0; i < cards; ++i) {
        const std::string phone = "139" + std::to_string(10000000 + i);
        const std::string name = std::string(family[i % 10]) + std::to_string(i * 7919 % 100000);
        sqlite3_bind_text(c, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(c, 2, phone.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(c, 3, "某某有限公司", -1, SQLITE_STATIC);
        sqlite3_step(c);
        sqlite3_reset(c);
        sqlite3_bind_text(l, 1, phone.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(l);
        sqlite3_reset(l);
    }
    sqlite3_finalize(c);
    sqlite3_finalize(l);
    exec(db, "COMMIT");
}

struct RawRecipient {
    std::string number, name;
    int state;
};

// The floor: the picked cards' numbers and names into a list.
const char* const kRawPlans[] = {
    "SELECT d.CellPhone, d.Name, d.State FROM tblCMIdx i JOIN tblCdDat d ON d.CellPhone = i.CellPhone "
    "WHERE i.GID = 1 LIMIT ?1",
    "SELECT CellPhone, Name, State FROM tblCdDat WHERE CellPhone IN (SELECT CellPhone FROM tblCMIdx WHERE GID = 1) "
    "LIMIT ?1",
};

std::vector<RawRecipient> rawRead(sqlite3* db, int limit, const char* plan) {
    std::vector<RawRecipient> out;
    out.reserve(size_t(limit));
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, plan, -1, &s, nullptr);
    sqlite3_bind_int(s, 1, limit);
    auto text = [s](int c) {
        const unsigned char* t = sqlite3_column_text(s, c);
        return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
    };
    while (sqlite3_step(s) == SQLITE_ROW) out.push_back({text(0), text(1), sqlite3_column_int(s, 2)});
    sqlite3_finalize(s);
    return out;
}

constexpr int kRuns = 5;

void run(int storeCards, const std::vector<int>& picks) {
    bench::StoreTwins twins;
    if (!twins.open([storeCards](sqlite3* db) { fill(db, storeCards); })) return;
    ScriptedPrompter prompter;
    FixedClock clock{QDateTime(QDate(2026, 3, 10), QTime(14, 30, 0))};
    test::ScriptedKeywordClient keyword;
    test::RecordingBatchLink batch;
    std::unique_ptr<ICardDirectory> cards = makeStoreCardDirectory(twins.store);
    QWidget owner;
    owner.resize(800, 600);
    owner.show();
    QPointer<frmSend> window;

    CardPageController::Deps deps{prompter, twins.store};
    auto openWindow = [&](const SendWindowRequest& request) {
        ComposeController::Deps compose{prompter, clock, keyword, batch, *cards, {}, [] {}, nullptr, {}};
        window = new frmSend(SendWindowController::Deps{compose, {}, {}, {}}, &owner);
        window->open(request);
    };
    deps.sendCards = [&](const QList<ChosenCard>& chosen) {
        // What the main window's hook does with the page's hand-over.
        SendWindowRequest request;
        request.callingControl = QStringLiteral("vfgCB");
        for (const ChosenCard& c : chosen) request.recipients.append({c.number, c.name, c.state});
        openWindow(request);
    };
    CardPage view;
    KeyedTree& tree = *view.tree();
    CardPageController page(deps, tree);
    view.setController(&page, {});
    view.resize(1000, 700);
    view.show();
    page.LoadCardPage();
    tree.setCurrentItem(tree.node(QStringLiteral("01K")));
    page.showSelected();
    QApplication::processEvents();

    for (const int n : picks) {
        QList<int> rows;
        for (int r = 0; r < n && r < page.grid().rowCount(); ++r) rows << r;
        Figures ours, floor, bare;
        int listed = 0;
        size_t rawRows = 0;
        // The three run in turn, so that a change of the machine's load meets them alike.
        for (int r = 0; r < kRuns; ++r) {
            // The window alone: opened from the main window's menu, with no recipient.
            const Figures b = measure([&] {
                openWindow(SendWindowRequest{});
                QApplication::processEvents();
            });
            if (r == 0 || b.secs < bare.secs) bare = b;
            delete window.data();
            const Figures f = measure([&] {
                page.sendToCards(rows);
                QApplication::processEvents();  // shown and painted
            });
            if (r == 0 || f.secs < ours.secs) ours = f;
            if (window) {
                listed = window->controller().list().count();
                delete window.data();
            }
            for (const char* plan : kRawPlans) {
                std::vector<RawRecipient> raw;
                const Figures g = measure([&] { raw = rawRead(twins.raw, n, plan); });
                if ((r == 0 && plan == kRawPlans[0]) || g.secs < floor.secs) floor = g;
                rawRows = raw.size();
            }
        }
        const double cardsPart = std::max(0.0, ours.secs - bare.secs);
        std::printf(
            "%6d cards picked of %6d: ours %.1f ms, peak +%ld KiB (%d listed); floor %.2f ms, peak +%ld KiB (%zu "
            "read); ratio %.2f\n"
            "        the window alone %.1f ms; ours beyond it %.2f ms, ratio to the floor %.2f\n",
            n, storeCards, ours.secs * 1000, ours.peakKiB, listed, floor.secs * 1000, floor.peakKiB, rawRows,
            ours.secs / floor.secs, bare.secs * 1000, cardsPart * 1000, cardsPart / floor.secs);
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int big = 100000;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--big") == 0) big = std::atoi(argv[i + 1]);
    std::printf("Send window opened from the card page with cards picked (best of %d)\n", kRuns);
    for (const int n : {315, 5000, 25000}) run(n, {n});
    run(big, {315, 5000, 25000});
    return 0;
}
