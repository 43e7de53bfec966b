// The built client's start-up update check against the service emulator, with a stand-in
// updater that records how it was started; and once end to end with the real updater.

#include "platform/store/Store.h"
#include "tests/support/Emulator.h"
#include "tests/update/UpdateServer.h"
#include "tests/update/UpdateTestSupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>

using namespace tavo;
using namespace tavo::test;

namespace {

// The whole line that loginShown looks for in the client's trace file, with tab separators,
// written when the login window shows its status text.
const QString kLoginStatus = QStringLiteral("status\t\t提示信息：输入登录信息，点击\"登录\"进入本系统");
// The same bytes as kUpdaterLine2 in UpdateControllerTest: an updater entry at version 2.
const QByteArray kUpdater2 = "\xD4\xDA\xCF\xDF\xC9\xFD\xBC\xB6\t2\r\n";  // 在线升级 2
// Read, write and execute for the owner and the user, set on each script or copied program so that
// the client can start it.
constexpr QFileDevice::Permissions kExec = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                           QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;

// Each test gets an emulator, a program root with a new store and, in the program folder, a
// recording updater named Nimbrel. That updater writes how it was started into updater-args.txt in
// the root.
class ClientUpdateRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(emu.ok()) << emu.error().toStdString();
        QString error;
        ASSERT_TRUE(CreateStore(root.inProgram("StanDard.mdb"), &error)) << error.toStdString();
        ASSERT_TRUE(writeBytes(root.inProgram("Nimbrel"), recordingScript(root.inRoot("updater-args.txt"))));
        // Without the execute bits, the client could not start the updater script.
        QFile::setPermissions(root.inProgram("Nimbrel"), kExec);
    }
    void TearDown() override {
        // A client left running by a test that failed early is killed so that it does not outlive
        // the fixture.
        if (proc.state() != QProcess::NotRunning) {
            proc.kill();
            proc.waitForFinished(5000);
        }
    }
    void start(const QString& exe, const QStringList& args) {
        // The child runs with the root's environment built on the emulator's, and its output goes
        // to this process's channels.
        proc.setProcessEnvironment(root.environment(emu.environment()));
        proc.setProcessChannelMode(QProcess::ForwardedChannels);
        proc.start(exe, args);
        ASSERT_TRUE(proc.waitForStarted(10000));
    }
    QString trace() const { return QString::fromUtf8(readBytes(root.trace())); }
    // Each poll reads the whole trace file again and needs an exact line match.
    bool loginShown(int timeoutMs = 30000) {
        return waitUntil([&] { return trace().split('\n').contains(kLoginStatus); }, timeoutMs);
    }
    QString updaterArgs() {
        // Waits up to 5 s for the updater to write its file, then reads whatever is there.
        waitUntil([&] { return QFileInfo::exists(root.inRoot("updater-args.txt")); }, 5000);
        return QString::fromUtf8(readBytes(root.inRoot("updater-args.txt")));
    }
    // Counts the GetData requests that the emulator received, the client's version queries.
    int queries() { return int(emu.requests(QStringLiteral("GetData")).size()); }

    Emulator emu;
    ProgramRoot root;
    QProcess proc;
};

}  // namespace

TEST_F(ClientUpdateRun, RunSkipsTheCheckWithoutItTheQueryGoesOut) {
    ASSERT_TRUE(writeBytes(root.inProgram("Tavo.ver"), kUpdater2));
    ASSERT_TRUE(seedComponents(emu, {{QStringLiteral("在线升级"), QStringLiteral("2"), {{"Nimbrel", "x"}}}}));
    // With /Run the login window appears and no GetData is sent, even though the emulator holds
    // components.
    start(QStringLiteral(TAVOSMS_EXE), {QStringLiteral("/Run")});
    ASSERT_TRUE(loginShown()) << trace().toStdString();
    EXPECT_EQ(queries(), 0);
    proc.kill();
    proc.waitForFinished(5000);

    // Without it, nothing newer: the query goes out and the login window follows.
    ASSERT_TRUE(QFile::remove(root.trace()));
    start(QStringLiteral(TAVOSMS_EXE), {});
    ASSERT_TRUE(loginShown()) << trace().toStdString();
    EXPECT_EQ(queries(), 1);
    // The seeded updater 2 equals the recorded 2, so the updater is not started.
    EXPECT_FALSE(QFileInfo::exists(root.inRoot("updater-args.txt")));
}

TEST_F(ClientUpdateRun, NewerUpdaterIsFetchedCopiedAndStarted) {
    ASSERT_TRUE(writeBytes(root.inProgram("Tavo.ver"), kUpdater2));
    const QByteArray newUpdater = recordingScript(root.inRoot("updater-args.txt"), QStringLiteral("# new"));
    // The server holds updater version 4, above the recorded 2, with two files: the new recording
    // script and 30000 bytes of data.
    ASSERT_TRUE(seedComponents(
        emu, {{QStringLiteral("在线升级"),
               QStringLiteral("4"),
               {{QStringLiteral("Nimbrel"), newUpdater}, {QStringLiteral("Nimbrel.dat"), QByteArray(30000, 'd')}}}}));
    start(QStringLiteral(TAVOSMS_EXE), {});
    // The client exits by itself after starting the updater; no kill is needed here.
    ASSERT_TRUE(proc.waitForFinished(30000)) << "the client ends after starting the updater";
    // The updater is started with one argument, "0", which the script writes followed by a
    // newline.
    EXPECT_EQ(updaterArgs(), QStringLiteral("0\n"));
    EXPECT_EQ(readBytes(root.inProgram("Nimbrel")), newUpdater);
    EXPECT_EQ(readBytes(root.inProgram("Nimbrel.dat")), QByteArray(30000, 'd'));
    EXPECT_FALSE(QFileInfo::exists(root.inProgram("在线升级")));
    // The entry's version moves from 2 to 4 and its name bytes are kept as they were.
    EXPECT_EQ(readBytes(root.inProgram("Tavo.ver")), QByteArray("\xD4\xDA\xCF\xDF\xC9\xFD\xBC\xB6\t4\r\n"));
    QStringList files;
    // Only the HEAD requests on Live are collected, one per file to fetch.
    for (const QJsonValue v : emu.requests(QStringLiteral("Live")))
        if (v.toObject()[QStringLiteral("method")].toString() == QLatin1String("HEAD"))
            files << v.toObject()[QStringLiteral("file")].toString();
    EXPECT_EQ(files, (QStringList{"Nimbrel", "Nimbrel.dat"}));  // in reply order
}

