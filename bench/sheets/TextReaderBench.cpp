// Text-file line reading, beside a plain buffered line loop over the same file (std::getline
// into one reused std::string, the floor of reading lines): a 100 MB file of one line, and a
// file of 10 million short number lines. Each figure is the best of n runs in a child process
// of its own, with its peak memory.
// Run: bench_text_reader [repetitions] [folder for the files, default a temporary one]
#include "bench/support/ChildMeasure.h"
#include "platform/sheets/TextLineReader.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

namespace {

using tavo::bench::beginMeasure;
using tavo::bench::endMeasure;
using tavo::bench::Figures;

using tavo::bench::cpuMs;

// Writes `bytes` bytes of '7' with no line break, in blocks of 1 MiB, the last cut to what
// remains: 100,000,000 bytes are 95 full blocks of 1,048,576 and a last of 385,280. Returns true
// only when the close succeeds.
bool writeOneLine(const std::string& path, long long bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::string block(1 << 20, '7');
    for (long long done = 0; done < bytes; done += static_cast<long long>(block.size()))
        std::fwrite(block.data(), 1, static_cast<size_t>(std::min<long long>(bytes - done, block.size())), f);
    return std::fclose(f) == 0;
}

// Each line is 13900000000 + i followed by CRLF, 13 bytes for every i below 10 million
// (13909999999 still has 11 digits), so 10 million lines make 130,000,000 bytes.
bool writeShortLines(const std::string& path, long long lines) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::string chunk;
    for (long long i = 0; i < lines; ++i) {
        char line[32];
        const int n = std::snprintf(line, sizeof line, "%lld\r\n", 13900000000LL + i);
        chunk.append(line, static_cast<size_t>(n));
        // Lines gather in `chunk` and are written once it passes 1 MiB; whatever is left goes out
        // after the loop.
        if (chunk.size() > (1 << 20)) {
            std::fwrite(chunk.data(), 1, chunk.size(), f);
            chunk.clear();
        }
    }
    std::fwrite(chunk.data(), 1, chunk.size(), f);
    return std::fclose(f) == 0;
}

// Reads every line through the layer's reader; rows is the line count, stageMs[0] the characters
// seen and stageMs[1] the CPU time. A file that fails to open yields 0 lines.
Figures layer(const std::string& path) {
    beginMeasure();
    const double cpu0 = cpuMs();
    tavo::sheets::TextLineReader reader;
    long long lines = 0;
    long long chars = 0;
    if (reader.open(QString::fromStdString(path))) {
        QString line;
        while (reader.next(&line)) {
            ++lines;
            chars += line.size();
        }
    }
    Figures f = endMeasure(lines);
    f.stageMs[1] = cpuMs() - cpu0;
    f.stageMs[0] = static_cast<double>(chars);
    return f;
}

Figures plainLoop(const std::string& path) {
    beginMeasure();
    const double cpu0 = cpuMs();
    std::ifstream in(path, std::ios::binary);
    // The 256 KiB buffer is handed to the stream before its first read.
    static char buffer[1 << 18];
    in.rdbuf()->pubsetbuf(buffer, sizeof buffer);
    std::string line;
    long long lines = 0;
    long long chars = 0;
    // getline splits only at '\n', so each short line keeps its '\r' and adds one to `chars`.
    while (std::getline(in, line)) {
        ++lines;
        chars += static_cast<long long>(line.size());
    }
    Figures f = endMeasure(lines);
    f.stageMs[1] = cpuMs() - cpu0;
    f.stageMs[0] = static_cast<double>(chars);
    return f;
}

void show(const char* what, const Figures& ours, const Figures& ref) {
    std::printf(
        "%-24s layer %7.1f ms %7ld KiB   getline loop %7.1f ms %7ld KiB   ratio %5.2f   cpu %6.1f / %6.1f ms = "
        "%5.2f   (%lld / %lld lines)\n",
        what, ours.secs * 1e3, ours.peakKiB, ref.secs * 1e3, ref.peakKiB, ours.secs / ref.secs, ours.stageMs[1],
        ref.stageMs[1], ours.stageMs[1] / ref.stageMs[1], ours.rows, ref.rows);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    QTemporaryDir temp;
    // A folder given as the second argument takes the files; otherwise they go in the temporary
    // folder.
    const std::string dir = argc > 2 ? std::string(argv[2]) : temp.path().toStdString();
    const std::string oneLine = dir + "/one-line.txt";
    const std::string shortLines = dir + "/short-lines.txt";
    // A failed write of either file stops the run before any measuring.
    if (!writeOneLine(oneLine, 100LL * 1000 * 1000) || !writeShortLines(shortLines, 10 * 1000 * 1000)) {
        std::fprintf(stderr, "cannot write the files in %s\n", dir.c_str());
        return 1;
    }
    std::printf("best of %d, each in a child process; peak memory above the start of the work\n", reps);
    // The layer's figures come first and the floor's second, so each ratio is layer over floor.
    show("100 MB in one line", tavo::bench::best(reps, [&] { return layer(oneLine); }),
         tavo::bench::best(reps, [&] { return plainLoop(oneLine); }));
    show("10 million short lines", tavo::bench::best(reps, [&] { return layer(shortLines); }),
         tavo::bench::best(reps, [&] { return plainLoop(shortLines); }));
    std::remove(oneLine.c_str());
    std::remove(shortLines.c_str());
    return 0;
}
