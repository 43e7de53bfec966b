// TavoXlsReader: reads an Excel 97-2003 workbook with FreeXL for the program, in a process of
// its own, so that a file crafted to make FreeXL fault ends this process only.
//
//   TavoXlsReader --read-xls <maxRows> <maxColumns> <maxCellChars> <memoryBytes> <cpuSeconds> <maxGridCells>
//
// The workbook is descriptor 3; descriptors 0 and 1 are the socket to the program. Once the program says go, it
// checks the workbook's structure (CompoundFile.h, read in pieces), and only when it holds lets FreeXL open the copy
// of the workbook stream the check read (FreeXlReader::openChecked), never the file itself; then
// it sends the sheet names, then answers each sheet index it is sent with the sheet's cells
// (platform/sheets/XlsStream.h), and ends when the program closes the socket. Before
// reading anything it limits itself: no core file, `cpuSeconds` of CPU time, and `memoryBytes` of address space beyond
// what it holds at its start (built with the address sanitizer: of heap beyond what it holds at its start).
#include "platform/sheets/FreeXlReader.h"
#include "platform/sheets/XlsStream.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <vector>

#include <sys/resource.h>
#include <sys/uio.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define TAVO_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVO_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef TAVO_ADDRESS_SANITIZER
// The sanitizer's allocator interface (not every compiler ships its header).
extern "C" {
std::size_t __sanitizer_get_current_allocated_bytes();
int __sanitizer_install_malloc_and_free_hooks(void (*onAllocation)(const volatile void*, std::size_t),
                                              void (*onFree)(const volatile void*));
}
#endif

using namespace tavo::sheets;

namespace {

bool number(const char* text, long long lo, long long hi, long long* out) {
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < lo || v > hi) return false;
    *out = v;
    return true;
}

// How the reader ends when it is past its memory and cannot say so.
constexpr int kPastItsMemory = 4;

#ifndef TAVO_ADDRESS_SANITIZER
// The address space in use now (the program, its libraries, its stack).
long long addressSpaceNow() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return -1;
    long long pages = -1;
    if (std::fscanf(f, "%lld", &pages) != 1) pages = -1;
    std::fclose(f);
    return pages < 0 ? -1 : pages * sysconf(_SC_PAGESIZE);
}
#else
// Under the address sanitizer the address space says nothing of the heap: its allocator
// reserves the whole of its heap's space at start and hands out pieces of it, so a limit on
// the address space never stops an allocation. The allocator's own count of what the program
// holds (without its shadow, red zones and quarantine) stands in: past the cap, the reader
// ends as it does when an allocation fails outside the sanitizer.
std::size_t heapCap = 0;

void onAllocation(const volatile void*, std::size_t) {
    if (__sanitizer_get_current_allocated_bytes() > heapCap) _exit(kPastItsMemory);
}
void onFree(const volatile void*) {}  // the runtime takes both hooks or none
#endif

bool limitSelf(long long memoryBytes, long long cpuSeconds) {
    const rlimit noCore{0, 0};
    const rlimit cpu{rlim_t(cpuSeconds), rlim_t(cpuSeconds + 1)};  // SIGXCPU, then SIGKILL
    if (setrlimit(RLIMIT_CORE, &noCore) != 0 || setrlimit(RLIMIT_CPU, &cpu) != 0) return false;
#ifndef TAVO_ADDRESS_SANITIZER
    const long long now = addressSpaceNow();
    if (now < 0) return false;
    const rlimit memory{rlim_t(now + memoryBytes), rlim_t(now + memoryBytes)};
    if (setrlimit(RLIMIT_AS, &memory) != 0) return false;
#else
    heapCap = __sanitizer_get_current_allocated_bytes() + std::size_t(memoryBytes);
    if (__sanitizer_install_malloc_and_free_hooks(onAllocation, onFree) == 0) return false;
#endif
    return true;
}

