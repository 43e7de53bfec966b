// The custom send's bulk work beside plain references doing the same work in the same run:
//  - building and splitting the messages of 10,000 rows from a 200-character template with
//    three placeholders, and joining the batch items; the reference is a plain loop that
//    concatenates the same literals and cells and joins the same strings;
//  - "名片夹" of 10,000 cards into a table that holds 10,000 rows already; the reference
//    makes a QSet of the table's numbers, then appends each new number with its name.
// Both sides are measured alike: one untimed warm-up, then the best of the repetitions, each
// after an untimed setup that also drops the previous run's result, with peak memory.
//
// Then a send from the loaded rows to the first frame on the wire (发送 pressed, the check
// answered at once, the messages built, the batch made and sealed, the head frame sent to a
// local socket), at 10,000, 100,000 and 1,000,000 rows of short texts (one part each) and of
// long ones (about 260 characters, sent whole). One send takes at most 10,000 messages: larger
// tables end in the page's box, and their lines show what that costs. The floor, in the same
// run: the same request made the fastest way from the same cells, apart from the program's
// layers: each row's text written into one buffer, turned into the code page and sealed a
// piece at a time, no object per row. Each side runs in a child process of its own, alternated;
// peak memory is what the work adds to a process already holding the rows. Also shown: the
// turns of the event loop and the longest stretch without one (a zero timer ticks on every
// turn).
//
// Run: custom_send_bench [repetitions] [rows: only the sends of this size]
#include "bench/support/ChildMeasure.h"
#include "bench/support/FirstFrame.h"
#include "bench/support/FloorCipher.h"
#include "bench/support/PeakRuns.h"
#include "bench/support/Stretches.h"
#include "client/send/CardDirectory.h"
#include "client/send/CstBatchLink.h"
#include "client/send/CstMessages.h"
#include "client/send/CustomSendController.h"
#include "client/send/KeywordClient.h"
#include "platform/core/Clock.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/SendFakes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>
#include <QTimer>

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

