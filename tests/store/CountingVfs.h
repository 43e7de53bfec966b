#pragma once

#include <QtGlobal>

namespace tavo::test {

// While it lives, SQLite's default file layer is one that passes everything on to the
// platform's and counts, per thread, the reads, writes, syncs and truncations made through it:
// a measure of the work a thread did that does not depend on the speed of the machine.
class CountingVfs {
public:
    CountingVfs();
    ~CountingVfs();
    CountingVfs(const CountingVfs&) = delete;
    CountingVfs& operator=(const CountingVfs&) = delete;

    // File operations made on the calling thread so far.
    static qint64 operationsHere();
};

}  // namespace tavo::test
