#include "client/protocol/xHttp.h"

#include "client/common/HandlerError.h"

#include "client/common/Ansi.h"
#include "client/common/ErrLog.h"
#include "client/protocol/CerCheck.h"
#include "platform/core/AppPaths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStringConverter>
#include <QStringDecoder>
#include <QUrl>

namespace tavo {

namespace {

constexpr int kTransferTimeoutMs = 60000;

// responseText as a browser's request object gives it: a byte-order mark first, then the
// character set the reply declares, else UTF-8.
QString replyText(const QByteArray& body, const QByteArray& contentType) {
    if (auto bom = QStringConverter::encodingForData(body)) {
        return QStringDecoder(*bom).decode(body);
    }
    const qsizetype at = contentType.toLower().indexOf("charset=");
    if (at >= 0) {
        QByteArray charset = contentType.mid(at + 8).trimmed();
        const qsizetype end = charset.indexOf(';');
        if (end >= 0) charset.truncate(end);
        charset = charset.trimmed().toLower();
        if (charset.startsWith('"')) charset = charset.mid(1, charset.size() - 2);
        if (charset == "gbk" || charset == "gb2312" || charset == "cp936" || charset == "gb18030") {
            return fromAnsi(body);
        }
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid()) return decoder.decode(body);
    }
    return QString::fromUtf8(body);
}

// A name the server may give a download: one plain file name, nothing that reaches another
// folder.
bool isPlainFileName(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 32) return false;
    }
    return true;
}

}  // namespace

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

QNetworkRequest HelperRequest(const QUrl& url) {
    QNetworkRequest request(url);
    request.setTransferTimeout(kTransferTimeoutMs);
    if (url.scheme() == QLatin1String("https")) request.setSslConfiguration(ServiceSslConfiguration());
    return request;
}

bool IsWebUrl(const QUrl& url) {
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

QString ReplyProblem(QNetworkReply* reply) {
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        return QString::number(status.toInt()) + QLatin1Char('\t') +
               reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    }
    const QMetaEnum e = QMetaEnum::fromType<QNetworkReply::NetworkError>();
    return QString::number(int(reply->error())) + QLatin1Char('\t') + QString::fromLatin1(e.valueToKey(reply->error()));
}

HelperReply::HelperReply(QObject* owner) : m_owner(owner), m_net(new QNetworkAccessManager(owner)) {}

HelperReply::~HelperReply() {
    if (m_reply) {
        m_reply->disconnect(m_owner);
        m_reply->abort();
    }
}

void HelperReply::drop() {
    if (m_reply) {
        m_reply->disconnect(m_owner);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void HelperReply::start(const Send& send, Finished onFinished) {
    drop();
    m_reply = send(*m_net);
    QNetworkReply* reply = m_reply;
    QObject::connect(reply, &QNetworkReply::finished, m_owner, [this, reply, onFinished = std::move(onFinished)] {
        reply->deleteLater();
        if (reply != m_reply) return;
        m_reply = nullptr;
        onFinished(reply);
    });
}

bool HelperReply::postForm(const QString& pageUrl, const QString& body, const QString& logPrefix, Finished onFinished) {
    if (pageUrl.isEmpty() || body.isEmpty()) return false;
    const QUrl url(pageUrl);
    if (!IsWebUrl(url)) {
        WriteHelperLog(logPrefix + QStringLiteral("5\tInvalid URL"));
        return false;
    }
    QNetworkRequest request = HelperRequest(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    const QByteArray form = toAnsi(body);
    start([&](QNetworkAccessManager& net) { return net.post(request, form); }, std::move(onFinished));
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
    m_fileMode = false;
    QNetworkRequest request = HelperRequest(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    m_call.start([&](QNetworkAccessManager& net) { return net.post(request, QByteArray()); },
                 [this](QNetworkReply* reply) { DealRevData(reply); });
    return true;
}

bool xHttp::DownHttpFile(const QString& ServerIP, const QString& LiveFileName, const QString& DownFolder) {
    if (!ServerIP.isEmpty()) ServerURL = ServerIP;
    if (!LiveFileName.isEmpty()) DownFileName = LiveFileName;
    if (!DownFolder.isEmpty()) DownLocalFolder = DownFolder;
    if (ServerURL.isEmpty() || DownFileName.isEmpty() || DownLocalFolder.isEmpty()) return false;

    const QString prefix =
        m_flavor == Flavor::Client
            ? errorLogPrefix(QStringLiteral("xHttp"), QStringLiteral("DownHttpFile"))
            : errorLogPrefix(QStringLiteral("xHttp"), QStringLiteral("DownFile"), QStringLiteral("XmlHttp"));
    if (!isPlainFileName(DownFileName)) {
        ErrLog(prefix + QStringLiteral("5\tThe file name is not a plain name"));
        return false;
    }
    const int num = QRandomGenerator::global()->bounded(1, 10000);
    const QUrl url(ServerURL + DownFileName + QStringLiteral("?Num=") + QString::number(num));
    if (!IsWebUrl(url)) {
        ErrLog(prefix + QStringLiteral("5\tInvalid URL"));
        return false;
    }
    m_fileMode = true;
    m_call.start([&](QNetworkAccessManager& net) { return net.get(HelperRequest(url)); },
                 [this](QNetworkReply* reply) { DealRevData(reply); });
    return true;
}

void xHttp::DealRevData(QNetworkReply* reply) {
    const QString prefix =
        errorLogPrefix(QStringLiteral("xHttp"), QStringLiteral("DealRevData"),
                       m_flavor == Flavor::Client ? QStringLiteral("KWT") : QStringLiteral("XmlHttp"));
    const QByteArray body = reply->readAll();
    const QByteArray contentType = reply->rawHeader("Content-Type");
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (m_fileMode && !body.isEmpty() && contentType == "text/html") {
        // The server's page in place of the file (a missing file, say).
        emit RevFinish(QStringLiteral("text/html:") + fromAnsi(body), false);
        return;
    }
    if (status.isValid() && status.toInt() >= 400) {
        // An error page is no data and no file.
        ErrLog(prefix + ReplyProblem(reply));
        emit RevFinish(QString(), false);
        return;
    }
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
        ErrLog(prefix + QStringLiteral("76\tPath not found"));
        return;
    }
    QSaveFile file(QDir(DownLocalFolder).filePath(DownFileName));
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size() || !file.commit()) {
        ErrLog(prefix + QStringLiteral("75\t") + file.errorString());
        return;
    }
    emit RevFinish(DownFileName, true);
}

}  // namespace tavo
