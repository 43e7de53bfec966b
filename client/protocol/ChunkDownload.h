#pragma once

// The chunked download of one update file: a HEAD for the length, then ranged GETs of at
// most `chunk` bytes appended to "<folder>/<fileName>", continuing a partial file an earlier
// run left behind. Each request goes on the wire once, on a connection of its own, and waits
// in a local event loop (the window stays served) with a bounded time-out. Both programs use
// it, each with its own options.

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace tavo {

struct DownloadOptions {
    // Read before every chunk; once true the download stops and reports success, leaving the
    // partial file (the client's cancel).
    std::function<bool()> cancelled;
    // The progress bar's value after each chunk: filesDone x 100 + offset / length x 100.
    std::function<void(double)> progress;
    // Called once when the loop ends, complete or cancelled (the client's bar to its maximum).
    std::function<void()> finished;
    int filesDone = 0;
    int headTimeoutMs = 30000;
    int chunkTimeoutMs = 30000;
    // The updater gives up silently on a stalled chunk; the client logs it.
    bool logTimeouts = true;
    // Chunks with an empty body tried in a row before the download fails.
    int emptyRetries = 3;
};

// The client's options: cancel flag, bar to its maximum at the end.
DownloadOptions ClientDownloadOptions(std::function<bool()> cancelled, std::function<void(double)> progress,
                                      std::function<void()> finished, int filesDone);
// The updater's: 6 s per chunk, a stall fails without a log line.
inline constexpr int kUpdaterChunkTimeoutMs = 6000;
DownloadOptions UpdaterDownloadOptions(std::function<bool()> cancelled, std::function<void(double)> progress,
                                       int filesDone);

// A "Content-Length" value: decimal digits, blanks (space, TAB) around them allowed. At most
// 18 digits, so that any sum of two lengths still fits; nullopt for anything else.
std::optional<qint64> ParseContentLength(const QByteArray& value);

// A "Content-Range" value of a partial reply: "bytes <first>-<last>/<complete>", the unit
// in any case, blanks around the value and after the unit, numbers as ParseContentLength
// takes them, and first <= last < complete. nullopt for anything else (an unsatisfied range
// "*/<complete>" included).
struct ContentRange {
    qint64 first = 0;
    qint64 last = 0;
    qint64 complete = 0;
};
std::optional<ContentRange> ParseContentRange(const QByteArray& value);

// The "Referer" of a URL: everything before the first "/" after the scheme's "//".
QString RefererOf(const QString& url);

// True when the file is complete (its size equals the remote length) or the download was
// cancelled; false after a failure, logged as "Nimbrel-frmMain-DownFileByHTTP:". The HEAD
// must answer 2xx with a numeric Content-Length; a chunk must answer 206 with a matching
// Content-Range, or 200 with the whole file (which then restarts the file from 0). A partial
// file longer than the remote length starts again from 0. fileName must be a plain name.
bool DownFileByHTTP(const QString& url, const QString& folder, const QString& fileName, int chunk, bool resume,
                    const DownloadOptions& options);

}  // namespace tavo