bool writeAll(std::string* out) {
    std::size_t done = 0;
    while (done < out->size()) {
        const ssize_t n = write(1, out->data() + done, out->size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    out->clear();
    return true;
}

// Pending small records, then a run of cells, in as few writes as they take.
bool writeBlock(std::string* out, xlsstream::CellBlock* block) {
    const xlsstream::CellBlock::Pieces p = block->pieces();
    iovec parts[5] = {{out->data(), out->size()},
                      {const_cast<char*>(p.head.data()), p.head.size()},
                      {const_cast<char*>(p.places.data()), p.places.size()},
                      {const_cast<char*>(p.narrow.data()), p.narrow.size()},
                      {const_cast<char*>(p.texts.data()), p.texts.size()}};
    iovec* at = parts;
    int left = 5;
    while (left > 0) {
        const ssize_t n = writev(1, at, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        auto done = static_cast<std::size_t>(n);
        while (left > 0 && done >= at->iov_len) {
            done -= at->iov_len;
            ++at;
            --left;
        }
        if (left > 0) {
            at->iov_base = static_cast<char*>(at->iov_base) + done;
            at->iov_len -= done;
        }
    }
    out->clear();
    block->clear();
    return true;
}

// The next sheet index the program asks for; false at the end of its requests.
bool nextRequest(std::uint32_t* index) {
    unsigned char b[4];
    std::size_t got = 0;
    while (got < 4) {
        const ssize_t n = read(0, b + got, 4 - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    *index = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
    return true;
}

// Waits for the program's go: false when it closes the socket instead (the file failed its check).
bool awaitGo() {
    char go = 0;
    for (;;) {
        const ssize_t n = read(0, &go, 1);
        if (n < 0 && errno == EINTR) continue;
        return n == 1 && go == xlsstream::kGo;
    }
}

int serve(FreeXlReader& reader, const XlsReadLimits& limits) {
    std::string out;
    if (!awaitGo()) return 0;
    XlsReadFailure failure;
    if (!reader.openChecked(3, limits, &failure)) {
        xlsstream::putFailure(&out, failure.kind, failure.detail);
        return writeAll(&out) ? 0 : 1;
    }
    for (const std::string& name : reader.sheetNames()) xlsstream::putName(&out, name);
    xlsstream::putNamesEnd(&out);
    if (!writeAll(&out)) return 1;
    std::uint32_t index = 0;
    bool lost = false;
    xlsstream::CellBlock block;
    ReadProgress progress;
    progress.callback = [&](double done) {
        // The cells gathered so far go first, so the program's share done matches what it holds.
        if (!block.empty() && !lost) lost = !writeBlock(&out, &block);
        xlsstream::putProgress(&out, done);
        if (!lost) lost = !writeAll(&out);
        return !lost;
    };
    while (nextRequest(&index)) {
        const int sheet = index > 0xFFFF ? -1 : static_cast<int>(index);
        FreeXlReader::SheetSize size;
        if (!reader.measureSheet(sheet, &size, &failure)) {
            xlsstream::putFailure(&out, failure.kind, failure.detail);
            if (!writeAll(&out)) return 1;
            continue;
        }
        xlsstream::putSheetSize(&out, size.rows, size.cells, size.chars, size.least);
        const bool ok = reader.readSheet(
            sheet,
            [&](int row, int column, std::string_view text) {
                if (block.fullFor(text.size()) && !lost) lost = !writeBlock(&out, &block);
                block.add(static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(column), text);
            },
            &failure, progress);
        if (lost) return 1;
        if (ok) {
            if (!block.empty() && !writeBlock(&out, &block)) return 1;
            xlsstream::putSheetEnd(&out);
        } else {
            block.clear();  // the program drops a failed sheet's cells anyway
            xlsstream::putFailure(&out, failure.kind, failure.detail);
        }
        if (!writeAll(&out)) return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    long long maxRows = 0, maxColumns = 0, maxCellChars = 0, memoryBytes = 0, cpuSeconds = 0, maxGridCells = 0;
    if (argc != 8 || std::strcmp(argv[1], "--read-xls") != 0 || !number(argv[2], 0, 1 << 30, &maxRows) ||
        !number(argv[3], 0, 1 << 30, &maxColumns) || !number(argv[4], 0, 1 << 30, &maxCellChars) ||
        !number(argv[5], 1, (1LL << 46), &memoryBytes) || !number(argv[6], 1, 1 << 20, &cpuSeconds) ||
        !number(argv[7], 0, (1LL << 46), &maxGridCells)) {
        std::fputs("TavoXlsReader is started by TavoSMS to read .xls workbooks\n", stderr);
        return 2;
    }
    if (!limitSelf(memoryBytes, cpuSeconds)) return 3;
    const XlsReadLimits limits{static_cast<int>(maxRows), static_cast<int>(maxColumns), static_cast<int>(maxCellChars),
                               maxGridCells};
    try {
        FreeXlReader reader;
        return serve(reader, limits);
    } catch (const std::bad_alloc&) {
        // Past its memory: say so if there is room to, and end.
        try {
            std::string failure;
            xlsstream::putFailure(&failure, SheetError::OutOfMemory, "not enough memory");
            writeAll(&failure);
        } catch (...) {
        }
        return kPastItsMemory;
    }
}
