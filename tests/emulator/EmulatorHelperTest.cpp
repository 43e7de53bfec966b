// The C++ helper that integration tests use to run the service emulator.

#include "tests/support/Emulator.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <QUdpSocket>

namespace tavo::test {
namespace {

// A fresh connection per fetch: the manager would otherwise reuse the connection that
// the earlier, CA-less attempt opened.
QByteArray fetch(QNetworkAccessManager& nam, const QNetworkRequest& req, bool post, int* error = nullptr) {
    nam.clearConnectionCache();
    QNetworkReply* reply = post ? nam.post(req, QByteArray()) : nam.get(req);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A five-second timer also quits the loop, so a reply that never finishes cannot hang the
    // test. The error and body are then read from the reply in whatever state it has reached.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    // The reply's network error is stored as an int, where 0 means no error; callers test it
    // against zero.
    if (error) *error = reply->error();
    const QByteArray body = reply->readAll();
    // The reply belongs to the manager, so it is released on a later event-loop turn rather than
    // deleted at once.
    reply->deleteLater();
    return body;
}

TEST(EmulatorHelper, StartsAndGivesPortsUrlsAndSeams) {
    Emulator emu;
    ASSERT_TRUE(emu.ok()) << emu.error().toStdString();
    EXPECT_TRUE(QFile::exists(emu.caFile()));
    EXPECT_EQ(emu.httpBase(), QStringLiteral("http://127.0.0.1:%1").arg(emu.httpPort()));
    // The UDP ports are joined with commas in batch, poll, sql order.
    EXPECT_EQ(emu.envUdpPorts(),
              QStringLiteral("%1,%2,%3").arg(emu.udpBatchPort()).arg(emu.udpPollPort()).arg(emu.udpSqlPort()));

    // A known host value and an unset CA variable are set up first, so the test can tell whether
    // the inner emulator's scope puts them back.
    qputenv("TAVOSMS_HOSTS", "before");
    qunsetenv("TAVOSMS_CAFILE");
    {
        Emulator inner;
        ASSERT_TRUE(inner.ok());
        inner.applyEnvironment();
        EXPECT_EQ(qEnvironmentVariable("TAVOSMS_HOSTS"), inner.envHosts());
        EXPECT_EQ(qEnvironmentVariable("TAVOSMS_CAFILE"), inner.caFile());
        EXPECT_EQ(qEnvironmentVariable("TAVOSMS_ONLINE"), QStringLiteral("1"));
    }
    // Once the inner emulator is gone, the earlier value is back and the CA variable is unset
    // again.
    EXPECT_EQ(qgetenv("TAVOSMS_HOSTS"), QByteArray("before"));
    EXPECT_FALSE(qEnvironmentVariableIsSet("TAVOSMS_CAFILE"));
    qunsetenv("TAVOSMS_HOSTS");
}

TEST(EmulatorHelper, ServesPagesOverHttpAndTlsWithTheTestCa) {
    Emulator emu;
    ASSERT_TRUE(emu.ok()) << emu.error().toStdString();
    QNetworkAccessManager nam;
    QNetworkRequest probe(QUrl(emu.httpBase() + QStringLiteral("/index.asp")));
    probe.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    // A form POST with an empty body to the index page answers with the emulator's probe marker.
    EXPECT_EQ(fetch(nam, probe, true), Emulator::probeMarker().toLatin1());

    QNetworkRequest check(
        QUrl(QStringLiteral("https://127.0.0.1:%1/SMSService/HttpsCheck.htm").arg(emu.certHttpsPort())));
    int error = 0;
    // This first HTTPS attempt has no test CA and must fail. Its leftover connection is why fetch
    // clears the connection cache.
    fetch(nam, check, false, &error);
    EXPECT_NE(error, 0) << "TLS must fail without the test CA";

    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    // The CA certificate is added from the emulator's file path, so the second attempt can verify
    // the server.
    ssl.addCaCertificates(emu.caFile());
    check.setSslConfiguration(ssl);
    const QByteArray page = fetch(nam, check, false, &error);
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(page.contains("Zorv")) << page.constData();  // the page is GBK; the ASCII part of the marker
    // Exactly one HttpsCheck request is logged, and it is flagged as having come over TLS.
    const QJsonArray reqs = emu.requests(QStringLiteral("HttpsCheck"));
    ASSERT_EQ(reqs.size(), 1);
    EXPECT_TRUE(reqs.first().toObject().value(QStringLiteral("tls")).toBool());
}

TEST(EmulatorHelper, ScriptsSeedsAndReadsTheLog) {
    Emulator emu;
    ASSERT_TRUE(emu.ok()) << emu.error().toStdString();
    ASSERT_TRUE(emu.seed(QJsonObject{{QStringLiteral("probe_marker"), QStringLiteral("q")}}));
    EXPECT_EQ(emu.state().value(QStringLiteral("probe_marker")).toString(), QStringLiteral("q"));
    // A rule whose action the emulator does not know is refused.
    EXPECT_FALSE(emu.addRule(QJsonObject{{QStringLiteral("on"), QStringLiteral("index")},
                                         {QStringLiteral("action"), QStringLiteral("explode")}}));
    ASSERT_TRUE(emu.addRule(QJsonObject{{QStringLiteral("on"), QStringLiteral("udp:poll")},
                                        {QStringLiteral("action"), QStringLiteral("reply")},
                                        {QStringLiteral("texts"), QJsonArray{QStringLiteral("B:D:1:E")}}}));

    QUdpSocket sock;
    // Port 0 lets the system choose a free local port; the emulator's reply comes back to this
    // socket.
    ASSERT_TRUE(sock.bind(QHostAddress::LocalHost, 0));
    sock.writeDatagram("B:C:77:E", QHostAddress::LocalHost, emu.udpPollPort());
    // This waits until some log entry has a non-empty replies array, meaning the emulator has sent
    // its scripted reply.
    const QJsonArray log = emu.waitForLog([](const QJsonArray& entries) {
        for (const QJsonValue& v : entries)
            if (!v.toObject().value(QStringLiteral("replies")).toArray().isEmpty()) return true;
        return false;
    });
    ASSERT_FALSE(log.isEmpty());
    QEventLoop loop;
    QObject::connect(&sock, &QUdpSocket::readyRead, &loop, &QEventLoop::quit);
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    // The loop runs only if no datagram is pending yet. readyRead fires only for new data, so
    // waiting on an already-arrived datagram would sit until the three-second timeout.
    if (!sock.hasPendingDatagrams()) loop.exec();
    ASSERT_TRUE(sock.hasPendingDatagrams());
    // The buffer is sized to the pending datagram, so it is read whole.
    QByteArray data(static_cast<int>(sock.pendingDatagramSize()), 0);
    QHostAddress from;
    sock.readDatagram(data.data(), data.size(), &from);
    EXPECT_EQ(data, QByteArray("B:D:1:E"));
    EXPECT_EQ(emu.datagrams(QStringLiteral("poll")).first().toObject().value(QStringLiteral("text")).toString(),
              QStringLiteral("B:C:77:E"));

    // After reset the log is empty and the seeded marker is back to its default of "t".
    ASSERT_TRUE(emu.reset());
    EXPECT_TRUE(emu.log().isEmpty());
    EXPECT_EQ(emu.state().value(QStringLiteral("probe_marker")).toString(), QStringLiteral("t"));
}

}  // namespace
}  // namespace tavo::test
