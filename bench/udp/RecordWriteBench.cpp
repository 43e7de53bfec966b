// Writes a normal batch's send records (one row per recipient) the way a send does, through
// the store's appender in chunks and one commit, with the window's turn given as the yield;
// beside it, raw SQLite inserting the same rows: one prepared INSERT of the same columns and
// values, one transaction, the same synchronous setting (the store's own, read back from it).
//
// Two shapes: a short text and no names; a 70-character text with a 300-character note and
// every fourth recipient named. Each side runs in a child process of its own from a fresh copy
// of an empty store, the sides taken in turn; peak memory is what the writing adds to a client
// holding the recipient list. The longest stretch is the longest time between two turns
// (counting from the start and to the end), the turns being the yield calls.
//
//   tavo_record_write_bench [--repeat 3] [--sizes 100000,1000000]

#include "bench/support/ChildMeasure.h"
#include "bench/support/SqliteExec.h"
#include "bench/support/Stretches.h"
#include "client/protocol/SmsUdpEngine.h"
#include "platform/store/DataSets.h"
#include "platform/store/Sqlite.h"
#include "platform/store/Store.h"
#include "tests/support/FixedClock.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace tavo;
using bench::beginMeasure;
using bench::endMeasure;
using bench::Figures;

using tavo::bench::bindText;

