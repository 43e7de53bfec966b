#pragma once

// The UDP SQL link: sends one SQL statement, enciphered, to the service's SQL port and takes
// the reply: "OK" (executed, no rows), "A" + rows + one closing character (rows: records
// split at TAB, fields at character 31, the first record holding the column names), or any
// other text (no rows).
//
// Calling convention: SendSQL, then WaitReply (bounded), then read isOK() for statements
// without rows or rsRev() for queries, only when isRev() is true. Work that must not turn the
// event loop while it waits (a timer's tick) sends with a callback instead: the callback runs
// from the event loop when the reply or the deadline comes.
//
// Each statement goes out from a fresh socket, so a late reply to an earlier statement
// cannot be taken for the current one; SendSQL also forgets the previous reply. Only a
// datagram from the service's address and SQL port is a reply; any other is passed over and
// written to the error log once per statement.

#include "client/protocol/UdpConfig.h"
#include "platform/store/Recordset.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QUdpSocket;

namespace tavo {

// Rows of an "A" reply: the text between the first and the last character, records split at
// TAB, fields at character 31, the first record holding the column names (all Text); a
// record with fewer values leaves the rest null. Nothing when the reply is malformed (too
// short, an empty or duplicate name, a record with more values than names). A line end at
// the end of a record separates records on some servers; it is no part of a name or value.
std::optional<Recordset> SqlReplyRows(const QString& text);

class frmUdpShort : public QObject {
    Q_OBJECT
public:
    // The host is taken from gServerUrl at each SendSQL.
    explicit frmUdpShort(const UdpConfig& config = UdpConfig::fromEnvironment(), QObject* parent = nullptr);
    ~frmUdpShort() override;

    // Clears isOK, isRev, sRev and rsRev, then sends the statement. Never throws; a failure
    // to send leaves isRev false so the caller's wait runs out.
    void SendSQL(const QString& sSQL);

    // Sends the statement without waiting: done runs once, from the event loop, with true
    // when a reply was taken (read it as after WaitReply) or false once timeoutMs have passed;
    // never once context is gone, nor after the link is gone or its next statement was sent.
    // done may send the next statement; it deletes the link only with deleteLater.
    void SendSQL(const QString& sSQL, QObject* context, int timeoutMs, std::function<void(bool replied)> done);

    // Waits (the event loop turning through WorkScope) until a reply was taken or timeoutMs
    // passed; returns isRev().
    bool WaitReply(int timeoutMs);

    bool isOK() const { return m_isOK; }                          // the reply was "OK"
    bool isRev() const { return m_isRev; }                        // a reply was taken since SendSQL
    QString sRev() const { return m_sRev; }                       // the text of that reply
    std::shared_ptr<Recordset> rsRev() const { return m_rsRev; }  // its rows; null unless a row reply

signals:
    // A reply was taken (isRev became true).
    void replied();

private:
    void sendTo(const QList<QHostAddress>& addresses, const QByteArray& datagram);
    void readPending();
    void handleReply(const QByteArray& datagram);
    // Hands the waiting callback its answer, once.
    void answer(bool replied);

    UdpConfig m_config;
    QUdpSocket* m_socket = nullptr;
    QHostAddress m_peer;         // where the statement went; only its SQL port's datagrams are taken
    bool m_strayLogged = false;  // a datagram from elsewhere was logged for this statement
    int m_lookupId = -1;
    bool m_isOK = false;
    bool m_isRev = false;
    QString m_sRev;
    std::shared_ptr<Recordset> m_rsRev;
    // The statement sent with a callback: its deadline, callback and the callback's context.
    QTimer m_deadline;
    std::function<void(bool)> m_done;
    QPointer<QObject> m_doneContext;
};

}  // namespace tavo
