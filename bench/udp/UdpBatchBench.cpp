// Prepares and records a normal batch of one 300-character text for 25,000 and for 250,000
// recipients: the parts, the sealed payload, every frame, and the send records written to
// the store (one row per part and recipient). The pause between packets belongs to the
// protocol and is not measured.
//
// Beside it, in the same run, raw SQLite inserts the same rows (the same texts, UTF-8) in
// one transaction through one prepared statement: the least any record writer does. Each
// side runs in a child process of its own; peak memory is what the work adds to the client
// holding the recipient list (target: at most 32 MiB more for 25,000 recipients).
//
//   tavo_udp_bench [repeat]

#include "bench/support/ChildMeasure.h"
#include "bench/support/SqliteExec.h"
#include "client/protocol/SmsUdpEngine.h"
#include "client/protocol/SplitSM2.h"
#include "client/protocol/smsPtl.h"
#include "platform/store/DataSets.h"
#include "platform/store/Store.h"
#include "tests/support/FixedClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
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

struct Input {
    QString text;
    NormalBatch batch;
    QStringList numbers;
};

// What the client holds before the send: the text and the recipient list.
Input makeInput(int recipients) {
    Input in;
    for (int i = 0; i < 300; ++i) in.text += QChar(0x4E00 + (i * 37) % 2000);
    in.batch.txtCt = in.text;
    in.batch.items.reserve(recipients);
    in.numbers.reserve(recipients);
    for (int i = 0; i < recipients; ++i) {
        in.numbers.append(QString::number(13000000000LL + i));
        // Every fourth recipient is a card with a name.
        in.batch.items.append(
            {in.numbers.last() + QLatin1Char('K'), i % 4 == 0 ? QStringLiteral("联系人") : in.numbers.last()});
    }
    return in;
}

double msSince(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

Figures ours(int recipients, const QString& base, const QString& work) {
    Input in = makeInput(recipients);
    QFile::remove(work);
    QFile::copy(base, work);
    FixedClock clock(QDateTime(QDate(2024, 5, 6), QTime(14, 15, 16)));
    DataSets ds(&clock);
    if (!ds.DatInit(work) || !ds.DatQefInit(work)) return {};

    beginMeasure();
    QElapsedTimer t;
    t.start();
    QStringList parts;
    SplitSM2(StripSeparators(in.text), parts, 70);
    in.batch.Ct = JoinParts(parts);
    in.batch.Phones = in.numbers.join(QLatin1Char(','));
    const QByteArray sealed = SealUdpPayload(BuildNormalPayload(
        QStringLiteral("10001"), QStringLiteral("admin"), in.batch.Phones, in.batch.Ct, PayloadFlag(0, 0), QString()));
    const double payloadMs = msSince(t);

    t.restart();
    smsPtl ptl;
    const int packets = PacketCount(sealed.size());
    qsizetype frameBytes = ptl.ToSmsPTLData(packets, 0).size();
    for (int n = 1; n <= packets; ++n) frameBytes += ptl.ToSmsPTLData(packets, n, PacketSlice(sealed, n)).size();
    const double framesMs = msSince(t);

    t.restart();
    const bool written = WriteNormalRecords(ds, in.batch, kSmId, kSendDate);
    const double recordsMs = msSince(t);
    Figures f = endMeasure(written ? qsizetype(parts.size()) * recipients : -1);
    f.stageMs[0] = payloadMs;
    f.stageMs[1] = framesMs;
    f.stageMs[2] = recordsMs;
    f.stageMs[3] = packets;
    if (frameBytes < sealed.size()) std::fprintf(stderr, "frames lost bytes\n");
    return f;
}

// Raw SQLite: the same rows, texts converted to UTF-8 once each, one transaction.
Figures reference(int recipients, const QString& base, const QString& work) {
    const Input in = makeInput(recipients);
    QFile::remove(work);
    QFile::copy(base, work);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(work.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return {};

    beginMeasure();
    QStringList parts;
    SplitSM2(StripSeparators(in.text), parts, 70);
    const std::string smId = kSmId.toStdString(), date = kSendDate.toStdString(), note = in.text.toStdString();
    std::vector<std::string> numbers, names;
    numbers.reserve(size_t(recipients));
    names.reserve(size_t(recipients));
    for (const SendListItem& it : in.batch.items) {
        numbers.push_back(it.key.chopped(1).toStdString());
        names.push_back(it.text.startsWith(QLatin1Char('1')) ? std::string() : it.text.toStdString());
    }
    long long rows = 0;
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO tblSendSM (SmID, RevCode, UserNames, Content, SendDate, Note, State) "
                       "VALUES (?1,?2,?3,?4,?5,?6,1)",
                       -1, &st, nullptr);
    for (const QString& part : parts) {
        const std::string content = part.toStdString();
        for (size_t i = 0; i < numbers.size(); ++i) {
            bindText(st, 1, smId);
            bindText(st, 2, numbers[i]);
            if (names[i].empty())
                sqlite3_bind_null(st, 3);
            else
                bindText(st, 3, names[i]);
            bindText(st, 4, content);
            bindText(st, 5, date);
            bindText(st, 6, note);
            if (sqlite3_step(st) == SQLITE_DONE) ++rows;
            sqlite3_reset(st);
        }
    }
    sqlite3_finalize(st);
    const bool ok = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    Figures f = endMeasure(ok ? rows : -1);
    sqlite3_close(db);
    return f;
}

void print(int recipients, const Figures& f, const Figures& ref, double memoryTarget) {
    const double total = f.stageMs[0] + f.stageMs[1] + f.stageMs[2];
    std::printf("%d recipients, %lld rows, %d packets\n", recipients, f.rows, int(f.stageMs[3]));
    std::printf(
        "  ours: payload %.1f ms, frames %.1f ms, records written %.1f ms; total %.1f ms (%.2f us per recipient)\n",
        f.stageMs[0], f.stageMs[1], f.stageMs[2], total, total * 1000.0 / recipients);
    std::printf(
        "  raw SQLite inserting the same rows: %.1f ms (%lld rows); ratio total / raw %.2f, records / raw %.2f\n",
        ref.secs * 1000, ref.rows, total / (ref.secs * 1000), f.stageMs[2] / (ref.secs * 1000));
    std::printf("  peak memory added: ours %.1f MiB, raw SQLite %.1f MiB", f.peakKiB / 1024.0, ref.peakKiB / 1024.0);
    if (memoryTarget > 0)
        std::printf(" (target <= %.0f MiB)%s", memoryTarget,
                    f.peakKiB / 1024.0 <= memoryTarget ? "" : "  ** above target **");
    std::printf("\n");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int repeat = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    QTemporaryDir tmp;
    const QString base = tmp.filePath(QStringLiteral("base.mdb")), work = tmp.filePath(QStringLiteral("work.mdb"));
    QString error;
    if (!CreateStore(base, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("Batch preparation and records (best of %d, each run in its own process)\n", repeat);
    for (const int recipients : {25000, 250000}) {
        const Figures f = bench::best(repeat, [&] { return ours(recipients, base, work); });
        const Figures ref = bench::best(repeat, [&] { return reference(recipients, base, work); });
        print(recipients, f, ref, recipients == 25000 ? 32 : 0);
    }
    return 0;
}
