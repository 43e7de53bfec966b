/*
 * Runs the Python emulator script as a child process and reads the READY line it prints: the ports
 * it listens on and its CA file. From these it builds the base URLs and the TAVOSMS_* environment
 * values that point the program at it. A test is usable only when m_ok is set, which takes a
 * complete READY line and, when state is given, a successful seed. Scripts, state and logs go over
 * an HTTP control channel on the http port. Failed calls return null or empty results and leave
 * the reason in m_error. applyEnvironment saves the old variables once; the destructor puts them
 * back and then stops the process.
 */
#include "tests/support/Emulator.h"

#include "tests/support/TempHome.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

namespace tavo::test {

namespace {

// The variables that applyEnvironment overwrites and the destructor restores; they are the same
// six that environment() sets.
const char* const kEnvNames[] = {"TAVOSMS_HOSTS",  "TAVOSMS_WEBHOST",   "TAVOSMS_CERTHOST",
                                 "TAVOSMS_CAFILE", "TAVOSMS_UDP_PORTS", "TAVOSMS_ONLINE"};

// The source folder found at run time comes first; the compile-time folder is used when none is
// found.
QString emulatorScript() {
    QString src = sourceDir();
    if (src.isEmpty()) src = QStringLiteral(TAVO_EMULATOR_SOURCE_DIR);
    return src + QStringLiteral("/tests/emulator/tavo_emulator.py");
}

}  // namespace

Emulator::Emulator() {
    start(Options());
}

Emulator::Emulator(const Options& options) {
    start(options);
}

// Each saved empty optional means the variable was unset before, so it is unset again rather than
// set to an empty value.
Emulator::~Emulator() {
    for (const auto& [name, value] : m_savedEnv) {
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
    if (!m_proc) return;
    if (m_proc->state() != QProcess::NotRunning) {
        // End of stdin is the emulator's signal to stop; kill only if it lingers.
        m_proc->closeWriteChannel();
        // Waits up to 5 s for a clean exit, then kills the process and waits up to 2 s more.
        if (!m_proc->waitForFinished(5000)) {
            m_proc->kill();
            m_proc->waitForFinished(2000);
        }
    }
}

void Emulator::start(const Options& options) {
    const QString script = emulatorScript();
    if (!QFileInfo::exists(script)) {
        m_error = QStringLiteral("emulator script not found: ") + script;
        return;
    }
    m_proc = std::make_unique<QProcess>();
    m_proc->setReadChannel(QProcess::StandardOutput);
    // Diagnostics of the emulator land in the test's output, which helps when a test fails.
    m_proc->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // -u leaves Python's stdout unbuffered, so the READY line arrives without waiting for a flush;
    // -B stops it from writing bytecode files.
    QStringList args{QStringLiteral("-u"), QStringLiteral("-B"), script};
    if (!options.scriptFile.isEmpty()) args << QStringLiteral("--script") << options.scriptFile;
    args << options.extraArgs;
    m_proc->start(QStringLiteral("/usr/bin/python3"), args);
    if (!m_proc->waitForStarted(10000)) {
        m_error = QStringLiteral("cannot start /usr/bin/python3: ") + m_proc->errorString();
        return;
    }

    QByteArray line;
    QDeadlineTimer deadline(options.readyTimeoutMs);
    // Reads only whole lines and polls in slices of 1 to 200 ms. The loop stops at the deadline or
    // when the process exits, leaving line empty, so the error below shows "got """.
    while (!line.endsWith('\n')) {
        if (m_proc->canReadLine()) {
            line = m_proc->readLine();
            break;
        }
        if (deadline.hasExpired() || m_proc->state() == QProcess::NotRunning) break;
        m_proc->waitForReadyRead(static_cast<int>(qMax<qint64>(1, qMin<qint64>(200, deadline.remainingTime()))));
    }
    line = line.trimmed();
    if (!line.startsWith("READY ")) {
        m_error = QStringLiteral("emulator gave no READY line (got \"%1\")").arg(QString::fromUtf8(line));
        return;
    }
    // Takes the text after "READY " as space-separated key=value pairs, for example "http=8080
    // ca=/tmp/ca.pem". Parts without '=' and unknown keys are skipped, and a port that does not
    // parse becomes 0.
    const QList<QByteArray> parts = line.mid(6).split(' ');
    for (const QByteArray& part : parts) {
        const int eq = part.indexOf('=');
        if (eq < 0) continue;
        const QByteArray key = part.left(eq);
        const QByteArray value = part.mid(eq + 1);
        const quint16 port = static_cast<quint16>(value.toUInt());
        if (key == "http")
            m_http = port;
        else if (key == "https")
            m_https = port;
        else if (key == "certhttp")
            m_certHttp = port;
        else if (key == "certhttps")
            m_certHttps = port;
        else if (key == "udpbatch")
            m_udpBatch = port;
        else if (key == "udppoll")
            m_udpPoll = port;
        else if (key == "udpsql")
            m_udpSql = port;
        else if (key == "ca")
            m_ca = QString::fromUtf8(value);
    }
    // Any port left at 0, or no CA path, makes the start fail even if the process is running.
    if (!m_http || !m_https || !m_certHttp || !m_certHttps || !m_udpBatch || !m_udpPoll || !m_udpSql ||
        m_ca.isEmpty()) {
        m_error = QStringLiteral("READY line incomplete: ") + QString::fromUtf8(line);
        return;
    }
    m_ok = true;
    // seed goes over the control channel, which needs the http port read above.
    if (!options.state.isEmpty() && !seed(options.state)) m_ok = false;
}

QString Emulator::httpBase() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_http);
}
QString Emulator::httpsBase() const {
    return QStringLiteral("https://127.0.0.1:%1").arg(m_https);
}
// Uses the https port with the http scheme. It differs from secureWebBase only in scheme and path.
QString Emulator::plainWebBase() const {
    return QStringLiteral("http://127.0.0.1:%1/UnSecService").arg(m_https);
}
QString Emulator::secureWebBase() const {
    return QStringLiteral("https://127.0.0.1:%1/SMSService").arg(m_https);
}

