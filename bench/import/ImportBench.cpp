// Numbers from files, each figure beside the floor of the same work measured in the same run;
// every figure is the best of `repetitions` runs (default 3; one at 10,000,000 lines), each in
// a child process of its own, with its time and peak resident memory above the level before
// the step:
// - a text file of 25,000 numbers (no final line break, so within the limit) imported into a
//   recipient list that holds 200,000 already, beside a plain loop reading the same lines,
//   trimming them, testing the number rule and inserting them into a set of the 200,000;
// - a text file of 1,000,000 lines through the text-file reader alone, beside a plain loop
//   reading lines;
// - at 1,000,000 and 10,000,000 lines: the file previewed in the number import window (shown),
//   beside a byte loop over the file reading lines, trimming them, testing the number rule and
//   keeping the numbers taken as 64-bit integers (the two alternated), with the longest stretch
//   without a turn of the event loop, the view's painting inside a turn included, in wall time
//   and in the CPU time of the window's thread; then the preview handed over by "导入" to the
//   send window's list (both windows shown, the event loop turning), beside a loop keeping the
//   first of each number through a hash set into a list. Bytes per number are the step's peak
//   over the number of lines; "longest still" is the longest stretch of the hand-over in which
//   the event loop did not turn, with the longest in the import window's own part ("导入", the
//   result taken, the window deleted) and in the send window's (its list taking the numbers,
//   the list view's work inside a turn included) given apart, and the machine's load beside it.
// Run: bench_import [repetitions] [preview]   ("preview": the previews alone, `repetitions` at
// every size)
#include "bench/support/ChildMeasure.h"
#include "bench/support/Stretches.h"
#include "client/common/Session.h"
#include "client/send/CardDirectory.h"
#include "client/send/ComposePage.h"
#include "client/send/FrmAddClNum.h"
#include "client/send/RecipientFileImport.h"
#include "client/send/frmSend.h"
#include "client/widgets/UniformGridView.h"
#include "platform/core/Prompter.h"
#include "platform/sheets/TextLineReader.h"
#include "tests/support/FixedClock.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/SendFakes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using namespace tavo;
using tavo::bench::Figures;

class NoCards final : public ICardDirectory {
public:
    std::optional<CardInfo> find(const QString&) override { return std::nullopt; }
    QSet<QString> barredNumbers() override { return {}; }
};

QString writeLines(const QString& path, qint64 first, qint64 n) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QByteArray chunk;
    for (qint64 i = 0; i < n; ++i) {
        chunk += QByteArray::number(first + i);
        if (i + 1 < n) chunk += "\r\n";
        if (chunk.size() > (1 << 20)) {
            f.write(chunk);
            chunk.clear();
        }
    }
    f.write(chunk);
    return path;
}

bool numberRule(QStringView t) {
    if (t.size() != 11 || t.front() != QLatin1Char('1')) return false;
    return std::all_of(t.begin(), t.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

// A line loop making a QString of each line: the reference of the 25,000-line import, which
// makes one for every number it keeps.
template <typename Take>
long long qtLines(const QString& path, Take take) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    long long n = 0;
    char buf[4096];
    qint64 len = 0;
    while ((len = f.readLine(buf, sizeof buf)) > 0) {
        const QString line = QString::fromLatin1(buf, len);
        const QStringView t = QStringView(line).trimmed();
        ++n;
        if (numberRule(t)) take(t);
    }
    return n;
}

// The floor of reading a number file: big reads, lines found with memchr, blanks and the line
// end cut off, the rule tested on the bytes and the number kept as an integer.
long long byteLines(const char* path, std::vector<unsigned long long>* kept) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return -1;
    std::vector<char> buf(1 << 20);
    size_t have = 0;
    long long lines = 0;
    bool eof = false;
    while (!eof || have > 0) {
        if (!eof) {
            const size_t got = std::fread(buf.data() + have, 1, buf.size() - have, f);
            have += got;
            eof = got == 0;
        }
        const char* p = buf.data();
        const char* end = p + have;
        for (;;) {
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
            if (!nl && !eof) break;  // a partial line waits for the next read
            const char* e = nl ? nl : end;
            const char* b = p;
            while (e > b && (e[-1] == '\r' || e[-1] == ' ')) --e;
            while (b < e && *b == ' ') ++b;
            ++lines;
            if (e - b == 11 && *b == '1') {
                unsigned long long v = 0;
                bool digits = true;
                for (const char* c = b; c < e && digits; ++c) {
                    digits = unsigned(*c - '0') < 10;
                    v = v * 10 + unsigned(*c - '0');
                }
                if (digits) kept->push_back(v);
            }
            if (!nl) {
                p = end;
                break;
            }
            p = nl + 1;
        }
        have = size_t(end - p);
        std::memmove(buf.data(), p, have);
        if (eof && p == end) break;
    }
    std::fclose(f);
    return lines;
}

