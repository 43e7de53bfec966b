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
    fetcher.setTimeoutMs(limitSecs * 1000);
    const HttpReply reply = fetcher.post(QUrl(gServerUrl + QStringLiteral("/TavoSMSJM/GetData.asp?")),
                                         QByteArrayLiteral("application/x-www-form-urlencoded"), body.toLatin1());
    if (!reply.ok || reply.body.isEmpty()) return nullptr;
    QString error;
    std::optional<Recordset> rows = ReadXmlRowset(reply.body, &error);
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

}  // namespace tavo
