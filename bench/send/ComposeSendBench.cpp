// 发送 on the compose page holding a long recipient list, from the check's answer to the first
// frame on the wire: the reply read, the list counted against what one batch takes, the batch
// given the list, the payload made and sealed in runs with a turn between them, and the head
// frame sent to a local socket. At 1,000,000 numbers (mobiles in a row, and mobiles at random
// with one in four a named card) the send goes; at 10,000,000 it is refused by the count before
// anything is made, and the line shows what that refusal costs.
//
// The floor, in the same run: the same request made the fastest way apart from the program's
// layers: the numbers as plain 64-bit values with their lengths, their digits written into one
// buffer beside the fields and sealed with RC4 in the same pass (for the refusal: the plain
// loop summing the numbers' lengths). Each side runs in a child process of its own, the two
// alternated; peak memory is what the work adds to a process already holding the list. Also
// shown: the turns of the event loop and the longest stretch without one, in wall time and in
// the CPU time of the window's thread (a zero timer ticks on every turn), and the load.
//
// Run: compose_send_bench [repetitions]

#include "bench/support/ChildMeasure.h"
#include "bench/support/FirstFrame.h"
#include "bench/support/FloorCipher.h"
#include "bench/support/Stretches.h"
#include "client/send/BatchLink.h"
#include "client/send/CardDirectory.h"
#include "client/send/ComposeController.h"
#include "platform/core/Clock.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/SendFakes.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace tavo;

namespace {

enum class Shape { Sequential, RandomNamed };

const char* shapeName(Shape s) {
    return s == Shape::Sequential ? "mobiles in a row" : "mobiles at random, 1 in 4 named";
}

std::vector<quint64> valuesOf(Shape shape, qsizetype n) {
    std::vector<quint64> out;
    out.reserve(size_t(n));
    std::mt19937_64 rng(42);
    for (qsizetype i = 0; i < n; ++i)
        out.push_back(shape == Shape::Sequential ? 13000000000ULL + quint64(i)
                                                 : 13000000000ULL + (rng() % 900) * 10000000ULL + quint64(i));
    return out;
}

const QString kText = QStringLiteral("尊敬的客户您好，本店新品已到，欢迎光临选购。退订回T");

// The program's side: 发送 answered at once.
bench::Figures ours(Shape shape, qsizetype n) {
    bench::LocalService service;
    bench::beginSendSession();

    ScriptedPrompter prompter;
    test::ScriptedKeywordClient check;
    bench::FirstFrameLink link(service.config);
    test::FakeCardDirectory cards;
    ComposeController::Deps deps{prompter, SystemClock::instance(), check, link, cards, {}, {}, nullptr, {}, {}, {}};
    deps.seal = [](const QString& t) { return t; };
    deps.pushBusyCursor = [] {};
    ComposeController c(deps);
    c.Form_Load();
    c.txtTCt_Change(kText);
    {
        RecipientListModel& list = *c.recipients().model();
        list.reserve(n);
        const QString name = QStringLiteral("联系人");
        const std::vector<quint64> values = valuesOf(shape, n);
        for (size_t i = 0; i < values.size(); ++i)
            list.queueCode(quint64(11) << packed::kLengthShift | values[i], kIconCard,
                           shape == Shape::RandomNamed && i % 4 == 0 ? &name : nullptr);
        list.publish();
    }

    bench::Stretches stretches;
    QTimer heartbeat;
    heartbeat.setInterval(0);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] { stretches.turn(); });
    c.xpTSend_Click();

    bench::beginMeasure();
    const double cpu0 = bench::cpuMs();
    stretches.restart();
    heartbeat.start();
    check.reply(QStringLiteral("OK:0:70:67:%1").arg(n));
    stretches.note();
    heartbeat.stop();
    bench::Figures f = bench::endMeasure(link.went ? link.sealedBytes : 0);
    f.stageMs[0] = stretches.longestMs;
    f.stageMs[1] = stretches.turns;
    f.stageMs[2] = bench::cpuMs() - cpu0;
    f.stageMs[3] = stretches.longestCpuMs;
    if (!link.went) {
        const QStringList boxes = prompter.texts();
        std::printf("  (box: %s)\n", boxes.isEmpty() ? "none" : boxes.last().toUtf8().constData());
        std::fflush(stdout);  // the child ends without flushing
    }
    return f;
}