// The floor of the hand-over: the first of each number kept, in order, through a hash set.
std::vector<unsigned long long> firstOfEach(const std::vector<unsigned long long>& numbers) {
    size_t width = 16;
    while (width < numbers.size() * 2) width *= 2;
    std::vector<unsigned long long> set(width, 0);
    std::vector<unsigned long long> out;
    out.reserve(numbers.size());
    for (const unsigned long long v : numbers) {
        unsigned long long h = v * 0x9E3779B97F4A7C15ull;
        for (size_t s = size_t(h >> 20) & (width - 1);; s = (s + 1) & (width - 1)) {
            if (set[s] == 0) {
                set[s] = v + 1;
                out.push_back(v);
                break;
            }
            if (set[s] == v + 1) break;
        }
    }
    return out;
}

void report(const char* what, const char* reference, const Figures& ours, const Figures& ref) {
    std::printf("%-44s ours %8.1f ms, %7ld KiB peak;  %-26s %8.1f ms, %7ld KiB peak;  ratio %5.2f time, %5.2f memory\n",
                what, ours.secs * 1000, ours.peakKiB, reference, ref.secs * 1000, ref.peakKiB, ours.secs / ref.secs,
                ref.peakKiB > 0 ? double(ours.peakKiB) / double(ref.peakKiB) : 0.0);
}

// The machine's load over the last minute, as uptime gives it.
QByteArray loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly)) return "?";
    return f.readAll().split(' ').value(0);
}

double bytesPer(const Figures& f, qint64 n) {
    return double(f.peakKiB) * 1024.0 / double(n);
}

// The send window with fakes behind it, for the hand-over.
struct SendWindowRig {
    FixedClock clock{QDateTime(QDate(2026, 3, 10), QTime(10, 0))};
    test::ScriptedKeywordClient keyword;
    test::RecordingBatchLink batch;
    NoCards cards;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int reps = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    // "preview": the previews alone, every size with `reps` runs.
    const bool previewOnly = argc > 2 && std::strcmp(argv[2], "preview") == 0;
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    NoCards cards;

    const QString oneM = writeLines(dir.filePath(QStringLiteral("1m.txt")), 13000000000LL, 1000000);
    if (!previewOnly) {
        // ---- 25,000 numbers into 200,000 -------------------------------------------------------------
        const QString small = writeLines(dir.filePath(QStringLiteral("25k.txt")), 13100000000LL, 25000);
        QList<RecipientItem> existing;
        for (int i = 0; i < 200000; ++i) {
            const QString n = QString::number(13000000000LL + i);
            existing.append({n, n, kIconCard});
        }
        const Figures importOurs = bench::best(reps, [&] {
            RecipientListModel list;
            list.addBatch(existing);
            RecipientFileImport import({prompter, cards, [] {}}, list);
            bench::beginMeasure();
            import.importFile(small);
            return bench::endMeasure(list.count());
        });
        const Figures importRef = bench::best(reps, [&] {
            QSet<QString> set;
            for (const RecipientItem& it : existing) set.insert(it.number);
            bench::beginMeasure();
            qtLines(small, [&](QStringView t) { set.insert(t.toString()); });
            return bench::endMeasure(set.size());
        });
        if (importOurs.rows != 225000 || importRef.rows != 225000)
            std::printf("unexpected list sizes %lld %lld\n", importOurs.rows, importRef.rows);
        report("25,000-line text into a list of 200,000", "line loop + set inserts", importOurs, importRef);

        // ---- 1,000,000 lines through the reader ------------------------------------------------------
        const Figures readerOurs = bench::best(reps, [&] {
            bench::beginMeasure();
            sheets::TextLineReader reader;
            reader.open(oneM);
            QString line;
            long long pieces = 0;
            while (reader.next(&line)) ++pieces;
            return bench::endMeasure(pieces);
        });
        const Figures readerRef = bench::best(reps, [&] {
            bench::beginMeasure();
            return bench::endMeasure(qtLines(oneM, [](QStringView) {}));
        });
        report("1,000,000 lines through the text-file reader", "QString line loop", readerOurs, readerRef);
    }