namespace {

using namespace tavo;
using bench::bestRun;
using bench::reportRuns;

class NoCards final : public ICardDirectory {
public:
    std::optional<CardInfo> find(const QString&) override { return std::nullopt; }
    QSet<QString> barredNumbers() override { return {}; }
};
class NoLink final : public ICstBatchLink {
public:
    bool SendCstUdp(const CstBatch&) override { return true; }
};
class NoCheck final : public IKeywordClient {
public:
    bool chkHttpKeyWord(const QString&, const QString&) override { return false; }
};

QString number(qint64 i) {
    return QString::number(13000000000LL + i);
}

// ---- A send from the loaded rows to the first frame ------------------------------------------

enum class Shape { Short, Long };

const char* shapeName(Shape s) {
    return s == Shape::Short ? "short texts, one part each" : "long texts (about 260 characters), sent whole";
}

// The template of a shape: literal pieces and, between them, the cell of a column.
struct Piece {
    QString literal;
    int column = 0;  // 0: a literal
};

const QString kFiller = QString(80, QChar(u'惠'));

QList<Piece> piecesOf(Shape s) {
    if (s == Shape::Short)
        return {{{}, 1}, {QStringLiteral("您好，您的验证码是"), 0}, {{}, 2}, {QStringLiteral("，五分钟内有效。"), 0}};
    return {{QStringLiteral("尊敬的"), 0},
            {{}, 1},
            {QStringLiteral("："), 0},
            {kFiller, 0},
            {{}, 2},
            {kFiller, 0},
            {{}, 3},
            {kFiller, 0}};
}

QString templateOf(Shape s, const QStringList& headers) {
    QString t;
    for (const Piece& p : piecesOf(s))
        t += p.column ? QLatin1Char('{') + headers[p.column] + QLatin1Char('}') : p.literal;
    return t;
}

CstTableData rowsOf(Shape s, int n) {
    CstTableData t;
    if (s == Shape::Short) {
        t.headers = {QStringLiteral("手机号码"), QStringLiteral("客户"), QStringLiteral("验证码")};
        t.rows.reserve(n);
        for (int i = 0; i < n; ++i)
            t.rows.append({number(i), QStringLiteral("张%1").arg(i % 100),
                           QStringLiteral("%1").arg(i % 1000000, 6, 10, QLatin1Char('0'))});
    } else {
        t.headers = {QStringLiteral("手机号码"), QStringLiteral("客户"), QStringLiteral("金额"),
                     QStringLiteral("地址")};
        t.rows.reserve(n);
        for (int i = 0; i < n; ++i)
            t.rows.append({number(i), QStringLiteral("客户%1").arg(i), QStringLiteral("%1.50").arg(i % 10000),
                           QStringLiteral("人民路%1号").arg(i % 1000)});
    }
    return t;
}

// The check's answer: numbered parts of 70 for the short texts (they take one), whole messages
// for the long ones; a quota for every row.
QString replyOf(Shape s, int n) {
    return (s == Shape::Short ? QStringLiteral("OK:0:70:67:%1") : QStringLiteral("OK:1:70:300:%1")).arg(n);
}

// The program's side: 发送 on a page holding the rows, to the first frame or the box.
bench::Figures oursSend(Shape shape, int n) {
    bench::LocalService service;
    bench::beginSendSession();

    ScriptedPrompter prompter;
    test::ScriptedKeywordClient check;
    bench::FirstFrameLink link(service.config);
    NoCards cards;
    CustomSendController::Deps deps{prompter, SystemClock::instance(), check, link, cards};
    deps.seal = [](const QString& t) { return t; };
    deps.pushBusyCursor = [] {};
    deps.popBusyCursor = [] {};
    CustomSendController c(deps);
    c.Form_Load();
    c.enterPage();
    CstTableData table = rowsOf(shape, n);
    c.table().replace(table.headers, std::move(table.rows));
    c.setTemplate(templateOf(shape, c.table().data().headers));

    bench::Stretches stretches;
    QTimer heartbeat;
    heartbeat.setInterval(0);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] { stretches.turn(); });
    QTimer::singleShot(0, &check, [&] { check.reply(replyOf(shape, n)); });

    bench::beginMeasure();
    const double cpu0 = bench::cpuMs();
    stretches.restart();
    heartbeat.start();
    c.xbCstSend_Click();
    stretches.note();
    heartbeat.stop();
    bench::Figures f = bench::endMeasure(link.went ? link.sealedBytes : 0);
    f.stageMs[0] = stretches.longestMs;
    f.stageMs[1] = stretches.turns;
    f.stageMs[2] = bench::cpuMs() - cpu0;
    if (!link.went) {
        const QStringList boxes = prompter.texts();
        std::printf("  (box: %s)\n", boxes.isEmpty() ? "none" : boxes.last().toUtf8().constData());
        std::fflush(stdout);  // the child ends without flushing
    }
    return f;
}

// UTF-16 into the code page through the C library, appended to out.
void appendGbk(iconv_t cd, const std::u16string& text, std::string& out) {
    bench::appendConverted(cd, reinterpret_cast<const char*>(text.data()), text.size() * 2, out);
}

