#include "client/protocol/xHttpDState.h"

#include "client/common/HandlerError.h"

#include "client/common/Ansi.h"
#include "client/protocol/XmlRowset.h"
#include "client/protocol/xHttp.h"
#include "platform/store/Recordset.h"

namespace tavo {

xHttpDState::xHttpDState(QObject* parent) : QObject(parent), m_call(this) {}

xHttpDState::~xHttpDState() = default;

bool xHttpDState::DownHttpState(const QString& ServerURL, const QString& PostSql) {
    return m_call.postForm(ServerURL, PostSql,
                           errorLogPrefix(QStringLiteral("xHttpDState"), QStringLiteral("DownHttpState")),
                           [this](const HttpReply& reply) { DealRevData(reply); });
}

void xHttpDState::DealRevData(const HttpReply& reply) {
    const QByteArray body = reply.body;
    if (body.isEmpty()) {
        emit RevStateFinish(std::make_shared<Recordset>(), false);
        return;
    }
    QString error;
    std::optional<Recordset> rows = ReadXmlRowset(body, &error);
    if (!rows) {
        // Not a rowset (an error page, say): no event; the caller's own timer ends its wait.
        WriteHelperLog(QStringLiteral("XmlHttp-xHttpDState-DealRevData:13\t") + error);
        return;
    }
    emit RevStateFinish(std::make_shared<Recordset>(std::move(*rows)), true);
}

}  // namespace tavo
