// The updater's run without widgets or network: scripted host checks, replies and downloads.

#include "client/protocol/UpdateNames.h"
#include "platform/core/Clock.h"
#include "platform/core/Prompter.h"
#include "platform/store/Store.h"
#include "tests/support/FixedClock.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempHome.h"
#include "tests/update/UpdateTestSupport.h"
#include "updater/UnCompress.h"
#include "updater/UpdaterController.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>

using namespace tavo;
using tavo::nimbrel::UpdaterController;
using tavo::test::errorLogText;
using tavo::test::readBytes;
using tavo::test::versionReply;
using tavo::test::writeBytes;
using tavo::test::zlibOf;

namespace {

// One updater run over fakes.
struct UpdaterRun {
    test::TempHome home;
    ScriptedPrompter prompter;
    // The fixed clock decides the backup's name, the StanDard-… file checked in the store test.
    FixedClock clock{QDateTime(QDate(2026, 12, 14), QTime(9, 30, 5))};
    // Maps a file name to the bytes served; the fake download fails for any name not in it.
    QHash<QString, QByteArray> server;  // file name -> bytes served
    QStringList probed;
    // Answer given to every host check; false makes both hosts fail.
    bool hostUp = true;
    // Counts version queries; the fake always reports the query as sent.
    int queries = 0;
    QStringList fetched;
    QList<QStringList> started;  // program, arguments..., Tavo.ver at that moment
    // Counts calls of the exit hook.
    int ended = 0;
    ReplaceFn replace;  // ReplaceFileAtomically unless a test injects a failure
    std::unique_ptr<UpdaterController> c;

    UpdaterRun() {
        // Fields are positional: prompter, clock, program folder, the hosts tried in order, host
        // check, query sender, downloader, replacer, launcher and exit hook, then two numbers.
        UpdaterController::Deps d{
            prompter,
            clock,
            home.program(),
            {QStringLiteral("http://a"), QStringLiteral("http://b")},
            [this](const QString& base) {
                probed << base;
                return hostUp;
            },
            [this](const QString&, const QString&) { return ++queries, true; },
            [this](const QString& url, const QString& folder, const QString& file, const DownloadOptions& o) {
                // The URL is recorded before the lookup, so failed downloads also appear in
                // fetched. Progress reports the file as done, 100 per finished file; with
                // filesDone 1 it reports 200.
                fetched << url;
                if (!server.contains(file)) return false;
                QDir().mkpath(folder);
                if (o.progress) o.progress(o.filesDone * 100.0 + 100.0);
                return writeBytes(folder + QLatin1Char('/') + file, server.value(file));
            },
            [this](const QString& t, const QByteArray& b) {
                return replace ? replace(t, b) : ReplaceFileAtomically(t, b);
            },
            [this](const QString& path, const QStringList& args) {
                // Records the program's file name, its arguments and the list's bytes at launch,
                // so a test can tell whether the versions were saved before the client started.
                started << (QStringList{QFileInfo(path).fileName()} + args +
                            QStringList{QString::fromLatin1(readBytes(file("Tavo.ver")))});
                return true;
            },
            [this](int) { ++ended; },
            5000,
            100};
        c = std::make_unique<UpdaterController>(d);
    }
    QString file(const QString& name) const { return QDir(home.program()).filePath(name); }
    // Load, the reply, then every download step until the run is over.
    void runWith(const QString& xml) {
        c->Form_Load();
        c->xmlRec_RevFinish(xml, true);
        // Drives the download timer by hand while it is active and the run is not over. The cap of
        // 20 steps ends a stuck run instead of looping.
        for (int i = 0; i < 20 && !c->over() && c->tmrDown().isActive(); ++i) c->tmrDown_Timer();
    }
};

}  // namespace

