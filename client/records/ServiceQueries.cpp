/*
 * Asks the service for rows in two ways. One is an HTTP form post to GetData.asp, whose reply is
 * parsed into a Recordset as it streams in. The other is a single SQL statement over the UDP link,
 * either blocking or with a callback from the event loop. Each way yields a shared Recordset, or
 * null when no rows came.
 */
#include "client/records/ServiceQueries.h"

#include "client/common/ErrLog.h"
#include "client/common/Session.h"
#include "client/protocol/HttpSync.h"
#include "client/protocol/XmlRowset.h"
#include "client/protocol/frmUdpShort.h"

#include <QUrl>

namespace tavo {

RecordsetPtr PostDataQuery(const QString& body, int limitSecs) {
    HttpSync fetcher;
    // Seconds to milliseconds, e.g. 30 → 30000.
    fetcher.setTimeoutMs(limitSecs * 1000);
    // The rows are read as the page comes, never holding it whole beside them.
    XmlRowsetReader reader;
    const HttpReply reply =
        fetcher.postRows(QUrl(gServerUrl + QStringLiteral("/TavoSMSJM/GetData.asp?")),
                         QByteArrayLiteral("application/x-www-form-urlencoded"), body.toLatin1(), reader);
    // A failed transfer yields null without an error-log entry.
    if (!reply.ok) return nullptr;
    QString error;
    std::optional<Recordset> rows = reader.take(&error);
    // An empty body reported as "empty reply" means no rows and is not logged; every other parse
    // failure is logged below.
    if (!rows && reply.body.isEmpty() && error == QLatin1String("empty reply")) return nullptr;
    if (!rows) {
        WriteErrorLog(QStringLiteral("KWT-ucRevSM-xmlHttpDownData:0 ") + error);
        return nullptr;
    }
    return std::make_shared<Recordset>(std::move(*rows));
}

RecordsetPtr UdpSqlQuery(const QString& sql, int timeoutMs, bool* answered) {
    frmUdpShort link;
    link.SendSQL(sql);
    *answered = link.WaitReply(timeoutMs);
    return *answered ? link.rsRev() : nullptr;
}

void UdpSqlQueryAsync(QObject* context, const QString& sql, int timeoutMs,
                      std::function<void(bool answered, RecordsetPtr rows)> answer) {
    // The link lives until its answer, or goes with the context.
    auto* link = new frmUdpShort();
    // If the context is destroyed first, the link goes with it, and its callback never runs.
    QObject::connect(context, &QObject::destroyed, link, &QObject::deleteLater);
    link->SendSQL(sql, context, timeoutMs, [link, answer = std::move(answer)](bool replied) {
        const RecordsetPtr rows = replied ? link->rsRev() : nullptr;
        // deleteLater rather than delete, because this lambda runs from inside the link's own
        // callback.
        link->deleteLater();
        answer(replied, rows);
    });
}

}  // namespace tavo