QString Emulator::envHosts() const {
    // The same address twice, one for each host entry the variable holds.
    return QStringLiteral("127.0.0.1:%1,127.0.0.1:%1").arg(m_http);
}
QString Emulator::envWebHost() const {
    return QStringLiteral("127.0.0.1:%1").arg(m_https);
}
QString Emulator::envCertHost() const {
    return QStringLiteral("127.0.0.1:%1,127.0.0.1:%2").arg(m_certHttp).arg(m_certHttps);
}
QString Emulator::envUdpPorts() const {
    return QStringLiteral("%1,%2,%3").arg(m_udpBatch).arg(m_udpPoll).arg(m_udpSql);
}

QStringList Emulator::environment() const {
    return {QStringLiteral("TAVOSMS_HOSTS=") + envHosts(),        QStringLiteral("TAVOSMS_WEBHOST=") + envWebHost(),
            QStringLiteral("TAVOSMS_CERTHOST=") + envCertHost(),  QStringLiteral("TAVOSMS_CAFILE=") + envCaFile(),
            QStringLiteral("TAVOSMS_UDP_PORTS=") + envUdpPorts(), QStringLiteral("TAVOSMS_ONLINE=1")};
}

void Emulator::applyEnvironment() {
    // Values are saved only on the first call, so repeated calls still restore what was set before
    // the emulator's values.
    if (m_savedEnv.isEmpty()) {
        for (const char* name : kEnvNames) {
            std::optional<QByteArray> old;
            if (qEnvironmentVariableIsSet(name)) old = qgetenv(name);
            m_savedEnv.append({QByteArray(name), old});
        }
    }
    for (const QString& kv : environment()) {
        const int eq = kv.indexOf(QLatin1Char('='));
        qputenv(kv.left(eq).toUtf8().constData(), kv.mid(eq + 1).toUtf8());
    }
}