namespace {

const QString kSmId = QStringLiteral("240506141516");
const QString kSendDate = QStringLiteral("2024-05-06 14:15:16");

enum class Shape { Short, LongNamed };

const char* name(Shape s) {
    return s == Shape::Short ? "short text" : "long text, note, 1 in 4 named";
}

// The recipient list as the send window hands it over: numbers as 64-bit values, names for
// some.
class List : public BatchRecipients {
public:
    List(qsizetype n, bool named) : m_n(n), m_named(named) {}
    qsizetype count() const override { return m_n; }
    qsizetype numberBytes() const override { return m_n * 11; }
    bool numbersContain(QChar) const override { return false; }
    void appendNumbers(qsizetype from, qsizetype to, QByteArray& out) const override {
        for (qsizetype i = from; i < to; ++i) {
            if (i) out += ',';
            out += QByteArray::number(first + i);
        }
    }
    QString number(qsizetype i) const override { return QString::number(first + i); }
    QString shownText(qsizetype i) const override {
        return m_named && i % 4 == 0 ? QStringLiteral("联系人%1").arg(i % 1000) : QString();
    }
    static constexpr qint64 first = 13000000000LL;

private:
    qsizetype m_n;
    bool m_named;
};

struct Texts {
    QString content, note;
};

Texts texts(Shape s) {
    if (s == Shape::Short) return {QStringLiteral("会议改到下午三点"), QStringLiteral("会议改到下午三点")};
    Texts t;
    for (int i = 0; i < 300; ++i) t.note += QChar(0x4E00 + (i * 37) % 2000);
    t.content = t.note.left(70);
    return t;
}

void copyBase(const QString& base, const QString& work) {
    QFile::remove(work);
    QFile::remove(work + QStringLiteral("-journal"));
    QFile::copy(base, work);
}

Figures ours(qsizetype n, Shape shape, const QString& base, const QString& work) {
    copyBase(base, work);
    FixedClock clock(QDateTime(QDate(2024, 5, 6), QTime(14, 15, 16)));
    DataSets ds(&clock);
    if (!ds.DatInit(work) || !ds.DatQefInit(work)) return {};
    const Texts t = texts(shape);
    NormalBatch batch;
    batch.txtCt = t.note;
    batch.Ct = t.content;
    batch.recipients = std::make_shared<List>(n, shape == Shape::LongNamed);

    beginMeasure();
    bench::Stretches turns;
    QString error;
    const bool written = WriteNormalRecords(
        ds, batch, kSmId, kSendDate, [&] { turns.turn(); }, &error);
    turns.note();  // to the end
    Figures f = endMeasure(written ? n : -1);
    if (!written) std::fprintf(stderr, "ours failed: %s\n", qPrintable(error));
    f.stageMs[0] = turns.longestMs;
    f.stageMs[1] = double(turns.turns);
    return f;
}

// Raw SQLite: the same rows and values, numbers and names made as they go, one transaction.
Figures floorRun(qsizetype n, Shape shape, const QString& base, const QString& work, int synchronous) {
    copyBase(base, work);
    const Texts t = texts(shape);
    const List list(n, shape == Shape::LongNamed);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(work.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return {};
    const std::string pragma = "PRAGMA synchronous=" + std::to_string(synchronous);
    sqlite3_exec(db, pragma.c_str(), nullptr, nullptr, nullptr);

    beginMeasure();
    const std::string smId = kSmId.toStdString(), date = kSendDate.toStdString(), note = t.note.toStdString(),
                      content = t.content.toStdString();
    long long rows = 0;
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO tblSendSM (SmID, RevCode, UserNames, Content, SendDate, Note, State) "
                       "VALUES (?1,?2,?3,?4,?5,?6,1)",
                       -1, &st, nullptr);
    bindText(st, 1, smId);
    bindText(st, 4, content);
    bindText(st, 5, date);
    bindText(st, 6, note);
    char number[24];
    std::string shown;
    for (qsizetype i = 0; i < n; ++i) {
        const int len = std::snprintf(number, sizeof number, "%lld", List::first + i);
        sqlite3_bind_text(st, 2, number, len, SQLITE_STATIC);
        if (shape == Shape::LongNamed && i % 4 == 0) {
            shown = "联系人" + std::to_string(i % 1000);
            bindText(st, 3, shown);
        } else {
            sqlite3_bind_null(st, 3);
        }
        if (sqlite3_step(st) == SQLITE_DONE) ++rows;
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    const bool ok = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    Figures f = endMeasure(ok ? rows : -1);
    sqlite3_close(db);
    return f;
}

std::string load() {
    std::ifstream f("/proc/loadavg");
    std::string one;
    f >> one;
    return one;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int repeat = 3;
    std::vector<qsizetype> sizes{100000, 1000000};
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--repeat")) repeat = std::max(1, std::atoi(argv[i + 1]));
        if (!std::strcmp(argv[i], "--sizes")) {
            sizes.clear();
            for (const QByteArray& s : QByteArray(argv[i + 1]).split(',')) sizes.push_back(s.toLongLong());
        }
    }
    QTemporaryDir tmp;
    const QString base = tmp.filePath(QStringLiteral("base.mdb")), work = tmp.filePath(QStringLiteral("work.mdb"));
    QString error;
    if (!CreateStore(base, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    int synchronous = 2;
    {
        SqliteDb probe;
        if (probe.open(base)) synchronous = probe.scalar(QStringLiteral("PRAGMA synchronous")).toInt();
    }
    std::printf("Send records written (best of %d, alternated, each run in its own process; synchronous=%d)\n", repeat,
                synchronous);
    std::printf("%-10s %-32s %10s %10s %7s %16s %7s %10s %6s\n", "rows", "shape", "ours ms", "floor ms", "ratio",
                "peak ours/floor", "turns", "longest", "load");
    for (const qsizetype n : sizes) {
        for (const Shape shape : {Shape::Short, Shape::LongNamed}) {
            const std::vector<Figures> b =
                bench::bestAlternated(repeat, {[&] { return ours(n, shape, base, work); },
                                               [&] { return floorRun(n, shape, base, work, synchronous); }});
            const Figures& f = b[0];
            const Figures& r = b[1];
            if (f.rows != n || r.rows != n)
                std::printf("  ** rows written: ours %lld, floor %lld **\n", f.rows, r.rows);
            std::printf("%-10lld %-32s %10.1f %10.1f %7.2f %7.1f/%4.1f MiB %7.0f %7.1f ms %6s\n", (long long)n,
                        name(shape), f.secs * 1000, r.secs * 1000, f.secs / r.secs, f.peakKiB / 1024.0,
                        r.peakKiB / 1024.0, f.stageMs[1], f.stageMs[0], load().c_str());
            std::fflush(stdout);
        }
    }
    QFile::remove(work);
    QFile::remove(work + QStringLiteral("-journal"));
    return 0;
}
