#pragma once

// Posts a data or report query of the delivery-report page without blocking the window and
// hands the reply back as rows (a persisted XML rowset).

#include "client/protocol/xHttp.h"

#include <QObject>
#include <QString>

#include <memory>

namespace tavo {

class Recordset;

class xHttpDState : public QObject {
    Q_OBJECT
public:
    explicit xHttpDState(QObject* parent = nullptr);
    ~xHttpDState() override;

    // As xHttpKeyWord::chkHttpKeyWord: true when the request went out, false (and nothing
    // sent) for an empty URL or body.
    bool DownHttpState(const QString& ServerURL, const QString& PostSql);

signals:
    // isSuccess true: recState holds the rows of the reply. isSuccess false: the reply body
    // was empty and recState is an empty recordset without fields. A body that is no rowset (an error page) raises
    // nothing and writes one log line; the caller's timer ends its wait. A long reply is read a
    // slice at a time from the event loop first; a later request drops the reading of an earlier
    // reply.
    void RevStateFinish(std::shared_ptr<tavo::Recordset> recState, bool isSuccess);

private:
    void DealRevData(const HttpReply& reply);

    HelperReply m_call;
    quint64 m_request = 0;  // the request whose reply may be told
};

}  // namespace tavo