TEST(UpdaterControllerTest, InstallsNewerComponentStartsClientThenRecordsVersions) {
    UpdaterRun r;
    ASSERT_TRUE(writeBytes(r.file("Tavo.ver"), "\xB6\xCC\xD0\xC5\xC4\xA3\xBF\xE9\t9\r\n"));  // 短信模块 9
    ASSERT_TRUE(writeBytes(r.file("data.txt"), "old"));
    QFile::setPermissions(r.file("data.txt"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    r.server[QStringLiteral("tool")] = zlibOf("#!/bin/sh\necho new\n");
    r.server[QStringLiteral("data.txt")] = zlibOf("new data");
    // Both 短信模块 files come in at 10, above the local 9. 别的 at 1 is not fetched because a missing
    // component counts as 1, and 1 is not above 1.
    r.runWith(versionReply({{"tool", "10", "短信模块"}, {"data.txt", "10", "短信模块"}, {"other", "1", "别的"}}));

    EXPECT_EQ(r.probed, QStringList{"http://a"});  // the second host is not probed
    // Each URL is the first host, "/Live/" and the file name, in reply order.
    EXPECT_EQ(r.fetched, (QStringList{"http://a/Live/tool", "http://a/Live/data.txt"}));
    EXPECT_EQ(readBytes(r.file("tool")), QByteArray("#!/bin/sh\necho new\n"));
    EXPECT_EQ(QFile::permissions(r.file("tool")) & QFileDevice::ExeOwner, QFileDevice::ExeOwner);
    EXPECT_EQ(readBytes(r.file("data.txt")), QByteArray("new data"));
    EXPECT_EQ(QFile::permissions(r.file("data.txt")),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    EXPECT_FALSE(QFileInfo::exists(r.file("短信模块")));  // the download folder is gone
    ASSERT_EQ(r.started.size(), 1);
    EXPECT_EQ(r.started[0].mid(0, 2), (QStringList{"TavoSMS", "/Run"}));
    EXPECT_TRUE(r.started[0][2].endsWith(QStringLiteral("\t9\r\n")));  // the client ran before the save
    // The list is rewritten with 10 only after the client was launched.
    EXPECT_EQ(readBytes(r.file("Tavo.ver")), QByteArray("\xB6\xCC\xD0\xC5\xC4\xA3\xBF\xE9\t10\r\n"));
    EXPECT_EQ(r.ended, 1);
}

TEST(UpdaterControllerTest, StoreIsReplacedOnlyAfterItsBackupAndOnlyByAStore) {
    UpdaterRun r;
    QString error;
    ASSERT_TRUE(CreateStore(r.file("StanDard.mdb"), &error)) << error.toStdString();
    const QString fresh = r.home.file(QStringLiteral("fresh.mdb"));
    ASSERT_TRUE(CreateStore(fresh, &error));
    // Both components start at 1, and the reply offers 2 for each.
    ASSERT_TRUE(writeBytes(r.file("Tavo.ver"), "DB\t1\r\nBad\t1\r\n"));
    r.server[QStringLiteral("StanDard_x.mdb")] = zlibOf(readBytes(fresh));
    // Bad's file inflates fine but is not a store.
    r.server[QStringLiteral("StanDard_bad.mdb")] = zlibOf("not a store at all");
    bool backupFirst = false;
    // When StanDard.mdb is being replaced, checks whether the backup carrying the fixed clock's
    // time in its name already exists.
    r.replace = [&](const QString& t, const QByteArray& b) {
        if (t.endsWith(QStringLiteral("StanDard.mdb")))
            backupFirst = QDir(r.file(QStringLiteral("备份")))
                              .entryList(QDir::Files)
                              .contains(QStringLiteral("StanDard-20261214093005.mdb"));
        return ReplaceFileAtomically(t, b);
    };
    r.runWith(versionReply({{"StanDard_x.mdb", "2", "DB"}, {"StanDard_bad.mdb", "2", "Bad"}}));

    EXPECT_TRUE(backupFirst);
    const QString copy = r.file(QStringLiteral("备份/StanDard-20261214093005.mdb"));
    // The backup is a valid store with plain read and write permissions.
    EXPECT_EQ(CheckStoreFile(copy), StoreCheck::Ok);
    EXPECT_EQ(QFile::permissions(copy),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    // The StanDard_x.mdb download ends up as StanDard.mdb.
    EXPECT_EQ(readBytes(r.file("StanDard.mdb")), readBytes(fresh));
    // The refused file keeps its component at the old version.
    EXPECT_EQ(readBytes(r.file("Tavo.ver")), QByteArray("DB\t2\r\nBad\t1\r\n"));
    // The refused store is logged under the UpdateFile tag.
    EXPECT_TRUE(errorLogText(r.home.program()).contains(QStringLiteral("Nimbrel-frmMain-UpdateFile:")));
}

TEST(UpdaterControllerTest, FileInUseAsksRetriesOrGivesUp) {
    // Runs the whole scenario once per answer to the in-use question.
    for (const MsgAnswer answer : {MsgAnswer::Ok, MsgAnswer::Cancel}) {
        UpdaterRun r;
        ASSERT_TRUE(writeBytes(r.file("Tavo.ver"), "M\t1\r\n"));
        r.server[QStringLiteral("busy.bin")] = zlibOf("fresh");
        int refusals = 1;
        // The first replacement reports PermissionDenied; every later attempt really replaces the
        // file.
        r.replace = [&](const QString& t, const QByteArray& b) {
            if (refusals-- > 0)
                return ReplaceResult{ReplaceStatus::PermissionDenied, QStringLiteral("Permission denied")};
            return ReplaceFileAtomically(t, b);
        };
        r.prompter.pushAnswer(answer);
        r.runWith(versionReply({{"busy.bin", "2", "M"}}));

        // Exactly one question is shown, titled 退出, with text from FileInUseQuestion that names
        // the file.
        ASSERT_EQ(r.prompter.shown().size(), 1u);
        EXPECT_EQ(r.prompter.shown()[0].title, QStringLiteral("退出"));
        EXPECT_EQ(r.prompter.shown()[0].text, FileInUseQuestion(QStringLiteral("busy.bin")));
        EXPECT_TRUE(r.prompter.shown()[0].text.startsWith(QStringLiteral("您需要关闭正在运行的busy.bin，")));
        // Either answer still starts the client once with /Run.
        ASSERT_EQ(r.started.size(), 1);
        EXPECT_EQ(r.started[0][1], QStringLiteral("/Run"));
        // OK retries and installs, so M goes to 2. Cancel gives up on the file, which was never
        // created, and M stays at 1.
        if (answer == MsgAnswer::Ok) {
            EXPECT_EQ(readBytes(r.file("busy.bin")), QByteArray("fresh"));
            EXPECT_EQ(readBytes(r.file("Tavo.ver")), QByteArray("M\t2\r\n"));
        } else {
            EXPECT_FALSE(QFileInfo::exists(r.file("busy.bin")));
            EXPECT_EQ(readBytes(r.file("Tavo.ver")), QByteArray("M\t1\r\n"));
        }
    }
}

TEST(UpdaterControllerTest, BadFilesAndEndings) {
    {  // A file the decompressor refuses is dropped and its component keeps its version.
        UpdaterRun r;
        ASSERT_TRUE(writeBytes(r.file("Tavo.ver"), "M\t1\r\n"));
        ASSERT_TRUE(writeBytes(r.file("a.bin"), "old"));
        // These bytes are not a zlib stream, so inflating fails before any replacement.
        r.server[QStringLiteral("a.bin")] = QByteArray("plainly not zlib");
        r.runWith(versionReply({{"a.bin", "3", "M"}}));
        EXPECT_EQ(readBytes(r.file("a.bin")), QByteArray("old"));
        EXPECT_EQ(readBytes(r.file("Tavo.ver")), QByteArray("M\t1\r\n"));
        EXPECT_EQ(r.started.size(), 1);
    }
    {  // No host answers: the message and no client.
        UpdaterRun r;
        r.hostUp = false;
        r.c->Form_Load();
        // Each host is checked in order and neither answers, so no version query is sent.
        EXPECT_EQ(r.probed, (QStringList{"http://a", "http://b"}));
        EXPECT_EQ(r.prompter.texts(), QStringList{"网络错误，请稍后再试"});
        EXPECT_TRUE(r.started.isEmpty());
        EXPECT_EQ(r.ended, 1);
        EXPECT_EQ(r.queries, 0);
    }
    {  // No reply in time: the client starts; a late reply is ignored.
        UpdaterRun r;
        r.c->Form_Load();
        // After loading, the work timer waits for the reply. Firing it by hand plays out a reply
        // that never came, and the reply delivered afterwards starts no download.
        EXPECT_TRUE(r.c->tmrWork().isActive());
        r.c->tmrWork_Timer();
        r.c->xmlRec_RevFinish(versionReply({{"x", "9", "M"}}), true);
        EXPECT_EQ(r.started.size(), 1);
        EXPECT_TRUE(r.fetched.isEmpty());
    }
    {  // A download fails: the client starts, nothing is installed.
        UpdaterRun r;
        // missing.bin is not served, so its download fails. Tavo.ver is never written because
        // nothing was installed.
        r.runWith(versionReply({{"missing.bin", "3", "M"}}));
        EXPECT_EQ(r.started.size(), 1);
        EXPECT_FALSE(QFileInfo::exists(r.file("Tavo.ver")));
    }
    {  // The desktop session ends while downloading: no question, no client.
        UpdaterRun r;
        r.c->Form_Load();
        r.c->xmlRec_RevFinish(versionReply({{"x", "3", "M"}}), true);
        // The session's end stops the run at once: the exit hook runs, with no prompt and no
        // launch.
        r.c->sessionEnding();
        EXPECT_TRUE(r.prompter.shown().empty());
        EXPECT_TRUE(r.started.isEmpty());
        EXPECT_EQ(r.ended, 1);
    }
    {  // Cancel asks; Cancel goes on, OK starts the client.
        UpdaterRun r;
        r.c->Form_Load();
        r.c->xmlRec_RevFinish(versionReply({{"x", "3", "M"}}), true);
        // A Cancel answer to the question makes cancelRequested return false and the run goes on.
        // An OK answer then returns true and launches the client.
        r.prompter.pushAnswer(MsgAnswer::Cancel);
        EXPECT_FALSE(r.c->cancelRequested());
        EXPECT_TRUE(r.started.isEmpty());
        r.prompter.pushAnswer(MsgAnswer::Ok);
        EXPECT_TRUE(r.c->cancelRequested());
        EXPECT_EQ(r.started.size(), 1);
        EXPECT_EQ(r.prompter.shown()[0].text, QStringLiteral("当前升级正在进行，您确定要取消升级吗？"));
    }
}

TEST(InflateTest, ZlibAndGzipWholeStreamsOnly) {
    const QByteArray text("hello hello hello");
    // Inflate takes a whole zlib or gzip stream.
    EXPECT_EQ(nimbrel::Inflate(zlibOf(text)), text);
    const QByteArray gz = QByteArray::fromBase64("H4sIAAAAAAACA8tIzcnJV8hAkACAiPnlEQAAAA==");  // "hello hello hello"
    EXPECT_EQ(nimbrel::Inflate(gz), text);
    // A truncated stream, trailing bytes and empty input each give no value.
    EXPECT_FALSE(nimbrel::Inflate(zlibOf(text).chopped(3)).has_value());  // truncated
    EXPECT_FALSE(nimbrel::Inflate(zlibOf(text) + "junk").has_value());    // bytes after the end
    EXPECT_FALSE(nimbrel::Inflate(QByteArray()).has_value());
    // The second argument caps the output size: 100000 inflated bytes exceed 99999.
    EXPECT_FALSE(nimbrel::Inflate(zlibOf(QByteArray(100000, 'a')), 99999).has_value());  // over the cap
}
