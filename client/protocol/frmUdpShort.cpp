/*
 * Sends one SQL statement at a time over UDP and collects its reply. SendSQL clears the previous
 * reply, drops the old socket and any pending host lookup, seals the statement and finds the host
 * in gServerUrl. A literal address is used at once; any other host is looked up first. sendTo then
 * sends from a fresh socket. readPending keeps only datagrams from the peer's SQL port and passes
 * them to handleReply, which stores the reply, sets isRev and emits replied. For the callback
 * form, handleReply also answers the waiting callback, and a single-shot deadline answers false
 * instead.
 */
#include "client/protocol/frmUdpShort.h"

#include "client/common/Ansi.h"
#include "client/common/Session.h"
#include "client/common/WorkScope.h"
#include "platform/store/Recordset.h"

#include <QHostInfo>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <optional>

namespace tavo {

std::optional<Recordset> SqlReplyRows(const QString& text) {
    // The text needs a leading character, a closing one and at least one character between them,
    // so "AB" is rejected here.
    if (text.size() < 3) return std::nullopt;
    // For example, "A" + "id" + US + "n" + TAB + "7" + US + "x" + "!" gives the header record
    // "id", US, "n" and one row "7", US, "x".
    QStringList records = text.mid(1, text.size() - 2).split(QLatin1Char('\t'));
    for (QString& record : records) {
        while (record.endsWith(QLatin1Char('\n')) || record.endsWith(QLatin1Char('\r'))) record.chop(1);
    }
    const QChar us(31);

    Recordset rs;
    for (const QString& name : records.first().split(us)) {
        // A negative result, meaning an empty or duplicate name, rejects the whole reply.
        if (rs.appendField(FieldDef{name, FieldType::Text, 0}) < 0) return std::nullopt;
    }
    const int fieldCount = rs.fieldCount();
    rs.reserve(records.size() - 1);
    for (qsizetype i = 1; i < records.size(); ++i) {
        QVariantList values;
        if (!records[i].isEmpty()) {  // an empty record has no values at all: every field null
            const QStringList fields = records[i].split(us);
            // A record with more values than names rejects the whole reply; a record with fewer
            // leaves its remaining fields null.
            if (fields.size() > fieldCount) return std::nullopt;
            values.reserve(fields.size());
            for (const QString& v : fields) values.append(v);
        }
        rs.appendRow(values);
    }
    // Rows are read from the first one on.
    rs.moveFirst();
    return rs;
}

frmUdpShort::frmUdpShort(const UdpConfig& config, QObject* parent) : QObject(parent), m_config(config) {
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] { answer(false); });
}

frmUdpShort::~frmUdpShort() {
    // Cleared so no callback runs while the link is being destroyed; a pending lookup is aborted
    // so its lambda never reaches a dead object.
    m_done = nullptr;
    if (m_lookupId >= 0) QHostInfo::abortHostLookup(m_lookupId);
}

void frmUdpShort::SendSQL(const QString& sSQL, QObject* context, int timeoutMs, std::function<void(bool)> done) {
    // This must run first: it clears m_done and stops the deadline, which would wipe a callback
    // that was set before it.
    SendSQL(sSQL);
    m_done = std::move(done);
    m_doneContext = context;
    // A negative timeout counts as 0, so the callback gets false on the next turn of the event
    // loop unless a reply came first.
    m_deadline.start(std::max(timeoutMs, 0));
}

void frmUdpShort::answer(bool replied) {
    m_deadline.stop();
    // The callback is moved out and cleared before it runs, so it runs at most once, and a next
    // SendSQL made from inside it cannot destroy the function that is running.
    std::function<void(bool)> done = std::move(m_done);
    m_done = nullptr;
    const QPointer<QObject> context = m_doneContext;
    m_doneContext.clear();
    if (done && context) done(replied);
}

