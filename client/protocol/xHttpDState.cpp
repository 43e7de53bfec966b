#include "client/protocol/xHttpDState.h"

#include "client/common/HandlerError.h"

#include "client/common/Ansi.h"
#include "client/protocol/XmlRowset.h"
#include "client/protocol/xHttp.h"
#include "platform/store/Recordset.h"

namespace tavo {

xHttpDState::xHttpDState(QObject* parent) : QObject(parent), m_call(this) {}

xHttpDState::~xHttpDState() = default;

// A reply's rows read from each piece of its body as it comes, never holding the body whole.
struct DStateRows {
    XmlRowsetReader reader;
    qint64 size = 0;  // bytes of the body
};

bool xHttpDState::DownHttpState(const QString& ServerURL, const QString& PostSql) {
    auto rows = std::make_shared<DStateRows>();
    return m_call.postForm(
        ServerURL, PostSql, errorLogPrefix(QStringLiteral("xHttpDState"), QStringLiteral("DownHttpState")),
        [this, rows](const HttpReply& reply) { DealRevData(reply, *rows); },
        [rows](const char* data, qsizetype size) {
            rows->size += size;
            return rows->reader.feed(data, size);
        });
}

void xHttpDState::DealRevData(const HttpReply& reply, DStateRows& rows) {
    // A failed reply has no body.
    if (!reply.ok || rows.size == 0) {
        emit RevStateFinish(std::make_shared<Recordset>(), false);
        return;
    }
    rows.reader.finish();
    QString error;
    std::optional<Recordset> read = rows.reader.take(&error);
    if (!read) {
        // Not a rowset (an error page, say): no event; the caller's own timer ends its wait.
        WriteHelperLog(QStringLiteral("XmlHttp-xHttpDState-DealRevData:13\t") + error);
        return;
    }
    emit RevStateFinish(std::make_shared<Recordset>(std::move(*read)), true);
}

}  // namespace tavo
