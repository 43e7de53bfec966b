// Numbers from files, each figure beside the floor of the same work measured in the same run;
// every figure is the best of `repetitions` runs (default 3), each in a child process of its
// own, with its time and peak resident memory above the level before the step:
// - a text file of 25,000 numbers (no final line break, so within the limit) imported into a
//   recipient list that holds 200,000 already, beside a plain loop reading the same lines,
//   trimming them, testing the number rule and inserting them into a set of the 200,000;
// - a text file of 1,000,000 lines previewed in the number import window (shown), beside a
//   plain loop reading the same lines, trimming them, testing the number rule and keeping the
//   numbers taken;
// - the same file through the text-file reader alone, beside the plain loop reading lines.
// Run: bench_import [repetitions]
#include "bench/support/ChildMeasure.h"
#include "client/send/CardDirectory.h"
#include "client/send/FrmAddClNum.h"
#include "client/send/RecipientFileImport.h"
#include "platform/core/Prompter.h"
#include "platform/sheets/TextLineReader.h"
#include "tests/support/ScriptedPrompter.h"

#include <QApplication>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace tavo;
using tavo::bench::Figures;

class NoCards final : public ICardDirectory {
public:
    std::optional<CardInfo> find(const QString&) override { return std::nullopt; }
    QSet<QString> barredNumbers() override { return {}; }
};

QString writeLines(const QString& path, qint64 first, int n) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QByteArray chunk;
    for (int i = 0; i < n; ++i) {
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

// The floor of reading a number file: buffered lines, trimmed, tested, handed to `take`.
template <typename Take>
long long plainLines(const QString& path, Take take) {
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

void report(const char* what, const char* reference, const Figures& ours, const Figures& ref) {
    std::printf("%-44s ours %8.1f ms, %7ld KiB peak;  %-26s %8.1f ms, %7ld KiB peak;  ratio %5.2f time, %5.2f memory\n",
                what, ours.secs * 1000, ours.peakKiB, reference, ref.secs * 1000, ref.peakKiB, ours.secs / ref.secs,
                ref.peakKiB > 0 ? double(ours.peakKiB) / double(ref.peakKiB) : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int reps = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    NoCards cards;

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
        plainLines(small, [&](QStringView t) { set.insert(t.toString()); });
        return bench::endMeasure(set.size());
    });
    if (importOurs.rows != 225000 || importRef.rows != 225000)
        std::printf("unexpected list sizes %lld %lld\n", importOurs.rows, importRef.rows);
    report("25,000-line text into a list of 200,000", "line loop + set inserts", importOurs, importRef);

    // ---- 1,000,000-line preview ------------------------------------------------------------------
    const QString big = writeLines(dir.filePath(QStringLiteral("1m.txt")), 13000000000LL, 1000000);
    const Figures previewOurs = bench::best(reps, [&] {
        FrmAddClNum window({prompter});
        window.show();
        QCoreApplication::processEvents();
        bench::beginMeasure();
        window.controller().browse(big);
        return bench::endMeasure(window.controller().preview()->count());
    });
    const Figures previewRef = bench::best(reps, [&] {
        std::vector<QString> kept;
        bench::beginMeasure();
        plainLines(big, [&](QStringView t) { kept.push_back(t.toString()); });
        return bench::endMeasure(static_cast<long long>(kept.size()));
    });
    const Figures readerOurs = bench::best(reps, [&] {
        bench::beginMeasure();
        sheets::TextLineReader reader;
        reader.open(big);
        QString line;
        long long pieces = 0;
        while (reader.next(&line)) ++pieces;
        return bench::endMeasure(pieces);
    });
    const Figures readerRef = bench::best(reps, [&] {
        bench::beginMeasure();
        return bench::endMeasure(plainLines(big, [](QStringView) {}));
    });
    report("1,000,000 lines through the text-file reader", "plain line loop", readerOurs, readerRef);
    if (previewOurs.rows != 1000000 || previewRef.rows != 1000000)
        std::printf("unexpected counts %lld %lld\n", previewOurs.rows, previewRef.rows);
    report("1,000,000-line preview (window shown)", "line loop keeping numbers", previewOurs, previewRef);
    return 0;
}
