#pragma once

// A scripted transport for the service client: records every request and answers from a
// queue (an empty successful reply once the queue is used up).

#include "client/common/Ansi.h"
#include "client/protocol/HttpSync.h"

#include <QList>
#include <QUrlQuery>

namespace tavo::test {

class FakeFetcher final : public IUrlFetcher {
public:
    struct Call {
        QByteArray method;
        QUrl url;
        QByteArray contentType;
        QByteArray body;

        // The sealed parameter, from the query or from the form body.
        QByteArray sealed() const {
            if (method == "GET" || body.isEmpty()) return "D=" + QUrlQuery(url).queryItemValue("D").toLatin1();
            return body;
        }
        // What the service reads: the unsealed request text.
        QString text() const { return OpenRequest(sealed()).value_or(QStringLiteral("<not sealed>")); }
    };

    QList<Call> calls;
    QList<HttpReply> replies;

    // Queues a reply that arrived (status 200) with this body, GBK-encoded.
    FakeFetcher& reply(const QString& body) {
        HttpReply r;
        r.ok = true;
        r.status = 200;
        r.body = toAnsi(body);
        replies << r;
        return *this;
    }
    // Queues a transport failure (nothing arrived).
    FakeFetcher& fail() {
        HttpReply r;
        r.error = QStringLiteral("refused");
        replies << r;
        return *this;
    }

    HttpReply get(const QUrl& url) override { return next({"GET", url, {}, {}}); }
    HttpReply post(const QUrl& url, const QByteArray& contentType, const QByteArray& body) override {
        return next({"POST", url, contentType, body});
    }

private:
    HttpReply next(const Call& call) {
        calls << call;
        if (replies.isEmpty()) {
            HttpReply r;
            r.ok = true;
            r.status = 200;
            return r;
        }
        return replies.takeFirst();
    }
};

}  // namespace tavo::test