// The floor: the same bytes from plain values in one buffer, sealed as they are written; past
// what one batch takes, the count of the numbers' bytes alone.
bench::Figures floorRun(Shape shape, qsizetype n, bool goes) {
    const std::vector<quint64> values = valuesOf(shape, n);
    std::vector<unsigned char> lengths(values.size(), 11);
    bench::beginMeasure();
    const double cpu0 = bench::cpuMs();
    const std::string head = "10001\tadmin\t";
    const std::string tail = "\t" + bench::gbk(kText.toStdString()) + "\t1";
    size_t total = head.size() + tail.size();
    for (const unsigned char k : lengths) total += size_t(k) + 1;
    std::string out;
    if (goes) {
        out.reserve(total);
        out += head;
        for (size_t i = 0; i < values.size(); ++i) {
            if (i) out += ',';
            bench::appendDigits(out, values[i], lengths[i]);
        }
        out += tail;
        bench::FloorRc4 rc4("KcrTdwPu");
        rc4.apply(out.data(), out.size());
    }
    bench::Figures f = bench::endMeasure(goes ? qint64(out.size()) : qint64(total));
    f.stageMs[2] = bench::cpuMs() - cpu0;
    return f;
}

QByteArray loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly)) return "?";
    return f.readAll().split(' ').value(0);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    const int repeat = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    std::printf(
        "发送 from the check's answer to the first frame (best of %d, alternated, each run in its own process; the "
        "longest stretch of any run)\n",
        repeat);
    for (const qsizetype n : {qsizetype(1000000), qsizetype(10000000)}) {
        for (const Shape shape : {Shape::Sequential, Shape::RandomNamed}) {
            if (n > 1000000 && shape != Shape::Sequential) continue;
            const bool goes = n <= 1000000;
            // Alternated: the best time of each side, and the longest stretch of any run of ours.
            bench::Figures o, r;
            double longestStill = 0, longestStillCpu = 0;
            for (int i = 0; i < repeat; ++i) {
                const bench::Figures a = bench::inChild([&] { return ours(shape, n); });
                const bench::Figures b = bench::inChild([&] { return floorRun(shape, n, goes); });
                longestStill = std::max(longestStill, a.stageMs[0]);
                longestStillCpu = std::max(longestStillCpu, a.stageMs[3]);
                if (i == 0 || a.secs < o.secs) o = a;
                if (i == 0 || b.secs < r.secs) r = b;
            }
            std::printf("%lld numbers, %s%s (load %s)\n", static_cast<long long>(n), shapeName(shape),
                        goes ? "" : ": refused by the count", loadAverage().constData());
            if (goes && o.rows != r.rows)
                std::printf("  ** payload sizes differ: %lld against %lld **\n", o.rows, r.rows);
            std::printf(
                "  ours: %.1f ms (CPU %.1f ms), peak +%.1f MiB, %d turns; longest stretch without one in any run "
                "%.1f ms (the window's thread's CPU %.1f ms)\n",
                o.secs * 1000, o.stageMs[2], o.peakKiB / 1024.0, int(o.stageMs[1]), longestStill, longestStillCpu);
            std::printf("  floor (%s): %.1f ms (CPU %.1f ms), peak +%.1f MiB\n",
                        goes ? "plain values, one buffer, sealed in the pass" : "the numbers' bytes summed",
                        r.secs * 1000, r.stageMs[2], r.peakKiB / 1024.0);
            std::printf("  ratio %.2f (CPU %.2f)\n", o.secs / r.secs, o.stageMs[2] / std::max(0.001, r.stageMs[2]));
            std::fflush(stdout);
        }
    }
    return 0;
}
