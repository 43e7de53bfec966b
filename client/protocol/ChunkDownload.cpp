#include "client/protocol/ChunkDownload.h"

#include "client/common/ErrLog.h"
#include "client/protocol/HttpOnce.h"
#include "client/protocol/UpdateNames.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>

namespace tavo {

namespace {

const QString kProc = QStringLiteral("DownFileByHTTP");

struct Outcome {
    enum Kind { Done, TimedOut, Interrupted } kind = Done;
    int status = 0;
    QByteArray body;
    QByteArray contentLength;
    QByteArray contentRange;
    QString error;  // network error text, empty when a reply arrived
};

// Sends one request, exactly once on a connection of its own, and waits for it in a local
// event loop, bounded by timeoutMs. The loop also ends when the whole program is asked to end
// (every event loop returns then).
Outcome exchange(const QByteArray& method, const QUrl& url, const HttpOnce::HeaderList& headers, int timeoutMs) {
    Outcome out;
    HttpOnce request;
    QEventLoop loop;
    QObject::connect(&request, &HttpOnce::finished, &loop, &QEventLoop::quit);
    request.start(method, url, QByteArray(), QByteArray(), timeoutMs, headers);
    loop.exec();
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
    out.status = r.ok ? r.status : 0;
    if (!r.ok) out.error = r.error.isEmpty() ? QStringLiteral("no reply") : r.error;
    out.contentLength = r.header("Content-Length");
    out.contentRange = r.header("Content-Range");
    out.body = r.body;
    return out;
}

bool parseLength(const QByteArray& text, qint64* value) {
    const QByteArray t = text.trimmed();
    if (t.isEmpty() || t.size() > 18) return false;
    for (const char c : t)
        if (c < '0' || c > '9') return false;
    *value = t.toLongLong();
    return true;
}

// "bytes a-b/total" that matches what was asked for and what arrived.
bool rangeMatches(const QByteArray& header, qint64 offset, qint64 lastAsked, qint64 received, qint64 total) {
    static const QRegularExpression rx(QStringLiteral("^\\s*bytes\\s+(\\d{1,18})-(\\d{1,18})/(\\d{1,18})\\s*$"));
    const QRegularExpressionMatch m = rx.match(QString::fromLatin1(header));
    if (!m.hasMatch()) return false;
    const qint64 first = m.captured(1).toLongLong();
    const qint64 last = m.captured(2).toLongLong();
    const qint64 whole = m.captured(3).toLongLong();
    return first == offset && last <= lastAsked && last - first + 1 == received && whole == total;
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

QString RefererOf(const QString& url) {
    const qsizetype scheme = url.indexOf(QStringLiteral("//"));
    if (scheme < 0) return url;
    const qsizetype slash = url.indexOf(QLatin1Char('/'), scheme + 2);
    return slash < 0 ? url : url.left(slash);
}

bool DownFileByHTTP(const QString& url, const QString& folder, const QString& fileName, int chunk, bool resume,
                    const DownloadOptions& options) {
    auto fail = [](int number, const QString& text) {
        LogUpdateError(kProc, number, text);
        return false;
    };
    const QUrl target(url);
    if (!target.isValid() || (target.scheme() != QLatin1String("http") && target.scheme() != QLatin1String("https")))
        return fail(5, QStringLiteral("Invalid URL"));
    if (!IsPlainFileName(fileName)) return fail(52, QStringLiteral("Bad file name"));
    if (chunk <= 0) return fail(5, QStringLiteral("Invalid chunk size"));

    // 1. The length.
    const Outcome h = exchange("HEAD", target, {{"Accept", "*/*"}, {"User-Agent", "mqserver"}}, options.headTimeoutMs);
    if (h.kind == Outcome::Interrupted) return false;
    if (h.kind == Outcome::TimedOut) {
        if (options.logTimeouts) fail(35, QStringLiteral("HEAD timed out"));
        return false;
    }
    if (h.status < 200 || h.status > 299) return fail(h.status ? h.status : 35, statusText(h));
    qint64 total = 0;
    if (!parseLength(h.contentLength, &total)) return fail(13, QStringLiteral("No numeric Content-Length"));

    // 2. The folder (one level) and the file, kept as it is.
    if (!EnsureFolder(folder)) return fail(76, QStringLiteral("Cannot create the folder"));
    QFile file(QDir(folder).filePath(fileName));
    if (!file.open(QIODevice::ReadWrite)) return fail(75, file.errorString());
    qint64 offset = resume ? file.size() : 0;
    if (!resume || offset > total) {
        // A partial file longer than the remote one is not a prefix of it: start again.
        if (!file.resize(0)) return fail(75, file.errorString());
        offset = 0;
    }

    const QByteArray referer = RefererOf(url).toUtf8();
    int emptyLeft = options.emptyRetries;
    bool cancelled = false;
    while (offset < total) {
        if (options.cancelled && options.cancelled()) {
            cancelled = true;
            break;
        }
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
            continue;
        }
        emptyLeft = options.emptyRetries;
        if (r.status == 206) {
            if (!rangeMatches(r.contentRange, offset, last, r.body.size(), total))
                return fail(206, QStringLiteral("Content-Range does not match the request"));
            if (!file.seek(offset) || file.write(r.body) != r.body.size()) return fail(61, file.errorString());
            offset += r.body.size();
        } else if (r.status == 200 && r.body.size() == total) {
            // The server ignored the range and sent the whole file: it replaces what we had.
            if (!file.resize(0) || !file.seek(0) || file.write(r.body) != r.body.size())
                return fail(61, file.errorString());
            offset = total;
        } else {
            return fail(r.status ? r.status : 35, statusText(r));
        }
        if (options.cancelled && options.cancelled()) continue;  // the top of the loop stops
        if (options.progress) options.progress(options.filesDone * 100.0 + double(offset) / double(total) * 100.0);
    }
    if (options.finished) options.finished();
    if (!file.flush()) return fail(61, file.errorString());
    if (cancelled) return true;
    if (file.size() != total) return fail(61, QStringLiteral("The file does not have the remote length"));
    return true;
}

}  // namespace tavo
