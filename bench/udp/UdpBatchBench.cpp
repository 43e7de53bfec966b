// Prepares a normal batch of one 300-character text for 25,000 and for 250,000 recipients:
// the parts, the sealed payload, every frame, and the send records (one row per part and
// recipient). The pause between packets belongs to the protocol and is not measured.
//
// Printed per size: the time of each stage, the time per recipient, and a reference loop of
// the same size (copying each record's strings into a plain list) measured in the same run;
// the last lines give the growth from the small to the large batch (10x recipients: a linear
// cost grows about 10x).

#include "client/protocol/SmsUdpEngine.h"
#include "client/protocol/SplitSM2.h"
#include "client/protocol/smsPtl.h"
#include "platform/store/Recordset.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <cstdio>
#include <vector>

using namespace tavo;

namespace {

Recordset sendSmRows() {
    return Recordset({{QStringLiteral("ID"), FieldType::Integer},
                      {QStringLiteral("SmID"), FieldType::Text},
                      {QStringLiteral("RevCode"), FieldType::Text},
                      {QStringLiteral("UserNames"), FieldType::Text},
                      {QStringLiteral("Content"), FieldType::Text},
                      {QStringLiteral("SendDate"), FieldType::DateTime},
                      {QStringLiteral("Note"), FieldType::Text},
                      {QStringLiteral("State"), FieldType::Integer},
                      {QStringLiteral("Num"), FieldType::Integer}});
}

struct Figures {
    int recipients = 0;
    qsizetype rows = 0;
    int packets = 0;
    double payloadMs = 0, framesMs = 0, recordsMs = 0, referenceMs = 0;
    double total() const { return payloadMs + framesMs + recordsMs; }
};

double msSince(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

Figures run(int recipients) {
    Figures f;
    f.recipients = recipients;

    QString text;
    for (int i = 0; i < 300; ++i) text += QChar(0x4E00 + (i * 37) % 2000);
    NormalBatch batch;
    batch.txtCt = text;
    batch.items.reserve(recipients);
    QStringList numbers;
    numbers.reserve(recipients);
    for (int i = 0; i < recipients; ++i) {
        numbers.append(QString::number(13000000000LL + i));
        // Every fourth recipient is a card with a name.
        batch.items.append({numbers.last() + QLatin1Char('K'), i % 4 == 0 ? QStringLiteral("联系人") : numbers.last()});
    }

    QElapsedTimer t;
    t.start();
    QStringList parts;
    SplitSM2(StripSeparators(text), parts, 70);
    batch.Ct = JoinParts(parts);
    batch.Phones = numbers.join(QLatin1Char(','));
    const QByteArray sealed = SealUdpPayload(BuildNormalPayload(QStringLiteral("10001"), QStringLiteral("admin"),
                                                                batch.Phones, batch.Ct, PayloadFlag(0, 0), QString()));
    f.payloadMs = msSince(t);

    t.restart();
    smsPtl ptl;
    f.packets = PacketCount(sealed.size());
    qsizetype frameBytes = ptl.ToSmsPTLData(f.packets, 0).size();
    for (int n = 1; n <= f.packets; ++n) frameBytes += ptl.ToSmsPTLData(f.packets, n, PacketSlice(sealed, n)).size();
    f.framesMs = msSince(t);
    if (frameBytes < sealed.size()) std::fprintf(stderr, "frames lost bytes\n");

    t.restart();
    Recordset rs = sendSmRows();
    AppendNormalRecords(rs, batch, QStringLiteral("240506141516"), QStringLiteral("2024-05-06 14:15:16"));
    f.recordsMs = msSince(t);
    f.rows = rs.recordCount();

    // Reference: the least any record writer does, one string per field of every row put in
    // a plain list.
    t.restart();
    std::vector<QString> plain;
    plain.reserve(size_t(f.rows) * 5);
    for (const QString& part : parts) {
        for (const SendListItem& it : batch.items) {
            plain.push_back(it.key);
            plain.push_back(it.text);
            plain.push_back(part);
            plain.push_back(text);
            plain.push_back(QStringLiteral("240506141516"));
        }
    }
    f.referenceMs = msSince(t);
    if (plain.size() != size_t(f.rows) * 5) std::fprintf(stderr, "reference size mismatch\n");
    return f;
}

void print(const Figures& f) {
    std::printf(
        "%7d recipients, %8lld rows, %5d packets: payload %8.1f ms, frames %7.1f ms, records %8.1f ms, "
        "total %8.1f ms (%.2f us per recipient); reference %7.1f ms, ratio %.2f\n",
        f.recipients, static_cast<long long>(f.rows), f.packets, f.payloadMs, f.framesMs, f.recordsMs, f.total(),
        f.total() * 1000.0 / f.recipients, f.referenceMs, f.total() / f.referenceMs);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    run(2000);  // warm-up: allocator, code pages
    const Figures small = run(25000);
    const Figures large = run(250000);
    print(small);
    print(large);
    std::printf(
        "growth for 10x recipients: total %.2fx (payload %.2fx, frames %.2fx, records %.2fx); "
        "reference %.2fx\n",
        large.total() / small.total(), large.payloadMs / small.payloadMs, large.framesMs / small.framesMs,
        large.recordsMs / small.recordsMs, large.referenceMs / small.referenceMs);
    return 0;
}
