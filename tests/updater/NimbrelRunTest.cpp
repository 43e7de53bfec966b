// The built updater in a temporary program folder against the service emulator, with a
// stand-in client that records how it was started.

#include "platform/store/Store.h"
#include "tests/support/Emulator.h"
#include "tests/update/UpdateServer.h"
#include "tests/update/UpdateTestSupport.h"

#include <QDirIterator>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <zlib.h>

using namespace tavo;
using namespace tavo::test;

namespace {

// Lists every file and folder under dir, hidden ones included, as sorted paths relative to dir, so
// two snapshots can be compared with ==.
QStringList filesUnder(const QString& dir) {
    QStringList out;
    QDirIterator it(dir, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) out << QDir(dir).relativeFilePath(it.next());
    out.sort();
    return out;
}

class NimbrelRun : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a running emulator every run below would fail for reasons that have nothing to
        // do with the updater.
        ASSERT_TRUE(emu.ok()) << emu.error().toStdString();
        // The stand-in client records its arguments and the version list it found.
        ASSERT_TRUE(writeBytes(root.inProgram("TavoSMS"),
                               recordingScript(root.inRoot("client-args.txt"),
                                               QStringLiteral("cp \"$TAVOSMS_HOME/Tavo.ver\" '%1' 2>/dev/null")
                                                   .arg(root.inRoot("ver-at-launch.txt")))));
        // The script must be executable for the updater to start it. Its extra line copies
        // Tavo.ver as found at launch and discards the copy's errors, so a missing list does not
        // break the recording.
        QFile::setPermissions(root.inProgram("TavoSMS"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                             QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                                             QFileDevice::WriteUser | QFileDevice::ExeUser);
    }
    // Runs the updater to its end; false when it hung.
    bool run(const QStringList& env) {
        QProcess p;
        p.setProcessEnvironment(root.environment(env));
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QStringLiteral(NIMBREL_EXE), {});
        if (!p.waitForStarted(10000)) return false;
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished(5000);
            return false;
        }
        return true;
    }
    QString clientArgs() {
        // The script runs as its own process, so its record is polled for up to 5 s. If the record
        // never appears, the read gives empty text and the comparison fails.
        waitUntil([&] { return QFileInfo::exists(root.inRoot("client-args.txt")); }, 5000);
        return QString::fromUtf8(readBytes(root.inRoot("client-args.txt")));
    }

    Emulator emu;
    ProgramRoot root;
};

}  // namespace