// The floor: the same request made from the same cells in one buffer, sealed as it is made.
bench::Figures floorSend(Shape shape, int n) {
    const CstTableData table = rowsOf(shape, n);
    const QList<Piece> pieces = piecesOf(shape);
    bench::beginMeasure();
    const double cpu0 = bench::cpuMs();
    iconv_t cd = iconv_open("CP936", "UTF-16LE");
    const int flag = shape == Shape::Short ? 1 : 3;
    // Room for every character at two bytes, made once.
    size_t most = 64;
    for (const QStringList& row : table.rows) {
        most += size_t(row[0].size()) + 2;
        for (const Piece& p : pieces) most += size_t(p.column ? row[p.column].size() : p.literal.size());
    }
    std::string out;
    out.reserve(2 * most);
    out = "10001\tadmin\t";
    bench::FloorRc4 rc4("KcrTdwPu");
    size_t sealed = 0;
    std::u16string chunk;
    chunk.reserve(1 << 17);
    const auto put = [&chunk](const QString& t) {
        chunk.append(reinterpret_cast<const char16_t*>(t.utf16()), size_t(t.size()));
    };
    bool first = true;
    for (const QStringList& row : table.rows) {
        const QString& num = row[0];
        const bool valid =
            (num.size() == 11 && num[0] == u'1') || (num[0] == u'0' && (num.size() == 11 || num.size() == 12));
        if (!valid || !std::all_of(num.cbegin(), num.cend(), [](QChar ch) { return ch >= u'0' && ch <= u'9'; }))
            continue;
        if (!first) chunk.push_back(char16_t(31));
        first = false;
        put(num);
        chunk.push_back(u',');
        for (const Piece& p : pieces) put(p.column ? row[p.column] : p.literal);
        if (chunk.size() >= (1 << 16)) {
            appendGbk(cd, chunk, out);
            chunk.clear();
            rc4.apply(out.data() + sealed, out.size() - sealed);
            sealed = out.size();
        }
    }
    appendGbk(cd, chunk, out);
    out += "\t" + std::to_string(flag);
    rc4.apply(out.data() + sealed, out.size() - sealed);
    iconv_close(cd);
    bench::Figures f = bench::endMeasure(qint64(out.size()));
    f.stageMs[2] = bench::cpuMs() - cpu0;
    return f;
}

