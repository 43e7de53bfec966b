// scripts/run-with-emulator.sh as a newcomer runs it: the client reaches its login window
// against the emulator the script started, the login it prints is accepted there, and once the
// client (or the script) ends, no process of the run and no temporary folder is left.
#include "client/common/Session.h"
#include "client/protocol/HttpSync.h"
#include "client/shell/login/LoginController.h"
#include "client/shell/startup/Shutdown.h"
#include "platform/store/DataSets.h"
#include "platform/store/Store.h"
#include "tests/support/MemoryKeyring.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <memory>
#include <optional>

namespace tavo::test {
namespace {

const QString kIdleStatusLine = QStringLiteral("status\t\t") + kIdleStatusText;

QString scriptPath() {
    return QDir(sourceDir()).filePath(QStringLiteral("scripts/run-with-emulator.sh"));
}

struct ProcInfo {
    qint64 ppid = 0;
    char state = '?';
    QByteArray cmdline;  // arguments joined by blanks
};

std::optional<ProcInfo> procInfo(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray line = stat.readAll();
    // "pid (name) S ppid ...": the name may hold blanks, so read after its closing bracket.
    const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (rest.size() < 2) return std::nullopt;
    ProcInfo info;
    info.state = rest[0].isEmpty() ? '?' : rest[0][0];
    info.ppid = rest[1].toLongLong();
    QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (cmd.open(QIODevice::ReadOnly)) info.cmdline = cmd.readAll().replace('\0', ' ');
    return info;
}

// A process that has ended and only waits to be reaped counts as gone.
bool isGone(qint64 pid) {
    const auto info = procInfo(pid);
    return !info || info->state == 'Z' || info->state == 'X';
}

bool waitGone(qint64 pid, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!isGone(pid)) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(50);
    }
    return true;
}

// The live children of a process whose command line holds `part`.
QList<qint64> childrenMatching(qint64 parent, const QByteArray& part) {
    QList<qint64> out;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : entries) {
        bool ok = false;
        const qint64 pid = name.toLongLong(&ok);
        if (!ok) continue;
        const auto info = procInfo(pid);
        if (info && info->ppid == parent && info->state != 'Z' && info->cmdline.contains(part)) out.append(pid);
    }
    return out;
}

// A GET on the emulator's control channel, on a blocking socket.
QByteArray controlGet(quint16 port, const QByteArray& path) {
    QTcpSocket sock;
    sock.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!sock.waitForConnected(5000)) return {};
    sock.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    if (!sock.waitForBytesWritten(5000)) return {};
    QByteArray reply;
    QDeadlineTimer deadline(15000);
    while (sock.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired())
        if (sock.waitForReadyRead(200)) reply += sock.readAll();
    reply += sock.readAll();
    const qsizetype headEnd = reply.indexOf("\r\n\r\n");
    return headEnd < 0 ? QByteArray() : reply.mid(headEnd + 4);
}

QJsonArray pageRequests(quint16 port, const QString& page) {
    QJsonArray out;
    for (const QJsonValue& v : QJsonDocument::fromJson(controlGet(port, "/__emu/log")).array()) {
        const QJsonObject e = v.toObject();
        if (e.value(QStringLiteral("page")).toString() == page) out.append(e);
    }
    return out;
}

// One run of the script with the offscreen platform, its output and the client's trace.
class ScriptRun {
public:
    explicit ScriptRun(const QString& buildDir = QString()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TAVOSMS_MSGTRACE"), trace());
        env.insert(QStringLiteral("TAVOSMS_AUTOANSWER"), QStringLiteral("ok"));
        env.insert(QStringLiteral("TAVOSMS_BUILD_DIR"),
                   buildDir.isEmpty() ? qEnvironmentVariable("TAVO_BINARY_DIR") : buildDir);
        env.insert(QStringLiteral("TMPDIR"), m_dir.path());
        m_proc.setProcessEnvironment(env);
        m_proc.setProcessChannelMode(QProcess::MergedChannels);
        m_proc.start(QStringLiteral("/bin/bash"), {scriptPath()});
    }
    ~ScriptRun() {
        for (const qint64 pid : m_watched)
            if (!isGone(pid)) ::kill(pid_t(pid), SIGKILL);
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.kill();
            m_proc.waitForFinished(5000);
        }
    }

    QProcess& process() { return m_proc; }
    qint64 pid() const { return m_proc.processId(); }
    QString trace() const { return m_dir.filePath(QStringLiteral("trace.txt")); }
    QString tempDir() const { return m_dir.path(); }
    QString output() {
        m_out += QString::fromUtf8(m_proc.readAll());
        return m_out;
    }

    // The value printed after a label ("企业ID  (enterprise)  10001"), or after "NAME=".
    QString printed(const QString& pattern) {
        const auto m = QRegularExpression(pattern, QRegularExpression::MultilineOption).match(output());
        return m.hasMatch() ? m.captured(1) : QString();
    }

    // Waits until the trace holds the line; false when the script ended first or time ran out.
    bool waitForTraceLine(const QString& line, int timeoutMs = 90000) {
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            if (readText(trace()).split('\n').contains(line)) return true;
            if (m_proc.state() == QProcess::NotRunning) return false;
            m_proc.waitForReadyRead(100);
            output();
        }
        return false;
    }

    // The script's client and emulator, found among its children (watched for clean-up).
    qint64 child(const QByteArray& part) {
        const QList<qint64> found = childrenMatching(pid(), part);
        if (found.size() != 1) return 0;
        m_watched.append(found.first());
        return found.first();
    }

