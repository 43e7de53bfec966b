/*
 * Downloads one file over HTTP in byte ranges, and parses the length headers that guide the
 * download. DownFileByHTTP checks its arguments, sends a HEAD through exchange to get the total
 * length, and opens or truncates the local file. It then loops over ranged GETs, writing each 206
 * body at its offset until the offset reaches the total. Every failure is logged through
 * LogUpdateError with a number and a text and returns false. A time-out is logged only when the
 * options allow it, and a stop request returns false with nothing logged. The two option builders
 * differ only in the finished callback, the chunk time-out and time-out logging.
 */
#include "client/protocol/ChunkDownload.h"

#include "client/common/ErrLog.h"
#include "client/common/WorkScope.h"
#include "client/protocol/HttpOnce.h"
#include "client/protocol/UpdateNames.h"

#include <QDir>
#include <QFile>
#include <QUrl>

namespace tavo {

namespace {

const QString kProc = QStringLiteral("DownFileByHTTP");

// Kind separates a reply from a time-out and from an interrupted wait. A Done reply may still
// carry a network error, and its status is 0 whenever the reply was not ok.
struct Outcome {
    enum Kind { Done, TimedOut, Interrupted } kind = Done;
    int status = 0;
    QByteArray body;
    QByteArray contentLength;
    QByteArray contentRange;
    QString error;  // network error text, empty when a reply arrived
};

// Sends one request, exactly once on a connection of its own, and waits for it in turns of
// the event loop, bounded by timeoutMs (the request's own deadline). The wait also ends when
// the program's quit asks the running work to stop.
Outcome exchange(const QByteArray& method, const QUrl& url, const HttpOnce::HeaderList& headers, int timeoutMs) {
    Outcome out;
    HttpOnce request;
    request.setMaxBody(HttpReplyParser::kMaxBody);  // a part of a file, not a page
    request.start(method, url, QByteArray(), QByteArray(), timeoutMs, headers);
    // The wait has no deadline of its own (-1). The request's timeoutMs ends it through finished,
    // and the predicate also ends it on a stop request.
    WorkScope work(nullptr);
    work.waitFor(
        &request, &HttpOnce::finished, [&] { return request.isFinished() || work.stopRequested(); }, -1);
    // Still unfinished here means a stop request ended the wait. The request is aborted, and the
    // caller returns false without logging.
    if (!request.isFinished()) {
        request.abort();
        out.kind = Outcome::Interrupted;
        return out;
    }
    const HttpReply& r = request.reply();
    if (r.timedOut) {
        out.kind = Outcome::TimedOut;
        return out;
    }
    // A failed reply leaves status 0 and carries an error text. The caller logs it as number 35
    // with that text through statusText.
    out.status = r.ok ? r.status : 0;
    if (!r.ok) out.error = r.error.isEmpty() ? QStringLiteral("no reply") : r.error;
    out.contentLength = r.header("Content-Length");
    out.contentRange = r.header("Content-Range");
    out.body = r.body;
    return out;
}

// "bytes a-b/total" that matches what was asked for and what arrived.
bool rangeMatches(const QByteArray& header, qint64 offset, qint64 lastAsked, qint64 received, qint64 total) {
    // For offset 1000, lastAsked 1999, 1000 bytes received and total 5000, "bytes 1000-1999/5000"
    // matches. "bytes 1000-1499/5000" would need exactly 500 bytes received, and any other
    // complete length fails.
    const std::optional<ContentRange> r = ParseContentRange(header);
    return r && r->first == offset && r->last <= lastAsked && r->last - r->first + 1 == received &&
           r->complete == total;
}

QString statusText(const Outcome& o) {
    if (!o.error.isEmpty()) return o.error;
    return QStringLiteral("HTTP status %1").arg(o.status);
}

}  // namespace

DownloadOptions ClientDownloadOptions(std::function<bool()> cancelled, std::function<void(double)> progress,
                                      std::function<void()> finished, int filesDone) {
    DownloadOptions o;
    o.cancelled = std::move(cancelled);
    o.progress = std::move(progress);
    o.finished = std::move(finished);
    o.filesDone = filesDone;
    return o;
}

DownloadOptions UpdaterDownloadOptions(std::function<bool()> cancelled, std::function<void(double)> progress,
                                       int filesDone) {
    DownloadOptions o;
    o.cancelled = std::move(cancelled);
    o.progress = std::move(progress);
    o.filesDone = filesDone;
    o.chunkTimeoutMs = kUpdaterChunkTimeoutMs;
    o.logTimeouts = false;
    return o;
}

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Digits from at, at most 18 of them and at least one; at is left after them.
std::optional<qint64> takeNumber(const QByteArray& text, qsizetype& at) {
    const qsizetype start = at;
    qint64 value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        // The test runs before a 19th digit is added. This keeps the value below 10^18, so a
        // longer number is rejected instead of overflowing qint64.
        if (at - start == 18) return std::nullopt;
        value = value * 10 + (text[at] - '0');
        ++at;
    }
    // No digit at all fails, so an empty value or a leading sign gives nullopt.
    if (at == start) return std::nullopt;
    return value;
}

