/*
 * Sends one HTTP request at a time for the helpers and turns its reply into text, a saved file or
 * a log line. HelperReply owns the single HttpOnce in flight: start drops any earlier one, and the
 * finished handler runs the callback only for the exchange that is still current, so a replaced
 * request's reply is ignored. xHttp keeps one HelperReply and a mode flag that DownXMl (data
 * query) or DownHttpFile (download) sets before sending. DealRevData reads that flag when the
 * reply arrives and emits RevFinish, or logs a save failure without emitting. WriteHelperLog
 * appends each log line to a daily file in the program folder.
 */
#include "client/protocol/xHttp.h"

#include "client/common/HandlerError.h"

#include "client/common/Ansi.h"
#include "client/common/ErrLog.h"
#include "client/protocol/CerCheck.h"
#include "platform/core/AppPaths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStringConverter>
#include <QStringDecoder>
#include <QUrl>

namespace tavo {

namespace {

// Time limit handed to every HttpOnce started here: 60 000 ms, one minute.
constexpr int kTransferTimeoutMs = 60000;

// responseText as a browser's request object gives it: a byte-order mark first, then the
// character set the reply declares, else UTF-8.
QString replyText(const QByteArray& body, const QByteArray& contentType) {
    // A byte-order mark outranks any declared charset; encodingForData gives no value when the
    // body has none.
    if (auto bom = QStringConverter::encodingForData(body)) {
        return QStringDecoder(*bom).decode(body);
    }
    // Only the search is lowercased; at indexes the unchanged contentType, which works because
    // toLower keeps the byte length. E.g. 'text/html; charset="GBK"' gives mid(at + 8) = '"GBK"',
    // lowercased to '"gbk"' and unquoted to 'gbk'.
    const qsizetype at = contentType.toLower().indexOf("charset=");
    if (at >= 0) {
        QByteArray charset = contentType.mid(at + 8).trimmed();
        const qsizetype end = charset.indexOf(';');
        if (end >= 0) charset.truncate(end);
        charset = charset.trimmed().toLower();
        if (charset.startsWith('"')) charset = charset.mid(1, charset.size() - 2);
        // These Chinese code-page names are decoded by the program's own fromAnsi, not by
        // QStringDecoder.
        if (charset == "gbk" || charset == "gb2312" || charset == "cp936" || charset == "gb18030") {
            return fromAnsi(body);
        }
        // An unknown charset name gives an invalid decoder, and the body falls through to UTF-8.
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid()) return decoder.decode(body);
    }
    return QString::fromUtf8(body);
}

// A name the server may give a download: one plain file name, nothing that reaches another
// folder.
bool isPlainFileName(const QString& name) {
    // "." and ".." would name the folder itself or its parent once joined to it; slashes,
    // backslashes and control characters below 32 are refused as well.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 32) return false;
    }
    return true;
}

}  // namespace

