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
    ++m_request;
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
    // Read a slice at a time from the event loop, so that a long reply holds no turn up.
    ReadXmlRowsetLater(this, body, [this, request = m_request](std::optional<Recordset> rows, const QString& error) {
        if (request != m_request) return;  // a later request asked since
        if (!rows) {
            // Not a rowset (an error page, say): no event; the caller's own timer ends its wait.
            WriteHelperLog(QStringLiteral("XmlHttp-xHttpDState-DealRevData:13\t") + error);
            return;
        }
        emit RevStateFinish(std::make_shared<Recordset>(std::move(*rows)), true);
    });
}

}  // namespace tavo