void skipBlanks(const QByteArray& text, qsizetype& at) {
    while (at < text.size() && isBlank(text[at])) ++at;
}

}  // namespace

std::optional<qint64> ParseContentLength(const QByteArray& value) {
    qsizetype at = 0;
    skipBlanks(value, at);
    const std::optional<qint64> n = takeNumber(value, at);
    skipBlanks(value, at);
    // Anything left after the trailing blanks, as in "12 34" or "12x", rejects the whole value.
    if (!n || at != value.size()) return std::nullopt;
    return n;
}

std::optional<ContentRange> ParseContentRange(const QByteArray& value) {
    qsizetype at = 0;
    skipBlanks(value, at);
    // A short value gives a shorter mid, which then differs from "bytes". Lower-casing makes the
    // unit case-insensitive.
    if (value.mid(at, 5).toLower() != "bytes") return std::nullopt;
    at += 5;
    if (at >= value.size() || !isBlank(value[at])) return std::nullopt;
    skipBlanks(value, at);
    ContentRange r;
    const std::optional<qint64> first = takeNumber(value, at);
    if (!first || at >= value.size() || value[at++] != '-') return std::nullopt;
    const std::optional<qint64> last = takeNumber(value, at);
    if (!last || at >= value.size() || value[at++] != '/') return std::nullopt;
    const std::optional<qint64> complete = takeNumber(value, at);
    skipBlanks(value, at);
    if (!complete || at != value.size()) return std::nullopt;
    // "bytes 0-99/100" passes. "bytes 0-100/100" fails because last must stay below complete, and
    // "bytes 5-4/100" fails because first exceeds last.
    if (*first > *last || *last >= *complete) return std::nullopt;
    return ContentRange{*first, *last, *complete};
}

QString RefererOf(const QString& url) {
    const qsizetype scheme = url.indexOf(QStringLiteral("//"));
    if (scheme < 0) return url;
    const qsizetype slash = url.indexOf(QLatin1Char('/'), scheme + 2);
    return slash < 0 ? url : url.left(slash);
}

