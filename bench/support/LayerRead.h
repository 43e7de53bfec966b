#pragma once
// The layer's sheet read as both sheet benchmarks time it: with the progress hook a window
// gives it, counting the .xls reader child's CPU time and peak memory with this process's.

#include "bench/support/ChildMeasure.h"
#include "bench/support/Stretches.h"
#include "platform/sheets/Workbook.h"

#include <QString>

#include <cstdio>

#include <sys/resource.h>

namespace tavo::bench {

// The CPU time and the largest peak of the child processes this one has reaped.
inline double childrenCpuMs() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return (double(u.ru_utime.tv_sec) + double(u.ru_stime.tv_sec)) * 1e3 +
           (double(u.ru_utime.tv_usec) + double(u.ru_stime.tv_usec)) / 1e3;
}

inline long childrenPeakKiB() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return u.ru_maxrss;
}

// The progress hook a window gives a read, each call a turn noted in `stretches`.
inline sheets::ReadProgress turnsInto(Stretches& stretches) {
    sheets::ReadProgress progress;
    progress.callback = [&stretches](double) {
        stretches.turn();
        return true;
    };
    return progress;
}

// stageMs: [0] CPU in this process, [1] CPU in all (a reader child included), [2] the
// child's peak (KiB), [3] the longest stretch without a turn, start and end included.
inline Figures layerRead(const QString& path, sheets::BookKind kind) {
    using namespace tavo::sheets;
    beginMeasure();
    const double own0 = cpuMs();
    const double cpu0 = own0 + childrenCpuMs();
    Stretches stretches;
    const ReadProgress progress = turnsInto(stretches);
    SheetRows rows;
    {
        SheetStatus status;
        auto book = Workbook::open(path, kind, &status, SheetLimits{}, progress);
        if (!book || !book->readSheet(0, &rows, &status, progress)) {
            std::fprintf(stderr, "the layer refused it: %s\n", qPrintable(status.detail));
            return endMeasure(-1);
        }
    }  // the .xls reader child, if any, is reaped here
    stretches.note();
    Figures f = endMeasure(rows.heldCells());
    f.stageMs[1] = cpuMs() + childrenCpuMs() - cpu0;
    f.stageMs[0] = cpuMs() - own0;
    f.stageMs[2] = double(childrenPeakKiB());
    f.stageMs[3] = stretches.longestMs;
    f.peakKiB += childrenPeakKiB();
    return f;
}

}  // namespace tavo::bench