// One file per local date, opened for append on each call; if it cannot be opened, the line is
// dropped without a sign.
void WriteHelperLog(const QString& text) {
    try {
        const QDateTime now = QDateTime::currentDateTime();
        QFile file(AppPaths::programFile(now.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log")));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
        file.write(
            (text + QLatin1Char(' ') + now.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("\r\n")).toUtf8());
    } catch (...) {
        // logging never disturbs the caller
    }
}

bool IsWebUrl(const QUrl& url) {
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

QString ReplyProblem(const HttpReply& reply) {
    // With a status the line reads e.g. "404\tNot Found"; status 0 means no HTTP reply came, so
    // the network error text follows "0\t".
    if (reply.status != 0) return QString::number(reply.status) + QLatin1Char('\t') + QString::fromLatin1(reply.reason);
    return QStringLiteral("0\t") + reply.error;
}

HelperReply::HelperReply(QObject* owner) : m_owner(owner) {}

HelperReply::~HelperReply() {
    drop();
}

// m_exchange is cleared and the owner disconnected before the abort, so the finished handler never
// delivers a dropped request; deletion waits for the event loop.
void HelperReply::drop() {
    if (m_exchange) {
        HttpOnce* old = m_exchange;
        m_exchange = nullptr;
        old->disconnect(m_owner);
        old->abort();
        old->deleteLater();
    }
}

void HelperReply::start(const QByteArray& method, const QUrl& url, const QByteArray& contentType,
                        const QByteArray& body, Finished onFinished, qint64 maxBody, HttpReplyParser::BodySink sink) {
    drop();
    auto* exchange = new HttpOnce(m_owner);
    m_exchange = exchange;
    // The handler compares its own exchange with m_exchange: a reply from an exchange that is no
    // longer current is only deleted. m_exchange is cleared before onFinished runs, so the
    // callback can start a new request without drop() aborting this one.
    QObject::connect(exchange, &HttpOnce::finished, m_owner, [this, exchange, onFinished = std::move(onFinished)] {
        exchange->deleteLater();
        if (exchange != m_exchange) return;
        m_exchange = nullptr;
        const HttpReply reply = exchange->reply();
        onFinished(reply);
    });
    exchange->setMaxBody(maxBody);
    // With a sink, the body goes to it piece by piece in place of reply.body.
    if (sink) exchange->setBodySink(std::move(sink), 0);
    exchange->start(method, url, contentType, body, kTransferTimeoutMs);
}

bool HelperReply::postForm(const QString& pageUrl, const QString& body, const QString& logPrefix, Finished onFinished,
                           HttpReplyParser::BodySink sink) {
    // Empty input is refused without a log line; only a URL that is not http or https is logged.
    if (pageUrl.isEmpty() || body.isEmpty()) return false;
    const QUrl url(pageUrl);
    if (!IsWebUrl(url)) {
        WriteHelperLog(logPrefix + QStringLiteral("5\tInvalid URL"));
        return false;
    }
    // The form body is converted by toAnsi (GBK form data) and gets the page-size reply limit.
    start("POST", url, QByteArrayLiteral("application/x-www-form-urlencoded"), toAnsi(body), std::move(onFinished),
          HttpReplyParser::kMaxPageBody, std::move(sink));
    return true;
}

xHttp::xHttp(Flavor flavor, QObject* parent) : QObject(parent), m_flavor(flavor), m_call(this) {}

xHttp::~xHttp() = default;

void xHttp::ErrLog(const QString& text) {
    WriteHelperLog(text);
}

bool xHttp::DownXMl(const QString& Page, const QString& Content) {
    if (Page.isEmpty() || Content.isEmpty()) return false;
    const QString prefix =
        errorLogPrefix(QStringLiteral("xHttp"), QStringLiteral("DownXMl"),
                       m_flavor == Flavor::Client ? QStringLiteral("KWT") : QStringLiteral("Nimbrel"));
    const QUrl url(Page + Content);
    if (!IsWebUrl(url)) {
        ErrLog(prefix + QStringLiteral("5\tInvalid URL"));
        return false;
    }
    // Set before sending so that DealRevData, which runs later from the event loop, treats the
    // reply as text and not as a file.
    m_fileMode = false;
    m_call.start("POST", url, QByteArrayLiteral("application/x-www-form-urlencoded"), QByteArray(),
                 [this](const HttpReply& reply) { DealRevData(reply); });
    return true;
}

bool xHttp::DownHttpFile(const QString& ServerIP, const QString& LiveFileName, const QString& DownFolder) {
    // Each non-empty argument replaces the stored member and an empty one keeps the previous
    // call's value, so a retry can pass all three empty.
    if (!ServerIP.isEmpty()) ServerURL = ServerIP;
    if (!LiveFileName.isEmpty()) DownFileName = LiveFileName;
    if (!DownFolder.isEmpty()) DownLocalFolder = DownFolder;
    if (ServerURL.isEmpty() || DownFileName.isEmpty() || DownLocalFolder.isEmpty()) return false;

    const QString prefix =
        m_flavor == Flavor::Client
            ? errorLogPrefix(QStringLiteral("xHttp"), QStringLiteral("DownHttpFile"))
            : errorLogPrefix(QStringLiteral("xHttp"), QStringLiteral("DownFile"), QStringLiteral("XmlHttp"));
    // Checked after the merge with stored values, because DownFileName becomes the saved file's
    // name inside DownLocalFolder.
    if (!isPlainFileName(DownFileName)) {
        ErrLog(prefix + QStringLiteral("5\tThe file name is not a plain name"));
        return false;
    }
    // A number from 1 to 9999 is appended as e.g. "?Num=4271", so repeated downloads of one file
    // usually request different URLs.
    const int num = QRandomGenerator::global()->bounded(1, 10000);
    const QUrl url(ServerURL + DownFileName + QStringLiteral("?Num=") + QString::number(num));
    if (!IsWebUrl(url)) {
        ErrLog(prefix + QStringLiteral("5\tInvalid URL"));
        return false;
    }
    m_fileMode = true;
    // A file may be larger than a page, so the limit here is kMaxBody and not the default
    // kMaxPageBody.
    m_call.start(
        "GET", url, QByteArray(), QByteArray(), [this](const HttpReply& reply) { DealRevData(reply); },
        HttpReplyParser::kMaxBody);
    return true;
}

void xHttp::DealRevData(const HttpReply& reply) {
    const QString prefix =
        errorLogPrefix(QStringLiteral("xHttp"), QStringLiteral("DealRevData"),
                       m_flavor == Flavor::Client ? QStringLiteral("KWT") : QStringLiteral("XmlHttp"));
    const QByteArray& body = reply.body;
    const QByteArray contentType = reply.header("Content-Type");
    // The content type is compared byte for byte: a value with parameters, such as "text/html;
    // charset=gbk", does not match here.
    if (m_fileMode && !body.isEmpty() && contentType == "text/html") {
        // The server's page in place of the file (a missing file, say).
        emit RevFinish(QStringLiteral("text/html:") + fromAnsi(body), false);
        return;
    }
    // This check comes after the HTML test, so in file mode a 404 sent as exactly "text/html" is
    // reported as "text/html:" + page and is not logged; any other status of 400 or more is logged
    // and gives "" and false.
    if (reply.status >= 400) {
        // An error page is no data and no file.
        ErrLog(prefix + ReplyProblem(reply));
        emit RevFinish(QString(), false);
        return;
    }
    // A status below 400 with no body gives "" and false in both modes, with nothing logged.
    if (body.isEmpty()) {
        emit RevFinish(QString(), false);
        return;
    }
    if (!m_fileMode) {
        emit RevFinish(replyText(body, contentType), true);
        return;
    }

    // Saved beside the target and renamed over it, so a reader never sees half a file and an
    // earlier download is replaced, not kept.
    if (!EnsureFolder(DownLocalFolder)) {
        // Here and at error 75 the failure is only logged and no RevFinish follows.
        ErrLog(prefix + QStringLiteral("76\tPath not found"));
        return;
    }
    QSaveFile file(QDir(DownLocalFolder).filePath(DownFileName));
    // The download counts as saved only if every byte was written and commit renamed the temporary
    // file; otherwise QSaveFile discards the temporary file and any earlier file stays.
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size() || !file.commit()) {
        ErrLog(prefix + QStringLiteral("75\t") + file.errorString());
        return;
    }
    // Emitted only after commit succeeded, with the bare file name.
    emit RevFinish(DownFileName, true);
}

}  // namespace tavo