bool DownFileByHTTP(const QString& url, const QString& folder, const QString& fileName, int chunk, bool resume,
                    const DownloadOptions& options) {
    // fail logs the number and the text and yields false, so each check can return it directly.
    auto fail = [](int number, const QString& text) {
        LogUpdateError(kProc, number, text);
        return false;
    };
    const QUrl target(url);
    // Number 5 covers both a bad URL (including a scheme other than http or https) and a
    // non-positive chunk. Number 52 rejects a file name that is not plain.
    if (!target.isValid() || (target.scheme() != QLatin1String("http") && target.scheme() != QLatin1String("https")))
        return fail(5, QStringLiteral("Invalid URL"));
    if (!IsPlainFileName(fileName)) return fail(52, QStringLiteral("Bad file name"));
    if (chunk <= 0) return fail(5, QStringLiteral("Invalid chunk size"));

    // 1. The length.
    const Outcome h = exchange("HEAD", target, {{"Accept", "*/*"}, {"User-Agent", "mqserver"}}, options.headTimeoutMs);
    // An interrupted HEAD returns false with nothing logged.
    if (h.kind == Outcome::Interrupted) return false;
    if (h.kind == Outcome::TimedOut) {
        if (options.logTimeouts) fail(35, QStringLiteral("HEAD timed out"));
        return false;
    }
    // Any status outside 2xx fails. It is logged with the status itself, or with 35 when no reply
    // arrived and the status is 0.
    if (h.status < 200 || h.status > 299) return fail(h.status ? h.status : 35, statusText(h));
    const std::optional<qint64> length = ParseContentLength(h.contentLength);
    if (!length) return fail(13, QStringLiteral("No numeric Content-Length"));
    const qint64 total = *length;

    // 2. The folder (one level) and the file, kept as it is.
    if (!EnsureFolder(folder)) return fail(76, QStringLiteral("Cannot create the folder"));
    QFile file(QDir(folder).filePath(fileName));
    // ReadWrite keeps an existing file's contents, which resume needs, and creates a missing file.
    if (!file.open(QIODevice::ReadWrite)) return fail(75, file.errorString());
    // Resume continues at the current size: 3000 bytes kept of a 5000-byte file continue at offset
    // 3000. Without resume, or when the kept file is longer than the remote one, the file is cut
    // to zero.
    qint64 offset = resume ? file.size() : 0;
    if (!resume || offset > total) {
        // A partial file longer than the remote one is not a prefix of it: start again.
        if (!file.resize(0)) return fail(75, file.errorString());
        offset = 0;
    }

    const QByteArray referer = RefererOf(url).toUtf8();
    // The counter is reset after every non-empty reply, so only empty replies in a row count. With
    // 3, the fourth empty reply in a row fails.
    int emptyLeft = options.emptyRetries;
    bool cancelled = false;
    while (offset < total) {
        if (options.cancelled && options.cancelled()) {
            cancelled = true;
            break;
        }
        // The last chunk shrinks to what remains. With chunk 1000, total 2500 and offset 2000, n
        // is 500 and last is 2499.
        const qint64 n = qMin<qint64>(chunk, total - offset);
        const qint64 last = offset + n - 1;
        const HttpOnce::HeaderList headers{
            {"Referer", referer},
            {"Accept", "*/*"},
            {"User-Agent", "mqserver"},
            {"Range", "bytes=" + QByteArray::number(offset) + '-' + QByteArray::number(last)},
            {"Content-Type", "application/octet-stream"},
            {"Pragma", "no-cache"},
            {"Cache-Control", "no-cache"},
        };
        const Outcome r = exchange("GET", target, headers, options.chunkTimeoutMs);
        if (r.kind == Outcome::Interrupted) return false;
        if (r.kind == Outcome::TimedOut) {
            if (options.logTimeouts) fail(35, QStringLiteral("A chunk timed out"));
            return false;
        }
        if (r.body.isEmpty() && (r.status == 200 || r.status == 206)) {
            // The same range again, a few times at most.
            if (--emptyLeft < 0) return fail(35, QStringLiteral("Empty replies"));
            // The offset has not moved, so the same range is asked again. The cancel check at the
            // top of the loop still runs first.
            continue;
        }
        emptyLeft = options.emptyRetries;
        if (r.status == 206) {
            // The range is checked before anything is written, so a mismatched reply never touches
            // the file.
            if (!rangeMatches(r.contentRange, offset, last, r.body.size(), total))
                return fail(206, QStringLiteral("Content-Range does not match the request"));
            // Seeking to offset first puts the bytes at their place whatever the file position
            // was.
            if (!file.seek(offset) || file.write(r.body) != r.body.size()) return fail(61, file.errorString());
            offset += r.body.size();
        } else if (r.status == 200 && r.body.size() == total) {
            // The server ignored the range and sent the whole file: it replaces what we had.
            if (!file.resize(0) || !file.seek(0) || file.write(r.body) != r.body.size())
                return fail(61, file.errorString());
            offset = total;
        } else {
            // Any other status fails, and so does a 200 whose body is not exactly the total
            // length.
            return fail(r.status ? r.status : 35, statusText(r));
        }
        // With a cancel already raised, no progress is reported; the loop top then records the
        // cancel.
        if (options.cancelled && options.cancelled()) continue;  // the top of the loop stops
        // With filesDone 1 and 2500 of 5000 bytes done, this reports 150.
        if (options.progress) options.progress(options.filesDone * 100.0 + double(offset) / double(total) * 100.0);
    }
    // finished runs at a complete or a cancelled end, before the flush. It does not run on any
    // failure return.
    if (options.finished) options.finished();
    if (!file.flush()) return fail(61, file.errorString());
    // A cancelled download returns true without the length check, leaving the partial file for a
    // later resume.
    if (cancelled) return true;
    if (file.size() != total) return fail(61, QStringLiteral("The file does not have the remote length"));
    return true;
}

}  // namespace tavo
