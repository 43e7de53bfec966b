#pragma once

// One HTTP request at a time, its outcome reported by one event: a data query whose whole
// parameter travels in the URL of a POST without body (DownXMl), or a file download by GET
// saved into a folder (DownHttpFile). Used by the start-up update check and the updater.

#include "client/protocol/HttpOnce.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QUrl;

namespace tavo {

// Appends "text time" to the helpers' own log "<program folder>/yyyy-MM-dd.log" (UTF-8,
// CR LF). Never fails loudly.
void WriteHelperLog(const QString& text);

// A short description of a finished reply for a log line: the HTTP status and its reason,
// or the network error. Never the URL (the sealed request travels in its query).
QString ReplyProblem(const HttpReply& reply);
// True for a well-formed http or https URL; the helpers send nothing anywhere else.
bool IsWebUrl(const QUrl& url);

// The one request a helper has in flight. It goes on the wire once (HttpOnce.h) and ends in
// one reply: a connection closed before the reply is a failed reply, not a reason to send
// again. Starting a request drops an unfinished earlier one without an event; so does
// destroying the object.
class HelperReply {
public:
    explicit HelperReply(QObject* owner);
    ~HelperReply();
    HelperReply(const HelperReply&) = delete;
    HelperReply& operator=(const HelperReply&) = delete;

    using Finished = std::function<void(const HttpReply&)>;

    // Drops an unfinished request, sends the new one and calls onFinished with its reply
    // once it has ended, complete or failed (not when a later request replaced it).
    // maxBody: the longest reply body taken (a page's unless a file is fetched). sink, when
    // given, takes the body as it comes in place of the reply's body.
    void start(const QByteArray& method, const QUrl& url, const QByteArray& contentType, const QByteArray& body,
               Finished onFinished, qint64 maxBody = HttpReplyParser::kMaxPageBody,
               HttpReplyParser::BodySink sink = {});

    // POSTs body, as GBK form data, to pageUrl (the whole page URL). False and nothing sent
    // for an empty URL or body, or for a URL that is not http or https (logged as
    // logPrefix + "5\tInvalid URL").
    bool postForm(const QString& pageUrl, const QString& body, const QString& logPrefix, Finished onFinished,
                  HttpReplyParser::BodySink sink = {});

private:
    void drop();

    QObject* m_owner;
    HttpOnce* m_exchange = nullptr;
};

class xHttp : public QObject {
    Q_OBJECT
public:
    // Which program's log prefixes the object writes.
    enum class Flavor { Client, Updater };

    explicit xHttp(Flavor flavor = Flavor::Client, QObject* parent = nullptr);
    ~xHttp() override;

    // Base of download URLs, the file to download (also the saved file's name) and the folder
    // that receives it; they keep their values from one DownHttpFile to the next.
    QString ServerURL;
    QString DownFileName;
    QString DownLocalFolder;

    // POST to Page + Content (the caller passes the page URL and "?D=<hex>"), no body.
    // False for an empty Page or Content (nothing sent, nothing logged).
    bool DownXMl(const QString& Page, const QString& Content);

    // GET ServerURL + DownFileName + "?Num=<1..9999>"; an empty argument keeps the member's
    // earlier value. False when a member is still empty, or when the file name is not a plain
    // name (no folder parts), so nothing is ever saved outside DownLocalFolder.
    bool DownHttpFile(const QString& ServerIP, const QString& LiveFileName, const QString& DownFolder);

signals:
    // Once per request when the reply is complete:
    //  - data query: the reply text and true; "" and false for an empty body, an HTTP status of
    //    400 or more, or no reply at all;
    //  - file download: DownFileName and true once the file has replaced any earlier one
    //    (written to a temporary file, then renamed); "text/html:" + the page and false for a
    //    reply of content type exactly "text/html"; "" and false for an empty body or an HTTP
    //    status of 400 or more.
    // A failure while saving is logged and raises nothing; the caller's timer decides.
    void RevFinish(const QString& DownFile, bool isSuccess);

private:
    void DealRevData(const HttpReply& reply);
    void ErrLog(const QString& text);

    Flavor m_flavor;
    HelperReply m_call;
    bool m_fileMode = false;
};

}  // namespace tavo
