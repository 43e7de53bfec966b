// Numbers from files, each figure beside a reference measured in the same run:
// - a text file of 25,000 numbers (no final line break, so within the limit) imported into a
//   recipient list that holds 200,000 already, beside inserting the same numbers into a QSet;
// - a text file of 1,000,000 lines previewed in the number import window, beside reading its
//   lines in a plain QFile::readLine loop.
// Run: bench_import [repetitions]
#include "bench/support/BestOf.h"
#include "client/send/AddClNumController.h"
#include "client/send/CardDirectory.h"
#include "client/send/RecipientFileImport.h"
#include "platform/core/Prompter.h"
#include "platform/sheets/TextLineReader.h"
#include "tests/support/ScriptedPrompter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>

namespace {

using namespace tavo;
using tavo::bench::best;
using tavo::bench::report;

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
    QStringList numbers;
    for (int i = 0; i < 25000; ++i) numbers.append(QString::number(13100000000LL + i));

    RecipientListModel list;
    const double importMs = best(
        reps,
        [&] {
            list.clear();
            list.addBatch(existing);
        },
        [&] {
            RecipientFileImport import({prompter, cards, [] {}}, list);
            import.importFile(small);
        });
    QSet<QString> set;
    const double setMs = best(
        reps,
        [&] {
            set.clear();
            for (const RecipientItem& it : existing) set.insert(it.number);
        },
        [&] {
            for (const QString& n : numbers) set.insert(n);
        });
    if (list.count() != 225000) std::printf("unexpected list size %d\n", list.count());
    report("25,000-line text into a list of 200,000", importMs, "QSet inserts", setMs);

    // ---- 1,000,000-line preview ------------------------------------------------------------------
    const QString big = writeLines(dir.filePath(QStringLiteral("1m.txt")), 13000000000LL, 1000000);
    int previewRows = 0;
    const double previewMs = best(
        reps, [] {},
        [&] {
            AddClNumController c({prompter, [] {}});
            c.browse(big);
            previewRows = c.preview()->count();
        });
    qint64 lines = 0;
    const double loopMs = best(
        reps, [] {},
        [&] {
            QFile f(big);
            f.open(QIODevice::ReadOnly);
            lines = 0;
            while (!f.atEnd()) {
                const QString line = QString::fromLatin1(f.readLine()).trimmed();
                if (!line.isEmpty()) ++lines;
            }
        });
    qint64 pieces = 0;
    const double readerMs = best(
        reps, [] {},
        [&] {
            sheets::TextLineReader reader;
            reader.open(big);
            QString line;
            pieces = 0;
            while (reader.next(&line)) ++pieces;
        });
    report("1,000,000 lines through the text-file reader", readerMs, "plain readLine loop", loopMs);
    if (previewRows != 1000000 || lines != 1000000) std::printf("unexpected counts %d %lld\n", previewRows, lines);
    report("1,000,000-line preview (number import window)", previewMs, "plain readLine loop", loopMs);
    return 0;
}
