// The UTF-8 decoder that keeps every character (TextFromUtf8) beside Qt's QString::fromUtf8,
// the floor: the same texts decoded into a new QString each, on Chinese, mixed (Chinese names
// with numbers and dates, as a card sheet holds them) and ASCII texts, each as many short
// texts (cells of 4 to 60 bytes) and as a few long ones (64 KiB pieces). Both sides run in
// turn in this process, pinned to one processor; each figure is the least CPU time of its
// rounds, with the peak memory the decoding added.
// Run: bench_utf8 [rounds, default 15] [megabytes a shape holds, default 32]
#include "bench/support/ChildMeasure.h"
#include "platform/core/Utf8Text.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using tavo::bench::cpuMs;

struct Shape {
    const char* name;
    std::vector<QByteArray> texts;
    qint64 bytes = 0;
};

std::uint32_t gSeed = 2026;
std::uint32_t nextRandom() {
    return gSeed = gSeed * 1664525u + 1013904223u;
}

// A character of the kind asked for: a common Chinese character, or ASCII.
void appendChinese(QString& s) {
    s += QChar(char16_t(0x4E00 + (nextRandom() >> 8) % 0x5000));
}

QString cellText(const char* kind, int units) {
    QString s;
    const std::string_view k(kind);
    while (s.size() < units) {
        if (k == "chinese") {
            appendChinese(s);
        } else if (k == "ascii") {
            s += QChar(char16_t('0' + (nextRandom() >> 8) % 75));
        } else {
            // A name, then a number or a date, as a card row's cells run.
            for (int n = 2 + int(nextRandom() >> 30); n > 0; --n) appendChinese(s);
            s += (nextRandom() >> 31) ? QString::number(13800000000LL + (nextRandom() >> 4))
                                      : QStringLiteral("2024-05-01 12:00:00");
        }
    }
    return s;
}

Shape makeShape(const char* kind, bool longTexts, qint64 budget) {
    Shape shape{nullptr, {}, 0};
    while (shape.bytes < budget) {
        const int units = longTexts ? 65536 / (std::string_view(kind) == "ascii" ? 1 : 2)
                                    : 2 + int(nextRandom() >> 8) % (std::string_view(kind) == "ascii" ? 58 : 20);
        QByteArray t = cellText(kind, units).toUtf8();
        shape.bytes += t.size();
        shape.texts.push_back(std::move(t));
    }
    return shape;
}

// One pass over the shape's texts: CPU ms, peak KiB; `units` keeps the results from being
// thrown away unread.
template <typename Decode>
std::pair<double, long> pass(const Shape& shape, Decode decode, qint64* units) {
    tavo::bench::beginMeasure();
    const double cpu0 = cpuMs();
    qint64 sum = 0;
    for (const QByteArray& t : shape.texts) sum += decode(t).size();
    const double ms = cpuMs() - cpu0;
    const long peak = tavo::bench::endMeasure(0).peakKiB;
    *units = sum;
    return {ms, peak};
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const qint64 budget = (argc > 2 ? std::max(1, std::atoi(argv[2])) : 32) * qint64(1 << 20);
    const int cpu = tavo::bench::pinToThisProcessor();
    std::printf(
        "UTF-8 decoding, every character kept, beside QString::fromUtf8: least CPU of %d rounds, "
        "processor %d, load %s\n",
        rounds, cpu, tavo::bench::machineLoad().c_str());
    struct Kind {
        const char* kind;
        bool longTexts;
        const char* label;
    };
    const Kind kinds[] = {{"chinese", false, "Chinese, cells"}, {"chinese", true, "Chinese, 64 KiB texts"},
                          {"mixed", false, "mixed, cells"},     {"mixed", true, "mixed, 64 KiB texts"},
                          {"ascii", false, "ASCII, cells"},     {"ascii", true, "ASCII, 64 KiB texts"}};
    bool allSame = true;
    for (const Kind& k : kinds) {
        const Shape shape = makeShape(k.kind, k.longTexts, budget);
        double ours = 0, qt = 0;
        long oursPeak = 0, qtPeak = 0;
        qint64 oursUnits = 0, qtUnits = 0;
        for (int r = 0; r <= rounds; ++r) {  // round 0 warms up and is not counted
            const auto a = pass(
                shape, [](const QByteArray& t) { return tavo::TextFromUtf8(t); }, &oursUnits);
            const auto b = pass(
                shape, [](const QByteArray& t) { return QString::fromUtf8(t); }, &qtUnits);
            if (r == 0) continue;
            ours = r == 1 ? a.first : std::min(ours, a.first);
            qt = r == 1 ? b.first : std::min(qt, b.first);
            oursPeak = std::max(oursPeak, a.second);
            qtPeak = std::max(qtPeak, b.second);
        }
        if (oursUnits != qtUnits) allSame = false;
        std::printf(
            "%-24s %9lld texts, %6.1f MB   ours %8.2f ms, %6ld KiB peak   fromUtf8 %8.2f ms, %6ld KiB peak"
            "   ratio %.2f\n",
            k.label, static_cast<long long>(shape.texts.size()), double(shape.bytes) / 1e6, ours, oursPeak, qt, qtPeak,
            ours / qt);
    }
    if (!allSame) std::printf("the two sides decoded different numbers of units\n");
    return allSame ? 0 : 1;
}