TEST_F(NimbrelRun, InstallsANewerComponentAndRestartsTheClient) {
    // The local list has 短信模块 at 9, below the served 10, so that component's files are fetched.
    ASSERT_TRUE(writeBytes(root.inProgram("Tavo.ver"), "\xB6\xCC\xD0\xC5\xC4\xA3\xBF\xE9\t9\r\n"));  // 短信模块 9
    QString error;
    // One store sits in the program folder to be replaced; the fresh one outside it supplies the
    // served bytes.
    ASSERT_TRUE(CreateStore(root.inProgram("StanDard.mdb"), &error)) << error.toStdString();
    const QString fresh = root.inRoot("fresh.mdb");
    ASSERT_TRUE(CreateStore(fresh, &error));
    ASSERT_TRUE(writeBytes(root.inProgram("notes.txt"), "old notes"));
    // notes.txt starts without an execute bit, so the test can check that replacing it adds none.
    QFile::setPermissions(root.inProgram("notes.txt"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                           QFileDevice::ReadUser | QFileDevice::WriteUser);
    // Every served file is zlib-compressed, the form the updater inflates before installing.
    ASSERT_TRUE(seedComponents(emu, {{QStringLiteral("短信模块"),
                                      QStringLiteral("10"),
                                      {{QStringLiteral("helper"), zlibOf("#!/bin/sh\necho helper\n")},
                                       {QStringLiteral("notes.txt"), zlibOf("new notes")}}},
                                     {QStringLiteral("数据"),
                                      QStringLiteral("3"),
                                      {{QStringLiteral("StanDard_x.mdb"), zlibOf(readBytes(fresh))}}}}));
    ASSERT_TRUE(run(emu.environment()));

    // The script records the argument count and then each argument, so this means the client was
    // started once with /Run alone.
    EXPECT_EQ(clientArgs(), QStringLiteral("1\n/Run\n"));
    EXPECT_EQ(readBytes(root.inProgram("helper")), QByteArray("#!/bin/sh\necho helper\n"));
    EXPECT_NE(QFile::permissions(root.inProgram("helper")) & QFileDevice::ExeOwner, 0);
    EXPECT_EQ(readBytes(root.inProgram("notes.txt")), QByteArray("new notes"));
    EXPECT_EQ(QFile::permissions(root.inProgram("notes.txt")) & QFileDevice::ExeOwner, 0);
    // The old store is replaced by the fresh one, and one backup named StanDard-… under 备份 must
    // still pass the store check.
    EXPECT_EQ(readBytes(root.inProgram("StanDard.mdb")), readBytes(fresh));
    const QStringList backups = QDir(root.inProgram("备份")).entryList(QDir::Files);
    ASSERT_EQ(backups.size(), 1);
    EXPECT_TRUE(backups[0].startsWith(QStringLiteral("StanDard-")));
    EXPECT_EQ(CheckStoreFile(root.inProgram("备份/" + backups[0])), StoreCheck::Ok);
    // The download folder named after the component is removed after installing.
    EXPECT_FALSE(QFileInfo::exists(root.inProgram("短信模块")));
    // A component missing from the list counts as version 1, so "数据" 3 was fetched and recorded.
    EXPECT_EQ(readBytes(root.inProgram("Tavo.ver")),
              QByteArray("\xB6\xCC\xD0\xC5\xC4\xA3\xBF\xE9\t10\r\n\xCA\xFD\xBE\xDD\t3\r\n"));
    // Every chunk went out with the updater's headers.
    for (const QJsonValue v : emu.requests(QStringLiteral("Live"))) {
        const QJsonObject e = v.toObject();
        if (e[QStringLiteral("method")].toString() == QLatin1String("GET")) {
            EXPECT_EQ(e[QStringLiteral("headers")].toObject()[QStringLiteral("User-Agent")].toString(),
                      QStringLiteral("mqserver"));
        }
    }
}

TEST_F(NimbrelRun, NamesOutsideTheFolderTouchNothing) {
    ASSERT_TRUE(writeBytes(root.inProgram("Tavo.ver"), "A\t1\r\n"));
    // The first component is named "..", the second has no name, and the third, a listed
    // component, serves a file named "../up".
    ASSERT_TRUE(
        seedComponents(emu, {{QStringLiteral(".."), QStringLiteral("5"), {{QStringLiteral("evil"), zlibOf("x")}}},
                             {QString(), QStringLiteral("5"), {{QStringLiteral("evil2"), zlibOf("x")}}},
                             {QStringLiteral("A"), QStringLiteral("5"), {{QStringLiteral("../up"), zlibOf("x")}}}}));
    const QStringList before = filesUnder(root.root());
    ASSERT_TRUE(run(emu.environment()));
    EXPECT_EQ(clientArgs(), QStringLiteral("1\n/Run\n"));
    QStringList after = filesUnder(root.root());
    // Removes what the run is expected to create: the client's record, its copy of the list, and
    // the log folder with its entries.
    after.removeAll(QStringLiteral("client-args.txt"));
    after.removeAll(QStringLiteral("ver-at-launch.txt"));
    after.removeAll(QStringLiteral("program/Logs"));
    after.erase(std::remove_if(after.begin(), after.end(),
                               [](const QString& f) { return f.startsWith(QStringLiteral("program/Logs/")); }),
                after.end());
    // Nothing else under the root is created or changed, and the list keeps A at 1 because A's
    // only file was refused.
    EXPECT_EQ(after, before);
    EXPECT_EQ(readBytes(root.inProgram("Tavo.ver")), QByteArray("A\t1\r\n"));
    EXPECT_TRUE(errorLogText(root.program()).contains(QStringLiteral("Nimbrel-frmMain-xmlRec_RevFinish:")));
}

TEST_F(NimbrelRun, NoHostAnswersShowsTheMessageAndStartsNoClient) {
    // The same address is given twice, so both host checks fail.
    ASSERT_TRUE(run({QStringLiteral("TAVOSMS_HOSTS=127.0.0.1:9,127.0.0.1:9")}));
    // The prompt lands in the trace file as one tab-separated line of kind, title and text.
    EXPECT_EQ(QString::fromUtf8(readBytes(root.trace())), QStringLiteral("warning\tNimbrel\t网络错误，请稍后再试\n"));
    // Gives a client started late time to write its record before its absence is checked.
    QThread::msleep(300);
    EXPECT_FALSE(QFileInfo::exists(root.inRoot("client-args.txt")));
}
