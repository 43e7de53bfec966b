#pragma once

// Posts the keyword check of a send without blocking the window and hands the reply back
// as text. The caller seals the request, guards the wait with its own timer and ignores a
// reply that comes after it.

#include "client/protocol/xHttp.h"

#include <QObject>
#include <QString>

namespace tavo {

class AnsiReplyText;

class xHttpKeyWord : public QObject {
    Q_OBJECT
public:
    explicit xHttpKeyWord(QObject* parent = nullptr);
    ~xHttpKeyWord() override;

    // POSTs PostSql ("D=<hex>") to ServerURL (the whole page URL) and returns true at once;
    // RevStateFinish follows exactly once, later, from the event loop. An empty URL or body
    // sends nothing and gives false; so does a request that cannot be started (logged).
    // A new request drops an unfinished earlier one (no event for it).
    bool chkHttpKeyWord(const QString& ServerURL, const QString& PostSql);

signals:
    // The reply body decoded from GBK, whatever it is ("OK:…", "NO:…", an error page, "");
    // of a reply that begins otherwise than "OK:" or "NO:" only its first few KiB (all that a
    // caller looks at: that it is no check's reply, and whether its first field is empty).
    void RevStateFinish(const QString& recState);

private:
    void DealRevData(const HttpReply& reply, AnsiReplyText& text);

    HelperReply m_call;
};

}  // namespace tavo