QString Emulator::certMarker1() {
    return QStringLiteral("Zorv短信系统");
}
QString Emulator::certMarker2() {
    return QStringLiteral("证书检测网页");
}

namespace {

constexpr int kControlSilenceMs = 30000;

// The Content-Length of a reply head, or -1 when it names none.
qsizetype contentLength(const QByteArray& head) {
    for (const QByteArray& line : head.split('\n')) {
        const QByteArray l = line.trimmed();
        if (l.toLower().startsWith("content-length:")) {
            bool ok = false;
            const qsizetype n = l.mid(15).trimmed().toLongLong(&ok);
            return ok ? n : -1;
        }
    }
    return -1;
}

}  // namespace

QByteArray Emulator::control(const QByteArray& method, const QByteArray& path, const QByteArray& body) {
    // Still tried when m_ok is false but an http port was read, so the seed at the end of start
    // can run.
    if (!m_ok && !m_http) return {};
    // A blocking socket: the caller's event loop does not run, so no client code re-enters.
    QTcpSocket sock;
    sock.connectToHost(QStringLiteral("127.0.0.1"), m_http);
    if (!sock.waitForConnected(5000)) {
        m_error = QStringLiteral("control channel: ") + sock.errorString();
        return {};
    }
    // Connection: close makes the emulator drop the connection after its reply, which also ends
    // the read loop.
    QByteArray req = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    req += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    req += body;
    sock.write(req);
    if (!sock.waitForBytesWritten(5000)) {
        m_error = QStringLiteral("control channel: write failed");
        return {};
    }
    // A long send's log takes the emulator a while to gather and a while to send: the limit is
    // on silence, and a reply shorter than its announced length is an error, not a smaller log.
    QByteArray reply;
    qsizetype headEnd = -1;
    qsizetype length = -1;
    QDeadlineTimer silence(kControlSilenceMs);
    // Ends on disconnect, after 30 s of silence, or once the head and its announced length are in:
    // with the head ending at offset 100 and a length of 50, that is 154 bytes.
    while (sock.state() == QAbstractSocket::ConnectedState && !silence.hasExpired()) {
        if (sock.waitForReadyRead(200)) {
            reply += sock.readAll();
            silence.setRemainingTime(kControlSilenceMs);
        }
        // The head is parsed once, the first time the blank line appears.
        if (headEnd < 0 && (headEnd = reply.indexOf("\r\n\r\n")) >= 0) length = contentLength(reply.left(headEnd));
        if (length >= 0 && reply.size() >= headEnd + 4 + length) break;
    }
    // Picks up bytes that were still buffered when the loop ended.
    reply += sock.readAll();
    if (headEnd < 0) headEnd = reply.indexOf("\r\n\r\n");
    if (headEnd < 0 || !reply.startsWith("HTTP/1.")) {
        m_error = QStringLiteral("control channel: no reply to ") + QString::fromLatin1(path);
        return {};
    }
    if (length < 0) length = contentLength(reply.left(headEnd));
    // In "HTTP/1.1 200 OK" the status code is characters 9 to 11.
    const QByteArray status = reply.mid(9, 3);
    QByteArray content = reply.mid(headEnd + 4);
    if (length >= 0 && content.size() < length) {
        m_error = QStringLiteral("control channel: the reply to %1 stopped after %2 of %3 bytes")
                      .arg(QString::fromLatin1(path))
                      .arg(content.size())
                      .arg(length);
        return {};
    }
    if (status != "200") {
        m_error = QStringLiteral("control channel: %1 %2").arg(QString::fromLatin1(status), QString::fromUtf8(content));
        return {};
    }
    // An empty 200 body becomes an empty but non-null array, so callers can tell success without
    // content from failure by isNull.
    if (content.isNull()) content = QByteArray("");
    return content;
}