private:
    QTemporaryDir m_dir;
    QProcess m_proc;
    QString m_out;
    QList<qint64> m_watched;
};

// What a run left under TMPDIR besides the trace: the script's folder (program and settings
// copies) and the emulator's folder (its CA) must be gone. Qt's own runtime folder of the
// client (made there when XDG_RUNTIME_DIR is not set) is not the script's to remove.
QStringList leftovers(const QString& tempDir) {
    QStringList left = QDir(tempDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    left.removeAll(QStringLiteral("trace.txt"));
    left.removeIf([](const QString& name) { return name.startsWith(QStringLiteral("runtime-")); });
    return left;
}

// Logs in with the given account through the login controller, in this process, against the
// service that the script's settings name.
LoginController::LoginResult loginInProcess(ScriptRun& run, const QString& enterprise, const QString& account,
                                            const QString& password) {
    ScopedEnv env;
    for (const char* name : {"TAVOSMS_HOSTS", "TAVOSMS_WEBHOST", "TAVOSMS_CERTHOST", "TAVOSMS_CAFILE",
                             "TAVOSMS_UDP_PORTS", "TAVOSMS_ONLINE"}) {
        const QString value = run.printed(QStringLiteral("^\\s*%1=(\\S+)$").arg(QLatin1String(name)));
        EXPECT_FALSE(value.isEmpty()) << name << " not printed:\n" << run.output().toStdString();
        env.set(name, value.toUtf8());
    }
    ResetSession();
    LoginController::ResetFailedAttemptsForTests();
    ResetShutdownForTests();
    TempHome home;
    QString error;
    EXPECT_TRUE(CreateStore(home.file(QString::fromLatin1(kStoreFileName)), &error)) << error.toStdString();

    ScriptedPrompter prompter;
    MemoryKeyring keyring;
    HttpSync fetcher;
    fetcher.setTimeoutMs(10000);
    LoginController::Deps deps;
    deps.prompter = &prompter;
    deps.keyring = &keyring;
    deps.fetcher = &fetcher;
    deps.probeTimeoutMs = 10000;
    deps.showReinstall = [] { return false; };
    deps.showMainWindow = [] {};
    deps.initSrv = [] {};
    deps.endProgram = [] {};
    LoginController controller(deps);
    EXPECT_EQ(controller.load(), LoginController::LoadResult::Open);
    controller.setEnterpriseId(enterprise);
    controller.setUserName(account);
    controller.setPassword(password);
    const LoginController::LoginResult result = controller.login();
    EXPECT_TRUE(gOnline);
    EXPECT_FALSE(gActiveID.isEmpty());
    gDataSets.reset();
    DataSets::closeProcessStore();
    ResetSession();
    return result;
}

TEST(RunWithEmulator, ClientReachesItsLoginWindowThePrintedLoginWorksAndNothingIsLeftOnceItEnds) {
    ScriptRun run;
    ASSERT_TRUE(run.waitForTraceLine(kIdleStatusLine))
        << run.output().toStdString() << readText(run.trace()).toStdString();

    const qint64 client = run.child("/program/TavoSMS");
    const qint64 emulator = run.child("tavo_emulator.py");
    ASSERT_NE(client, 0) << "the client runs as the script's child";
    ASSERT_NE(emulator, 0) << "the emulator runs as the script's child";

    // The client's start-up probed the emulator this script started.
    const quint16 http = run.printed(QStringLiteral("TAVOSMS_HOSTS=127\\.0\\.0\\.1:(\\d+),")).toUShort();
    ASSERT_NE(http, 0) << run.output().toStdString();
    EXPECT_FALSE(pageRequests(http, QStringLiteral("index")).isEmpty());

    const QString enterprise = run.printed(QStringLiteral("\\(enterprise\\)\\s+(\\S+)$"));
    const QString account = run.printed(QStringLiteral("\\(account\\)\\s+(\\S+)$"));
    const QString password = run.printed(QStringLiteral("\\(password\\)\\s+(\\S+)$"));
    ASSERT_FALSE(enterprise.isEmpty() || account.isEmpty() || password.isEmpty()) << run.output().toStdString();
    EXPECT_EQ(loginInProcess(run, enterprise, account, password), LoginController::LoginResult::HandedOver);
    const QJsonArray logins = pageRequests(http, QStringLiteral("SMSClientLogin"));
    ASSERT_EQ(logins.size(), 1);
    const QJsonObject fields = logins[0].toObject().value(QStringLiteral("fields")).toObject();
    EXPECT_EQ(fields.value(QStringLiteral("UserID")).toString(), enterprise);
    EXPECT_EQ(fields.value(QStringLiteral("Account")).toString(), account);

    // The model's replies were moved to today, so the reply list shows them at once.
    const QJsonObject tables =
        QJsonDocument::fromJson(controlGet(http, "/__emu/state")).object().value(QStringLiteral("tables")).toObject();
    const QJsonArray replies = tables.value(QStringLiteral("tblRM")).toArray();
    ASSERT_FALSE(replies.isEmpty());
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    for (const QJsonValue& r : replies)
        EXPECT_TRUE(r.toObject().value(QStringLiteral("rmTime")).toString().startsWith(today + QLatin1Char(' ')));
    for (const QJsonValue& r : tables.value(QStringLiteral("received")).toArray())
        EXPECT_EQ(r.toObject().value(QStringLiteral("ReceivedDate")).toString(), today);

    // The client ends (here: it is killed); the script stops the emulator and clears up.
    ASSERT_EQ(::kill(pid_t(client), SIGTERM), 0);
    ASSERT_TRUE(run.process().waitForFinished(30000)) << "the script ends with its client";
    EXPECT_TRUE(waitGone(client, 5000));
    EXPECT_TRUE(isGone(emulator)) << "the emulator outlived the client";
    EXPECT_EQ(leftovers(run.tempDir()), QStringList());
}

// However the script itself is ended, its client and its emulator go with it.
TEST(RunWithEmulator, EndingTheScriptEndsTheClientAndTheEmulator) {
    struct Case {
        int signal;
        bool clientEnds;  // a script killed outright cannot stop its client
    };
    for (const Case& c : {Case{SIGINT, true}, Case{SIGTERM, true}, Case{SIGHUP, true}, Case{SIGKILL, false}}) {
        SCOPED_TRACE(::testing::Message() << "signal " << c.signal);
        ScriptRun run;
        ASSERT_TRUE(run.waitForTraceLine(kIdleStatusLine)) << run.output().toStdString();
        const qint64 client = run.child("/program/TavoSMS");
        const qint64 emulator = run.child("tavo_emulator.py");
        ASSERT_NE(client, 0);
        ASSERT_NE(emulator, 0);

        ASSERT_EQ(::kill(pid_t(run.pid()), c.signal), 0);
        ASSERT_TRUE(run.process().waitForFinished(30000));
        EXPECT_TRUE(waitGone(emulator, 15000)) << "the emulator outlived the script";
        if (c.clientEnds) {
            EXPECT_TRUE(waitGone(client, 5000)) << "the client outlived the script";
            EXPECT_EQ(leftovers(run.tempDir()), QStringList());
        }
    }
}

TEST(RunWithEmulator, WithoutABuiltClientItSaysSoAndStartsNothing) {
    QTemporaryDir emptyBuild;
    ScriptRun run(emptyBuild.path());
    ASSERT_TRUE(run.process().waitForFinished(30000));
    EXPECT_EQ(run.process().exitCode(), 1);
    EXPECT_TRUE(run.output().contains(QStringLiteral("no built client"))) << run.output().toStdString();
    EXPECT_EQ(leftovers(run.tempDir()), QStringList());
}

}  // namespace
}  // namespace tavo::test
