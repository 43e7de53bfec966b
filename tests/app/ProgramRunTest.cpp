// The built program, started as a user or the updater starts it, watched through the
// message trace.
#include "platform/store/Store.h"
#include "tests/support/Emulator.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

namespace tavo::test {
namespace {

// Matched against whole lines of the trace, so every tab and character must equal what the program
// writes; the tests take its arrival as the sign that the program reached its idle state.
const QString kIdleStatusLine = QStringLiteral("status\t\t提示信息：输入登录信息，点击\"登录\"进入本系统");

// A trace the program has not yet written reads as empty rather than as an error, so
// waitForTraceLine keeps polling instead of failing at once.
QString readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

// One run of the program with its own program folder, settings folder and trace.
class ProgramRun {
public:
    // The trace lies beside the program folder, not inside it: a program folder /t/program gives
    // /t/program/../trace.txt, which is /t/trace.txt. The config path likewise names the sibling
    // folder that ProgramFolder creates.
    ProgramRun(const QString& programFolder, const QStringList& extraEnv, const QString& traceName)
        : m_trace(QDir(programFolder).filePath(QStringLiteral("../") + traceName)) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TAVOSMS_HOME"), programFolder);
        env.insert(QStringLiteral("TAVOSMS_CONFIG"), QDir(programFolder).filePath(QStringLiteral("../config")));
        env.insert(QStringLiteral("TAVOSMS_MSGTRACE"), m_trace);
        env.insert(QStringLiteral("TAVOSMS_AUTOANSWER"), QStringLiteral("ok"));
        // Each entry is split at its first '=', so "A=b=c" sets A to "b=c". Extra entries are
        // inserted after the defaults and so override them.
        for (const QString& kv : extraEnv) env.insert(kv.section('=', 0, 0), kv.section('=', 1));
        m_proc.setProcessEnvironment(env);
        // The child's output goes straight to the test's own console and is never read back, which
        // leaves the trace file as the only thing the tests inspect.
        m_proc.setProcessChannelMode(QProcess::ForwardedChannels);
    }
    // A program still running when the test fails is killed here. The ProgramFolder is declared
    // before the run in each test, so this runs before the temporary folder is removed.
    ~ProgramRun() {
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.kill();
            m_proc.waitForFinished(5000);
        }
    }
    bool start(const QStringList& args) {
        m_proc.start(QStringLiteral(TAVOSMS_EXE), args);
        return m_proc.waitForStarted(10000);
    }
    // Waits, within the bound, until the trace holds a line; false when the program ended
    // first or the time ran out.
    bool waitForTraceLine(const QString& line, int timeoutMs = 30000) {
        // The whole trace is read again on every round. waitForFinished(100) serves as a 100 ms
        // pause that ends early if the program exits.
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            if (trace().split('\n').contains(line)) return true;
            // One last read after the program has ended catches a line written just before it
            // exited.
            if (m_proc.state() == QProcess::NotRunning) return trace().split('\n').contains(line);
            m_proc.waitForFinished(100);
        }
        return false;
    }
    QString trace() const { return readAll(m_trace); }
    QProcess& process() { return m_proc; }

private:
    QString m_trace;
    QProcess m_proc;
};

// A program folder with a fresh store, beside a settings folder.
class ProgramFolder {
public:
    // The store is created only on request. Without one, ok() stays true, because m_ok starts
    // true.
    explicit ProgramFolder(bool withStore) {
        QDir(m_root.path()).mkpath(QStringLiteral("program"));
        QDir(m_root.path()).mkpath(QStringLiteral("config"));
        if (withStore) m_ok = CreateStore(QDir(path()).filePath(QString::fromLatin1(kStoreFileName)), &m_error);
    }
    QString path() const { return m_root.filePath(QStringLiteral("program")); }
    bool ok() const { return m_ok; }
    QString error() const { return m_error; }

private:
    QTemporaryDir m_root;
    bool m_ok = true;
    QString m_error;
};

// With no store, the program must write exactly one warning line, exit normally with code 0, and
// not create the store itself.
TEST(ProgramRun, EmptyProgramFolderReportsTheMissingStoreAndEnds) {
    ProgramFolder folder(false);
    ProgramRun run(folder.path(), {}, QStringLiteral("trace.txt"));
    ASSERT_TRUE(run.start({QStringLiteral("/Run")}));
    ASSERT_TRUE(run.process().waitForFinished(30000)) << "the program must end by itself";
    EXPECT_EQ(run.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.process().exitCode(), 0);
    EXPECT_EQ(run.trace(), QStringLiteral("warning\tTavoSMS\t数据库文件StanDard.mdb没找到\n"));
    EXPECT_FALSE(QFile::exists(QDir(folder.path()).filePath(QString::fromLatin1(kStoreFileName))));
}

class ProgramWithService : public ::testing::Test {
protected:
    // A single Emulator serves the whole suite. SetUp resets it before each test, so requests made
    // by an earlier test do not count in a later one.
    static void SetUpTestSuite() { s_emu = std::make_unique<Emulator>(); }
    static void TearDownTestSuite() { s_emu.reset(); }
    void SetUp() override {
        ASSERT_TRUE(s_emu->ok()) << s_emu->error().toStdString();
        ASSERT_TRUE(s_emu->reset());
    }
    static std::unique_ptr<Emulator> s_emu;
};
std::unique_ptr<Emulator> ProgramWithService::s_emu;

TEST_F(ProgramWithService, RunOpensTheLoginWindow) {
    ProgramFolder folder(true);
    ASSERT_TRUE(folder.ok()) << folder.error().toStdString();
    ProgramRun run(folder.path(), s_emu->environment(), QStringLiteral("trace.txt"));
    ASSERT_TRUE(run.start({QStringLiteral("/Run")}));
    ASSERT_TRUE(run.waitForTraceLine(kIdleStatusLine)) << run.trace().toStdString();
    // The window stays open: no box was shown and the program does not end on its own.
    EXPECT_FALSE(run.process().waitForFinished(1500));
    EXPECT_EQ(run.trace(), kIdleStatusLine + QLatin1Char('\n'));
    // The options were loaded: plain mode probed the first service host.
    EXPECT_FALSE(s_emu->requests(QStringLiteral("index")).isEmpty());
}

TEST_F(ProgramWithService, ASecondCopyEndsAtOnceAndLeavesTheFirstRunning) {
    ProgramFolder folder(true);
    ASSERT_TRUE(folder.ok()) << folder.error().toStdString();
    ProgramRun first(folder.path(), s_emu->environment(), QStringLiteral("first.txt"));
    ASSERT_TRUE(first.start({QStringLiteral("/Run")}));
    // The second copy is started only after the first has reached its idle line, so the first is
    // fully up when the second starts on the same program folder.
    ASSERT_TRUE(first.waitForTraceLine(kIdleStatusLine)) << first.trace().toStdString();

    // Each run gets its own trace name, so the two traces can be checked separately.
    ProgramRun second(folder.path(), s_emu->environment(), QStringLiteral("second.txt"));
    ASSERT_TRUE(second.start({QStringLiteral("/Run")}));
    ASSERT_TRUE(second.process().waitForFinished(20000));
    EXPECT_EQ(second.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process().exitCode(), 0);
    EXPECT_TRUE(second.trace().isEmpty()) << "a second copy ends silently";

    EXPECT_EQ(first.process().state(), QProcess::Running);
    EXPECT_FALSE(first.process().waitForFinished(500));
    EXPECT_EQ(first.trace(), kIdleStatusLine + QLatin1Char('\n'));
}

}  // namespace
}  // namespace tavo::test
