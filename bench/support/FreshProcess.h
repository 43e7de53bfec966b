#pragma once
// A side of a comparison run in a fresh process of its own: the benchmark starts itself again
// with "--side <side> <file>", and that run prints its figures as one line the parent reads
// back. A fresh process (not a fork) starts with nothing the parent loaded or touched, so
// each side's time and peak memory are its own.

#include "bench/support/ChildMeasure.h"

#include <QFile>
#include <QString>

#include <cstdio>
#include <string>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tavo::bench {

// What a side run prints on its standard output.
inline void printSideFigures(const Figures& f) {
    std::printf("%.9f %ld %lld %.6f %.6f %.6f %.6f\n", f.secs, f.peakKiB, f.rows, f.stageMs[0], f.stageMs[1],
                f.stageMs[2], f.stageMs[3]);
}

// Runs this program again for one side; rows is -1 when it gave no figures.
inline Figures inFreshProcess(const char* program, const char* side, const QString& path) {
    int out[2];
    if (pipe(out) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const QByteArray file = QFile::encodeName(path);
    const char* argv[] = {program, "--side", side, file.constData(), nullptr};
    pid_t pid = -1;
    std::fflush(nullptr);
    const int rc = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string line;
    char buf[256];
    for (ssize_t n; rc == 0 && (n = read(out[0], buf, sizeof buf)) > 0;) line.append(buf, static_cast<size_t>(n));
    close(out[0]);
    if (rc == 0) waitpid(pid, nullptr, 0);
    Figures f;
    if (std::sscanf(line.c_str(), "%lf %ld %lld %lf %lf %lf %lf", &f.secs, &f.peakKiB, &f.rows, &f.stageMs[0],
                    &f.stageMs[1], &f.stageMs[2], &f.stageMs[3]) != 7) {
        std::fprintf(stderr, "side %s gave no figures\n", side);
        f = {};
        f.rows = -1;
    }
    return f;
}

}  // namespace tavo::bench