TEST_F(ClientUpdateRun, OtherComponentNewerStartsTheUpdaterAtOnce) {
    // The updater stays at 2 but TavoSMS goes from 1 to 3, so the updater starts without anything
    // being fetched.
    ASSERT_TRUE(writeBytes(root.inProgram("Tavo.ver"), kUpdater2 + "TavoSMS\t1\r\n"));
    ASSERT_TRUE(seedComponents(emu, {{QStringLiteral("在线升级"), QStringLiteral("2"), {{"Nimbrel", "x"}}},
                                     {QStringLiteral("TavoSMS"), QStringLiteral("3"), {{"TavoSMS", "y"}}}}));
    start(QStringLiteral(TAVOSMS_EXE), {});
    ASSERT_TRUE(proc.waitForFinished(30000));
    EXPECT_EQ(updaterArgs(), QStringLiteral("0\n"));
    EXPECT_TRUE(emu.requests(QStringLiteral("Live")).isEmpty());
}

TEST_F(ClientUpdateRun, NoReplyInTimeOrARefusedNameOpensTheLoginWindow) {
    ASSERT_TRUE(writeBytes(root.inProgram("Tavo.ver"), kUpdater2));
    // The only file offered for updater 4 is "../x", which is refused, so the client falls back to
    // the login window.
    ASSERT_TRUE(seedComponents(emu, {{QStringLiteral("在线升级"), QStringLiteral("4"), {{"../x", "bad"}}}}));
    start(QStringLiteral(TAVOSMS_EXE), {});
    ASSERT_TRUE(loginShown()) << trace().toStdString();
    EXPECT_TRUE(emu.requests(QStringLiteral("Live")).isEmpty());
    EXPECT_TRUE(errorLogText(root.program()).contains(QStringLiteral("Nimbrel-frmMain-xmlRec_RevFinish:")));
    EXPECT_FALSE(QFileInfo::exists(root.inRoot("x")));
    proc.kill();
    proc.waitForFinished(5000);

    ASSERT_TRUE(QFile::remove(root.trace()));
    // The emulator now never answers GetData, so the login window follows only after the guard's
    // wait.
    ASSERT_TRUE(emu.addRule(QJsonObject{{"on", "GetData"}, {"action", "silence"}}));
    start(QStringLiteral(TAVOSMS_EXE), {});
    ASSERT_TRUE(loginShown()) << trace().toStdString();  // after the guard's 5 s
    EXPECT_FALSE(QFileInfo::exists(root.inRoot("updater-args.txt")));
}

// Here the real programs run in the program folder instead of the recording script.
TEST_F(ClientUpdateRun, EndToEndTheRealUpdaterRestartsTheClient) {
    // Both programs in the folder; the server's newer updater is a copy of the built one, so
    // nothing here is replaced by a test file.
    ASSERT_TRUE(QFile::remove(root.inProgram("Nimbrel")));
    // The server offers updater 3 with the built updater's own bytes, so the copy it fetches is
    // the same program.
    ASSERT_TRUE(QFile::copy(QStringLiteral(NIMBREL_EXE), root.inProgram("Nimbrel")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TAVOSMS_EXE), root.inProgram("TavoSMS")));
    QFile::setPermissions(root.inProgram("Nimbrel"), kExec);
    QFile::setPermissions(root.inProgram("TavoSMS"), kExec);
    ASSERT_TRUE(writeBytes(root.inProgram("Tavo.ver"), kUpdater2));
    ASSERT_TRUE(seedComponents(
        emu,
        {{QStringLiteral("在线升级"), QStringLiteral("3"), {{"Nimbrel", readBytes(QStringLiteral(NIMBREL_EXE))}}}}));

    start(root.inProgram("TavoSMS"), {});
    // The long limits allow for two full program starts and the download.
    ASSERT_TRUE(proc.waitForFinished(240000)) << "the first client ends after starting the updater";
    // The updater finds nothing newer now and starts the client with "/Run": its login window.
    ASSERT_TRUE(loginShown(120000)) << trace().toStdString();
    // The real updater records version 3 for its entry.
    EXPECT_EQ(readBytes(root.inProgram("Tavo.ver")), QByteArray("\xD4\xDA\xCF\xDF\xC9\xFD\xBC\xB6\t3\r\n"));
    EXPECT_EQ(queries(), 2);  // one from the client, one from the updater

    // End the restarted client by the process id its single-instance lock holds.
    bool ended = false;
    waitUntil(
        [&] {
            // The first line of the lock file is read as the process id. The poll retries for up
            // to 10 s until a positive id is found and SIGTERM is delivered.
            const qint64 pid = readBytes(root.inProgram("TavoSMS.lock")).split('\n').value(0).toLongLong();
            if (pid > 0 && ::kill(pid_t(pid), SIGTERM) == 0) ended = true;
            return ended;
        },
        10000);
    EXPECT_TRUE(ended);
}
