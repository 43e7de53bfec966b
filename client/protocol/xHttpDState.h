#pragma once

// Posts a data or report query of the delivery-report page without blocking the window and
// hands the reply back as rows (a persisted XML rowset).

#include "client/protocol/xHttp.h"

#include <QObject>
#include <QString>

#include <memory>

namespace tavo {

class Recordset;
struct DStateRows;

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
    // nothing and writes one log line; the caller's timer ends its wait. The rows are read from
    // each piece of the reply as it comes from the event loop, never holding the body whole; a
    // later request drops an earlier one and its reading.
    void RevStateFinish(std::shared_ptr<tavo::Recordset> recState, bool isSuccess);

private:
    void DealRevData(const HttpReply& reply, DStateRows& rows);

    HelperReply m_call;
};

}  // namespace tavo
