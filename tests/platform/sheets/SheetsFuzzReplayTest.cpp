// Replays the seed corpus through the harness, each seed also in deterministic mutations
// (truncations and flipped bytes), plus workbook seeds made at run time (no binary workbook
// is kept in the repository).
#include "platform/sheets/XlsChild.h"
#include "platform/sheets/XlsxWriter.h"
#include "tests/support/XlsFixture.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void run(const QByteArray& input) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.constData()), static_cast<size_t>(input.size()));
}

void runWithMutations(const QByteArray& seed, quint32 salt) {
    run(seed);
    QRandomGenerator rng(0x5EED0000u ^ salt);
    for (int cut : {1, 7, 64, 512}) {
        if (seed.size() > cut) run(seed.left(seed.size() - cut));
    }
    for (int round = 0; round < 48 && !seed.isEmpty(); ++round) {
        QByteArray m = seed;
        const int flips = 1 + static_cast<int>(rng.bounded(8));
        for (int i = 0; i < flips; ++i) {
            const auto at = static_cast<qsizetype>(rng.bounded(static_cast<quint32>(m.size())));
            m[at] = static_cast<char>(rng.bounded(256));
        }
        run(m);
    }
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(FuzzSheets, ReplaysCorpusAndWorkbookSeeds) {
    // The harness makes a reader child's death by a signal fail it; the tests after this one
    // end children their own ways.
    struct EndedHookReset {
        ~EndedHookReset() { tavo::sheets::XlsChild::setEndedHook({}); }
    } reset;
    const QDir corpus(qEnvironmentVariable("TAVO_SOURCE_DIR") + QStringLiteral("/tests/fuzz/sheets/corpus"));
    const QStringList seeds = corpus.entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(seeds.isEmpty()) << corpus.path().toStdString();
    quint32 salt = 0;
    for (const QString& name : seeds) runWithMutations(readFile(corpus.filePath(name)), ++salt);

    QTemporaryDir dir;
    const QString xlsx = dir.filePath(QStringLiteral("seed.xlsx"));
    tavo::sheets::XlsxWriter w(xlsx);
    ASSERT_TRUE(w.addSheet(QStringLiteral("号码"), {QStringLiteral("手机号码"), QStringLiteral("姓名")}));
    ASSERT_TRUE(w.writeRow({QStringLiteral("13912345678"), QStringLiteral("张三"), 1.5, QDate(2024, 1, 2)}));
    ASSERT_TRUE(w.commit());
    runWithMutations(readFile(xlsx), ++salt);

    const QString xls = dir.filePath(QStringLiteral("seed.xls"));
    QString error;
    ASSERT_TRUE(tavo::test::makeXls(
        xls,
        QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("号码")},
                               {QStringLiteral("rows"), QJsonArray{QJsonArray{13912345678.0, QStringLiteral("李四")},
                                                                   QJsonArray{QStringLiteral("x"), 2.5}}}}},
        &error))
        << error.toStdString();
    runWithMutations(readFile(xls), ++salt);
}
