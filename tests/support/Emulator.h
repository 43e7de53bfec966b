#pragma once

// Runs the service emulator (tests/emulator/tavo_emulator.py) for one test and
// talks to its control channel. The emulator prints one line when it listens:
//
//   READY http=<p> https=<p> certhttp=<p> certhttps=<p> udpbatch=<p> udppoll=<p> udpsql=<p> ca=<path>
//
// and ends when its stdin closes, which the destructor does. See
// tests/emulator/README.md for the pages, the script rules, the log entries and
// the default model (enterprise 10001, accounts admin/admin123, sales01/sales123,
// clerk02/clerk123, keyword reply OK:0:70:67:<stock>).
//
// Typical use:
//   tavo::test::Emulator emu;
//   ASSERT_TRUE(emu.ok()) << emu.error().toStdString();
//   emu.applyEnvironment();                         // TAVOSMS_HOSTS, ... for in-process code
//   gServerUrl = emu.httpBase();
//   emu.addRule(QJsonObject{{"on", "SMSClientHeartBeat"}, {"action", "silence"}});
//   ... run client code ...
//   QJsonArray reqs = emu.requests("SMSClientLogin");
//   EXPECT_EQ(reqs.last().toObject()["text"].toString(), "ProductID=1&UserID=...");
//
// Control calls block on a plain socket without running the event loop, so
// they never re-enter client code; waitForLog() is the one call that does run
// the event loop (to let the client's sockets and timers work meanwhile).

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tavo::test {

class Emulator {
public:
    struct Options {
        QString scriptFile;          // --script: rules applied from the start
        QJsonObject state;           // seeded through POST /__emu/state right after READY
        QStringList extraArgs;       // passed through (e.g. fixed ports)
        int readyTimeoutMs = 20000;  // start-up (the TLS key and certificates are made then)
    };

    Emulator();
    explicit Emulator(const Options& options);
    ~Emulator();
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    // True once the READY line was read and parsed; error() says why not.
    bool ok() const { return m_ok; }
    QString error() const { return m_error; }

    quint16 httpPort() const { return m_http; }
    quint16 httpsPort() const { return m_https; }  // TLS and plain HTTP on one port
    quint16 certHttpPort() const { return m_certHttp; }
    quint16 certHttpsPort() const { return m_certHttps; }
    quint16 udpBatchPort() const { return m_udpBatch; }
    quint16 udpPollPort() const { return m_udpPoll; }
    quint16 udpSqlPort() const { return m_udpSql; }
    QString caFile() const { return m_ca; }  // test CA, PEM ("ca.cer" beside it is DER)

    static QString host() { return QStringLiteral("127.0.0.1"); }
    QString httpBase() const;       // "http://127.0.0.1:<http>"      (a service base, no trailing "/")
    QString httpsBase() const;      // "https://127.0.0.1:<https>"
    QString plainWebBase() const;   // "http://127.0.0.1:<https>/UnSecService"
    QString secureWebBase() const;  // "https://127.0.0.1:<https>/SMSService"

    // Values of the test seams.
    QString envHosts() const;                   // TAVOSMS_HOSTS     "127.0.0.1:<http>,127.0.0.1:<http>"
    QString envWebHost() const;                 // TAVOSMS_WEBHOST   "127.0.0.1:<https>"
    QString envCertHost() const;                // TAVOSMS_CERTHOST  "127.0.0.1:<certhttp>,127.0.0.1:<certhttps>"
    QString envCaFile() const { return m_ca; }  // TAVOSMS_CAFILE
    QString envUdpPorts() const;                // TAVOSMS_UDP_PORTS "<batch>,<poll>,<sql>"
    // "NAME=value" for the five above plus TAVOSMS_ONLINE=1, for a QProcess environment.
    QStringList environment() const;
    // qputenv of the same six for code running in this process; the destructor
    // restores what was there before.
    void applyEnvironment();

    // Default model values (keep in step with the README).
    static QString enterpriseId() { return QStringLiteral("10001"); }
    static QString adminAccount() { return QStringLiteral("admin"); }
    static QString adminPassword() { return QStringLiteral("admin123"); }
    static QString subAccount() { return QStringLiteral("sales01"); }
    static QString subPassword() { return QStringLiteral("sales123"); }
    static QString emptyAccount() { return QStringLiteral("clerk02"); }  // stock 0
    static QString emptyPassword() { return QStringLiteral("clerk123"); }
    static QString initialPassword() { return QStringLiteral("qwhz3150"); }
    static QString probeMarker() { return QStringLiteral("t"); }
    static QString certMarker1();  // "Zorv短信系统"
    static QString certMarker2();  // "证书检测网页"

    // Control channel. Each returns false (and sets error()) when the call failed.
    bool setScript(const QJsonArray& rules);  // replaces every rule
    bool addRule(const QJsonObject& rule);    // appends one rule
    bool clearScript() { return setScript(QJsonArray()); }
    bool seed(const QJsonObject& state);  // merges into the model
    bool reset();                         // model, rules, log and held requests back to start
    bool clearLog();
    // Sends one datagram from the emulator's port ("batch", "poll" or "sql") to
    // "127.0.0.1:<port>"; a "sql" text is enciphered; foreign = from 127.0.0.2.
    bool sendDatagram(const QString& port, const QString& to, const QString& text, bool foreign = false);
    bool sendRawDatagram(const QString& port, const QString& to, const QByteArray& bytes, bool foreign = false);

    QJsonObject state();                        // the whole model
    QJsonArray log(qint64 sinceSeq = 0);        // every entry after sinceSeq
    QJsonArray requests(const QString& page);   // HTTP entries of one page ("SMSClientLogin", "Live", ...)
    QJsonArray datagrams(const QString& port);  // UDP entries of one port ("batch", "poll", "sql")
    QJsonArray batches();                       // decoded batch payload entries
    // The entries after sinceSeq whose fields read as given (the emulator picks them, so a long
    // send's packets are not copied to look at its batch). Each of these calls gives an empty
    // array with error() set when the log could not be read whole.
    QJsonArray logWhere(const QList<QPair<QString, QString>>& fields, qint64 sinceSeq = 0);

    // Runs the event loop until pred(log) is true or the time is up; returns
    // the last log read when it became true, an empty array on time-out.
    QJsonArray waitForLog(const std::function<bool(const QJsonArray&)>& pred, int timeoutMs = 5000);

    // Raw control request; returns the reply body, or a null array on failure.
    QByteArray control(const QByteArray& method, const QByteArray& path, const QByteArray& body = {});

private:
    void start(const Options& options);
    bool postJson(const QByteArray& path, const QJsonDocument& doc);

    std::unique_ptr<QProcess> m_proc;
    bool m_ok = false;
    QString m_error;
    quint16 m_http = 0, m_https = 0, m_certHttp = 0, m_certHttps = 0;
    quint16 m_udpBatch = 0, m_udpPoll = 0, m_udpSql = 0;
    QString m_ca;
    QList<QPair<QByteArray, std::optional<QByteArray>>> m_savedEnv;
};

}  // namespace tavo::test