void frmUdpShort::SendSQL(const QString& sSQL) {
    // The statement before this one is no longer waited for.
    m_deadline.stop();
    m_done = nullptr;
    m_doneContext.clear();
    m_isOK = false;
    m_isRev = false;
    m_sRev.clear();
    m_rsRev.reset();

    // A fresh socket (and so a fresh local port) per statement: a late reply to an earlier
    // statement arrives at a port nobody listens on any more.
    if (m_socket) {
        // The old socket can no longer reach readPending. It is deleted later because this may run
        // from inside that socket's readyRead handling.
        m_socket->disconnect(this);
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    if (m_lookupId >= 0) {
        QHostInfo::abortHostLookup(m_lookupId);
        m_lookupId = -1;
    }
    m_peer.clear();
    m_strayLogged = false;

    const QByteArray datagram = sealRc4(sSQL);
    const QString host = UdpHostOf(gServerUrl);
    // With no host nothing is sent, so isRev stays false until the wait runs out.
    if (host.isEmpty()) return;
    QHostAddress literal;
    if (literal.setAddress(host)) {
        sendTo({literal}, datagram);
        return;
    }
    m_lookupId = QHostInfo::lookupHost(host, this, [this, datagram](const QHostInfo& info) {
        m_lookupId = -1;
        // A failed lookup sends nothing, so the wait runs out.
        if (info.error() == QHostInfo::NoError) sendTo(info.addresses(), datagram);
    });
}

void frmUdpShort::sendTo(const QList<QHostAddress>& addresses, const QByteArray& datagram) {
    QHostAddress target;
    for (const QHostAddress& a : addresses) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol) {
            target = a;
            break;
        }
    }
    if (target.isNull() && !addresses.isEmpty()) target = addresses.first();
    if (target.isNull()) return;

    m_peer = target;
    m_socket = new QUdpSocket(this);
    const QHostAddress any =
        target.protocol() == QAbstractSocket::IPv6Protocol ? QHostAddress::AnyIPv6 : QHostAddress::AnyIPv4;
    // Port 0 takes a port chosen by the system, on the wildcard address of the target's family.
    if (!m_socket->bind(any, 0)) return;
    connect(m_socket, &QUdpSocket::readyRead, this, &frmUdpShort::readPending);
    m_socket->writeDatagram(datagram, target, m_config.sqlPort);
}

void frmUdpShort::readPending() {
    // A reply's callback may send the next statement (a fresh socket), or let the link go.
    const QPointer<frmUdpShort> self(this);
    const QPointer<QUdpSocket> socket(m_socket);
    // A callback that sends the next statement replaces m_socket, which ends this loop over the
    // old socket.
    while (self && socket && socket == m_socket && m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket->receiveDatagram();
        if (FromUdpService(datagram, m_peer, m_config.sqlPort, m_strayLogged, QStringLiteral("frmUdpShort"),
                           QStringLiteral("ReadSQL"))) {
            handleReply(datagram.data());
        }
    }
}

void frmUdpShort::handleReply(const QByteArray& datagram) {
    const QString text = openRc4(datagram);
    m_sRev = text;
    // An empty opened text does not count as a reply, and isRev stays unchanged.
    if (text.isEmpty()) return;
    if (text == QLatin1String("OK")) {
        m_isOK = true;
    } else if (text.startsWith(QLatin1Char('A'))) {
        std::optional<Recordset> rows = SqlReplyRows(text);
        if (!rows) return;  // dropped; the caller's wait runs out
        m_rsRev = std::make_shared<Recordset>(std::move(*rows));
    }
    m_isRev = true;
    const QPointer<frmUdpShort> self(this);
    // A slot of replied may delete the link, so the callback is answered only if the link still
    // exists.
    emit replied();
    if (self) answer(true);
}

bool frmUdpShort::WaitReply(int timeoutMs) {
    // A reply already taken returns at once, without turning the event loop.
    if (m_isRev) return true;
    WorkScope wait(nullptr);
    wait.waitFor(
        this, &frmUdpShort::replied, [this] { return m_isRev; }, std::max(timeoutMs, 0));
    return m_isRev;
}

}  // namespace tavo