    // ---- preview and hand-over at 1,000,000 and 10,000,000 lines ---------------------------------
    for (const qint64 lines : {qint64(1000000), qint64(10000000)}) {
        const int r = lines > 1000000 && !previewOnly ? 1 : reps;
        const QString path = lines == 1000000
                                 ? oneM
                                 : writeLines(dir.filePath(QStringLiteral("%1.txt").arg(lines)), 13000000000LL, lines);
        const QByteArray native = QFile::encodeName(path);

        // Ours and the floor alternated, so a change in the machine's load meets both alike; the
        // best time of each, and the longest stretch of any run of ours.
        const auto previewRun = [&] {
            // A stretch runs from the start of one turn to the start of the next, so the view's
            // work inside a turn (laying out and painting the rows added) counts too.
            bench::Stretches stretches;
            FrmAddClNum window({prompter, [&] {
                                    stretches.turn();
                                    QCoreApplication::processEvents();
                                }});
            window.show();
            QCoreApplication::processEvents();
            bench::beginMeasure();
            stretches.restart();
            window.controller().browse(path);
            // The rows of the last stretch painted as well.
            QCoreApplication::processEvents();
            stretches.note();
            Figures f = bench::endMeasure(window.controller().preview()->count());
            f.stageMs[0] = stretches.longestMs;
            f.stageMs[1] = stretches.longestCpuMs;
            f.stageMs[2] = stretches.turns;
            return f;
        };
        const auto previewFloor = [&] {
            std::vector<unsigned long long> kept;
            bench::beginMeasure();
            byteLines(native.constData(), &kept);
            return bench::endMeasure(static_cast<long long>(kept.size()));
        };
        std::vector<Figures> preview(2);
        double longestStill = 0, longestStillCpu = 0;
        for (int i = 0; i < r; ++i) {
            const Figures o = bench::inChild(previewRun);
            const Figures f = bench::inChild(previewFloor);
            longestStill = std::max(longestStill, o.stageMs[0]);
            longestStillCpu = std::max(longestStillCpu, o.stageMs[1]);
            if (i == 0 || o.secs < preview[0].secs) preview[0] = o;
            if (i == 0 || f.secs < preview[1].secs) preview[1] = f;
        }
        const Figures& previewOurs = preview[0];
        const Figures& previewRef = preview[1];

        if (previewOurs.rows != lines || previewRef.rows != lines)
            std::printf("unexpected counts %lld %lld\n", previewOurs.rows, previewRef.rows);
        {
            char what[96];
            std::snprintf(what, sizeof what, "%lld-line preview (window shown)", static_cast<long long>(lines));
            report(what, "byte line loop", previewOurs, previewRef);
        }
        std::printf(
            "    %.1f bytes per number held (floor %.1f); longest stretch without a turn in any run %.0f ms (the "
            "window's thread's CPU %.0f ms), %.0f turns in the best; load %s\n",
            bytesPer(previewOurs, lines), bytesPer(previewRef, lines), longestStill, longestStillCpu,
            previewOurs.stageMs[2], loadAverage().constData());
        std::fflush(stdout);
        if (previewOnly) continue;

        // The hand-over: "导入" in the import window, the window gone, the numbers into the
        // send window's list.
        const Figures handOurs = bench::best(r, [&] {
            ResetSession();
            SendWindowRig rig;
            QElapsedTimer sinceTurn;
            double longestStillMs = 0, importStillMs = 0, sendStillMs = 0, okMs = 0, closeMs = 0;
            double longestTurnMs = 0;  // the longest single turn of the send window's part
            int importTurns = 0, sendTurns = 0;
            bool inImportWindow = false;
            sinceTurn.start();
            // A stretch without a turn runs from the start of one turn to the start of the next,
            // so work done inside a turn (a view laying out the list) counts as well. The import
            // window's own part ("导入", the result taken, the window gone) and the send window's
            // (its list taking the numbers) are kept apart; the stretch that spans the two counts in
            // the import window's up to the window gone, and whole in the send window's.
            const auto turn = [&] {
                const double still = sinceTurn.nsecsElapsed() / 1e6;
                longestStillMs = std::max(longestStillMs, still);
                double& partStill = inImportWindow ? importStillMs : sendStillMs;
                partStill = std::max(partStill, still);
                ++(inImportWindow ? importTurns : sendTurns);
                sinceTurn.restart();
                QCoreApplication::processEvents();
                if (!inImportWindow) longestTurnMs = std::max(longestTurnMs, sinceTurn.nsecsElapsed() / 1e6);
            };
            ComposeController::Deps compose{prompter, rig.clock, rig.keyword, rig.batch, rig.cards,
                                            {},       {},        nullptr,     {}};
            auto* importWindow = new FrmAddClNum({prompter, turn});
            importWindow->show();
            importWindow->controller().browse(path);
            auto* send =
                new frmSend(SendWindowController::Deps{compose,
                                                       [&]() -> std::optional<NumberPicks> {
                                                           QElapsedTimer t;
                                                           t.start();
                                                           inImportWindow = true;
                                                           if (!importWindow->controller().xpOK_Click())
                                                               return std::nullopt;
                                                           okMs = t.nsecsElapsed() / 1e6;
                                                           NumberPicks picks = importWindow->controller().takeResult();
                                                           delete importWindow;
                                                           closeMs = t.nsecsElapsed() / 1e6 - okMs;
                                                           // The stretch under way when the window is gone.
                                                           importStillMs =
                                                               std::max(importStillMs, sinceTurn.nsecsElapsed() / 1e6);
                                                           inImportWindow = false;
                                                           return picks;
                                                       },
                                                       {},
                                                       turn});
            send->open({});
            QCoreApplication::processEvents();
            bench::beginMeasure();
            // The preview's own turns above are not the hand-over's.
            longestStillMs = importStillMs = sendStillMs = longestTurnMs = 0;
            importTurns = sendTurns = 0;
            sinceTurn.start();
            send->xpTInRev->click();
            turn();
            Figures f = bench::endMeasure(send->controller().list().count());
            f.stageMs[0] = longestStillMs;
            f.stageMs[1] = importStillMs;
            f.stageMs[2] = okMs;
            f.stageMs[3] = closeMs;
            f.stageMs[4] = sendStillMs;
            f.stageMs[5] = longestTurnMs;
            f.stageMs[6] = importTurns;
            f.stageMs[7] = sendTurns;
            // The peak once the view has placed the last item as well (it keeps nothing per item).
            UniformGridView* view = send->page()->lvwTRev;
            view->visualRect(view->model()->index(view->model()->rowCount() - 1, 0));
            f.stageKiB[1] = bench::statusKiB("VmHWM:") - bench::detail::gBaseKiB;
            return f;
        });
        // What the send window's list holds for the numbers, apart from the windows.
        const Figures listHeld = bench::inChild([&] {
            NumberPicks picks;
            picks.reserve(lines);
            for (qint64 i = 0; i < lines; ++i) picks.append(QString::number(13000000000LL + i));
            bench::beginMeasure();
            RecipientListModel list;
            list.reserve(picks.size());
            for (qint64 i = 0; i < picks.size(); ++i) list.queueCode(picks.code(i), kIconCard);
            list.publish();
            Figures f = bench::endMeasure(list.count());
            f.peakKiB = bench::statusKiB("VmRSS:") - bench::detail::gBaseKiB;
            return f;
        });
        const Figures handRef = bench::best(r, [&] {
            std::vector<unsigned long long> numbers;
            byteLines(native.constData(), &numbers);
            bench::beginMeasure();
            const std::vector<unsigned long long> list = firstOfEach(numbers);
            return bench::endMeasure(static_cast<long long>(list.size()));
        });

        if (handOurs.rows != lines || handRef.rows != lines)
            std::printf("unexpected counts %lld %lld\n", handOurs.rows, handRef.rows);
        char what[96];
        std::snprintf(what, sizeof what, "%lld numbers handed to the send window", static_cast<long long>(lines));
        report(what, "first of each into a list", handOurs, handRef);
        std::printf(
            "    %.1f bytes per number at the peak (floor %.1f); the list alone holds %.1f; load %s\n"
            "    longest still %.0f ms: import window %.0f ms in %.0f turns (\"导入\" %.0f ms, closing the window "
            "%.0f ms), send window %.0f ms in %.0f turns, of which the longest single turn (the list view's own "
            "work) %.0f ms\n"
            "    %.1f bytes per number at the peak once the list view has placed the last number\n",
            bytesPer(handOurs, lines), bytesPer(handRef, lines), bytesPer(listHeld, lines), loadAverage().constData(),
            handOurs.stageMs[0], handOurs.stageMs[1], handOurs.stageMs[6], handOurs.stageMs[2], handOurs.stageMs[3],
            handOurs.stageMs[4], handOurs.stageMs[7], handOurs.stageMs[5],
            double(handOurs.stageKiB[1]) * 1024.0 / double(lines));
    }
    return 0;
}