void benchSends(int repeat, int onlyRows) {
    std::printf(
        "\nA custom send from the loaded rows to the first frame (best of %d, alternated, each run in its "
        "own process)\n",
        repeat);
    for (const int n : {10000, 100000, 1000000}) {
        if (onlyRows > 0 && n != onlyRows) continue;
        for (const Shape shape : {Shape::Short, Shape::Long}) {
            std::printf("%d rows, %s\n", n, shapeName(shape));
            const std::vector<bench::Figures> f = bench::bestAlternated(
                repeat, {[&] { return oursSend(shape, n); }, [&] { return floorSend(shape, n); }});
            const bench::Figures& o = f[0];
            const bench::Figures& r = f[1];
            if (o.rows == 0) {
                std::printf(
                    "  ours: no send (one send takes at most %d messages): %.1f ms (CPU %.1f ms), peak +%.1f "
                    "MiB, %d turns, longest stretch without one %.1f ms\n",
                    kCstMostParts, o.secs * 1000, o.stageMs[2], o.peakKiB / 1024.0, int(o.stageMs[1]), o.stageMs[0]);
                std::printf("  (the request such a send would make, made in C: %.1f ms, %.1f MB, %lld packets)\n",
                            r.secs * 1000, double(r.rows) / 1e6, (r.rows + 511) / 512);
                continue;
            }
            if (o.rows != r.rows) std::printf("  ** payload sizes differ: %lld against %lld **\n", o.rows, r.rows);
            std::printf(
                "  ours: %.1f ms (CPU %.1f ms), peak +%.1f MiB, %d turns, longest stretch without one %.1f ms\n",
                o.secs * 1000, o.stageMs[2], o.peakKiB / 1024.0, int(o.stageMs[1]), o.stageMs[0]);
            std::printf("  floor (one buffer from the cells, sealed as made): %.1f ms (CPU %.1f ms), peak +%.1f MiB\n",
                        r.secs * 1000, r.stageMs[2], r.peakKiB / 1024.0);
            std::printf("  ratio %.2f (CPU %.2f), %.1f MB payload\n", o.secs / r.secs,
                        o.stageMs[2] / std::max(0.001, r.stageMs[2]), double(o.rows) / 1e6);
            std::fflush(stdout);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int reps = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    constexpr int kRows = 10000;

    // A 200-character template: literal text around three placeholders.
    const QStringList headers{QStringLiteral("手机号码"), QStringLiteral("客户"), QStringLiteral("金额"),
                              QStringLiteral("地址")};
    const QString filler = QString(60, QChar(u'好'));
    const QString tmpl = QStringLiteral("尊敬的{客户}：") + filler + QStringLiteral("{金额}") + filler +
                         QStringLiteral("{地址}") + filler.left(60 - 12);
    CstTableData table{headers, {}};
    for (int i = 0; i < kRows; ++i)
        table.rows.append({number(i), QStringLiteral("客户%1").arg(i), QStringLiteral("%1.50").arg(i),
                           QStringLiteral("路%1号").arg(i)});

    std::optional<CstBuild> built;
    QString items;
    const auto build = bestRun(
        reps,
        [&] {
            built.reset();
            items.clear();
        },
        [&] {
            int flag = 0;
            built = BuildCstMessages(table, ParseCstTemplate(tmpl, headers), flag, QStringLiteral("(物业)"),
                                     CstSessionSplit(0, 70));
            items = JoinCstItems(built->rsSend);
        });
    // The reference makes the same message texts and joins the same item strings.
    QStringList all;
    QString refItems;
    const auto buildRef = bestRun(
        reps,
        [&] {
            all = QStringList();
            refItems.clear();
        },
        [&] {
            all.reserve(kRows * 4);
            for (const QStringList& row : table.rows) {
                const QString text = QStringLiteral("尊敬的") + row[1] + QStringLiteral("：") + filler + row[2] +
                                     filler + row[3] + filler.left(48) + QStringLiteral("(物业)");
                // The same numbered parts: 61 characters each, "(k/n)" before, "(待续)" after all but the last.
                const qsizetype n = (text.size() + 60) / 61;
                for (qsizetype k = 0; k < n; ++k) {
                    QString item = row[0] + QLatin1Char(',') + QLatin1Char('(') + QString::number(k + 1) +
                                   QLatin1Char('/') + QString::number(n) + QLatin1Char(')') + text.mid(k * 61, 61);
                    if (k + 1 < n) item += QStringLiteral("(待续)");
                    all.append(item);
                }
            }
            refItems = all.join(QChar(31));
        });
    std::printf("%lld messages, %lld parts\n", static_cast<long long>(built->rsSend.size()),
                static_cast<long long>(built->parts()));
    reportRuns("build and split 10,000 messages, join the items", build, "plain loop", buildRef);

    ScriptedPrompter prompter;
    NoCheck check;
    NoLink link;
    NoCards cards;
    CustomSendController c(CustomSendController::Deps{prompter, SystemClock::instance(), check, link, cards});
    CardPickEntries picked;
    for (int i = 0; i < kRows; ++i)
        picked.append({number(kRows + i) + QLatin1Char('K'), QStringLiteral("卡%1").arg(i)});
    QList<QStringList> existing;
    for (int i = 0; i < kRows; ++i) existing.append({number(i), QStringLiteral("旧%1").arg(i)});
    const auto pick = bestRun(
        reps,
        [&] {
            c.table().replace({QStringLiteral("手机号码"), QStringLiteral("姓名")}, existing);
        },
        [&] { c.addPickedCards(picked); });
    if (c.table().dataRowCount() != 2 * kRows) std::printf("unexpected row count %d\n", c.table().dataRowCount());
    // The same work done plainly: the set of the numbers the table holds is made in the timed
    // part, as the page makes it; each picked number without its mark, when new, joins it and
    // is appended with its name.
    QList<QStringList> rows;
    const auto pickRef = bestRun(
        reps,
        [&] {
            rows = existing;
            rows.detach();
        },
        [&] {
            QSet<QString> present;
            present.reserve(rows.size() + picked.size());
            for (const QStringList& r : rows) present.insert(r.value(0));
            QList<QStringList> added;
            added.reserve(picked.size());
            for (const auto& [key, name] : picked) {
                QString number = key;
                number.remove(QLatin1Char('K'));
                if (number.size() != 11 ||
                    !std::all_of(number.cbegin(), number.cend(), [](QChar ch) { return ch >= u'0' && ch <= u'9'; }))
                    continue;
                if (present.contains(number)) continue;
                present.insert(number);
                added.append(QStringList{number, name});
            }
            rows.append(std::move(added));
        });
    if (rows.size() != 2 * kRows) std::printf("unexpected reference rows %lld\n", static_cast<long long>(rows.size()));
    reportRuns("\"名片夹\" of 10,000 cards into 10,000 rows", pick, "plain loop", pickRef);
    std::fflush(stdout);

    benchSends(reps, argc > 2 ? atoi(argv[2]) : 0);
    return 0;
}