// Any non-null reply counts as success; the reply content itself is not checked.
bool Emulator::postJson(const QByteArray& path, const QJsonDocument& doc) {
    return !control("POST", path, doc.toJson(QJsonDocument::Compact)).isNull();
}

bool Emulator::setScript(const QJsonArray& rules) {
    return postJson("/__emu/script", QJsonDocument(QJsonObject{{QStringLiteral("rules"), rules}}));
}

bool Emulator::addRule(const QJsonObject& rule) {
    return postJson("/__emu/script/add", QJsonDocument(rule));
}

bool Emulator::seed(const QJsonObject& state) {
    return postJson("/__emu/state", QJsonDocument(state));
}

bool Emulator::reset() {
    return !control("POST", "/__emu/reset").isNull();
}

bool Emulator::clearLog() {
    return !control("POST", "/__emu/log/clear").isNull();
}

bool Emulator::sendDatagram(const QString& port, const QString& to, const QString& text, bool foreign) {
    return postJson("/__emu/udp/send", QJsonDocument(QJsonObject{{QStringLiteral("port"), port},
                                                                 {QStringLiteral("to"), to},
                                                                 {QStringLiteral("text"), text},
                                                                 {QStringLiteral("foreign"), foreign}}));
}

// The bytes go as hex because JSON text cannot carry arbitrary bytes.
bool Emulator::sendRawDatagram(const QString& port, const QString& to, const QByteArray& bytes, bool foreign) {
    return postJson("/__emu/udp/send",
                    QJsonDocument(QJsonObject{{QStringLiteral("port"), port},
                                              {QStringLiteral("to"), to},
                                              {QStringLiteral("hex"), QString::fromLatin1(bytes.toHex())},
                                              {QStringLiteral("foreign"), foreign}}));
}

// A failed call or a reply that is not a JSON object gives an empty object.
QJsonObject Emulator::state() {
    return QJsonDocument::fromJson(control("GET", "/__emu/state")).object();
}

QJsonArray Emulator::log(qint64 sinceSeq) {
    return logWhere({}, sinceSeq);
}

QJsonArray Emulator::logWhere(const QList<QPair<QString, QString>>& fields, qint64 sinceSeq) {
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("since"), QString::number(sinceSeq));
    for (const auto& [name, value] : fields) query.addQueryItem(name, value);
    // since selects entries by sequence number, and each field is added as a further filter;
    // values are percent-encoded.
    const QByteArray path = "/__emu/log?" + query.toString(QUrl::FullyEncoded).toLatin1();
    const QByteArray body = control("GET", path);
    if (body.isNull()) return {};
    QJsonParseError parsed;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parsed);
    // A failed call has already set m_error in control; this case reports a reply that arrived but
    // did not parse.
    if (!doc.isArray()) {
        m_error = QStringLiteral("control channel: the log does not read as a JSON array (%1 at %2 of %3 bytes)")
                      .arg(parsed.errorString())
                      .arg(parsed.offset)
                      .arg(body.size());
        return {};
    }
    return doc.array();
}

QJsonArray Emulator::requests(const QString& page) {
    return logWhere({{QStringLiteral("channel"), QStringLiteral("http")}, {QStringLiteral("page"), page}});
}

QJsonArray Emulator::datagrams(const QString& port) {
    return logWhere({{QStringLiteral("channel"), QStringLiteral("udp")}, {QStringLiteral("port"), port}});
}

QJsonArray Emulator::batches() {
    return logWhere({{QStringLiteral("channel"), QStringLiteral("batch")}});
}

// Checks the predicate before the timeout, so even a timeout of 0 gives one poll. It returns an
// empty array on timeout, but also when the predicate accepts an empty log.
QJsonArray Emulator::waitForLog(const std::function<bool(const QJsonArray&)>& pred, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const QJsonArray entries = log();
        if (pred(entries)) return entries;
        if (clock.elapsed() >= timeoutMs) return {};
        // Runs this thread's events and timers for 20 ms between polls, so client code in the test
        // process can move on while it waits.
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

}  // namespace tavo::test
