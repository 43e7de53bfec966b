// The client's start-up update check over fakes: hosts, reply, downloads, install and endings.

#include "client/protocol/UpdateNames.h"
#include "client/shell/startup/UpdateController.h"
#include "platform/core/Clock.h"
#include "platform/core/Prompter.h"
#include "tests/support/FixedClock.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempHome.h"
#include "tests/update/UpdateTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <gtest/gtest.h>

#include <memory>

using namespace tavo;
using tavo::test::errorLogText;
using tavo::test::readBytes;
using tavo::test::versionReply;
using tavo::test::writeBytes;
using tavo::test::zlibOf;

namespace {

// One Tavo.ver line as the tests write it: a component name's bytes, a tab, version 2 and CRLF.
// The expectations below compare these same bytes with only the version changed.
const QByteArray kUpdaterLine2 = "\xD4\xDA\xCF\xDF\xC9\xFD\xBC\xB6\t2\r\n";  // 在线升级 2

// One controller whose outside effects all land in these fields. The prompter answers questions,
// the clock is fixed at 09:00, and server maps a file name to the bytes a download gets. The
// counters and lists record queries, fetched URLs, started programs, logins, ends and shows.
struct ClientRun {
    test::TempHome home;
    ScriptedPrompter prompter;
    FixedClock clock{QDateTime(QDate(2026, 12, 14), QTime(9, 0))};
    QHash<QString, QByteArray> server;
    bool online = true;
    QString serverUrl;
    int queries = 0;
    QStringList fetched;
    QList<QStringList> started;
    int logins = 0;
    int ended = 0;
    int maximum = -1;
    int shown = 0;
    bool cancelFlag = false;
    std::unique_ptr<UpdateController> c;

    ClientRun() {
        UpdateRun::Deps run{
            prompter,
            clock,
            home.program(),
            {QStringLiteral("http://h1"), QStringLiteral("http://h2")},
            [](const QString& base) { return base == QLatin1String("http://h2"); },
            [this](const QString&, const QString&) { return ++queries, true; },
            [this](const QString& url, const QString& folder, const QString& file, const DownloadOptions& o) {
                fetched << url;
                // A file that the server map lacks makes the download fail before any folder is
                // created.
                if (!server.contains(file)) return false;
                QDir().mkpath(folder);
                // The finished callback runs before the bytes are written, so anything it triggers
                // must not depend on the file's contents.
                if (o.finished) o.finished();
                return writeBytes(folder + QLatin1Char('/') + file, server.value(file));
            },
            {},
            [this](const QString& path, const QStringList& args) {
                // Only the program's file name is kept, with its arguments after it, so the
                // expectations do not depend on the temporary folder.
                started << (QStringList{QFileInfo(path).fileName()} + args);
                return true;
            },
            [this](int) { ++ended; },
            5000,
            100};
        // The controller gets an online check, a setter that captures the chosen server base, a
        // login callback and cancelFlag. The cancel case shows that cancelFlag is set when a
        // cancel is confirmed.
        c = std::make_unique<UpdateController>(UpdateController::Deps{std::move(run), [this] { return online; },
                                                                      [this](const QString& b) { serverUrl = b; },
                                                                      [this] { ++logins; }, cancelFlag});
        QObject::connect(c.get(), &UpdateRun::progressMaximum, [this](int m) { maximum = m; });
        QObject::connect(c.get(), &UpdateRun::showRequested, [this] { ++shown; });
    }
    QString file(const QString& name) const { return QDir(home.program()).filePath(name); }
    // Loads, delivers the reply as received, then fires the download timer by hand while it is
    // active and the run is not over. No event loop is needed, and the loop stops after 20 turns
    // at most.
    void runWith(const QString& xml) {
        c->Form_Load();
        c->xmlRec_RevFinish(xml, true);
        for (int i = 0; i < 20 && !c->over() && c->tmrDown().isActive(); ++i) c->tmrDown_Timer();
    }
};

}  // namespace

TEST(UpdateControllerTest, NewerUpdaterIsDownloadedCopiedRecordedAndStarted) {
    ClientRun r;
    ASSERT_TRUE(writeBytes(r.file("Tavo.ver"), kUpdaterLine2 + "TavoSMS\t1\r\n"));
    r.server[QStringLiteral("Nimbrel")] = "#!/bin/sh\necho new updater\n";
    r.server[QStringLiteral("Nimbrel.txt")] = "notes";
    r.runWith(
        versionReply({{"Nimbrel", "4", "在线升级"}, {"Nimbrel.txt", "4", "在线升级"}, {"TavoSMS", "7", "TavoSMS"}}));

    EXPECT_EQ(r.serverUrl, QStringLiteral("http://h2"));  // the first host did not answer
    EXPECT_EQ(r.shown, 1);
    // With the two updater files to fetch here, the progress maximum is reported as 200.
    EXPECT_EQ(r.maximum, 200);
    // Only the updater component's files are fetched, in reply order; TavoSMS 7 is newer than the
    // recorded 1 but is not downloaded.
    EXPECT_EQ(r.fetched, (QStringList{"http://h2/Live/Nimbrel", "http://h2/Live/Nimbrel.txt"}));
    EXPECT_EQ(readBytes(r.file("Nimbrel")), QByteArray("#!/bin/sh\necho new updater\n"));  // copied as it came
    // The copied updater gets the owner's execute bit so it can be started.
    EXPECT_NE(QFile::permissions(r.file("Nimbrel")) & QFileDevice::ExeOwner, 0);
    EXPECT_EQ(readBytes(r.file("Nimbrel.txt")), QByteArray("notes"));
    // No folder named after the component is left in the program folder.
    EXPECT_FALSE(QFileInfo::exists(r.file("在线升级")));
    // Only the updater's own component is recorded here.
    EXPECT_EQ(readBytes(r.file("Tavo.ver")), QByteArray("\xD4\xDA\xCF\xDF\xC9\xFD\xBC\xB6\t4\r\nTavoSMS\t1\r\n"));
    // The updater is started with no arguments, the controller ends once and no login window
    // follows.
    EXPECT_EQ(r.started, QList<QStringList>{{"Nimbrel"}});
    EXPECT_EQ(r.ended, 1);
    EXPECT_EQ(r.logins, 0);
}

// Each case loads, delivers its reply if any, then fires tmrWork_Timer once and checks which
// ending follows: the updater started or the login opened.
TEST(UpdateControllerTest, WhereTheRunGoesWithoutADownload) {
    struct Case {
        const char* name;
        QString xml;  // empty: no reply before the guard
        int updaterStarts;
        int logins;
    } cases[] = {
        {"only another component newer", versionReply({{"Nimbrel", "2", "在线升级"}, {"TavoSMS", "9", "TavoSMS"}}), 1,
         0},
        {"nothing newer", versionReply({{"Nimbrel", "1", "在线升级"}, {"TavoSMS", "1", "TavoSMS"}}), 0, 1},
        {"unknown component only", versionReply({{"x.bin", "9", "别的"}}), 0, 1},
        {"no rows", versionReply({}), 0, 1},
        {"no reply", QString(), 0, 1},
    };
    // An updater at 2 is not newer than the recorded 2, so only the other component's 9 starts the
    // updater; every other case opens the login.
    for (const Case& k : cases) {
        ClientRun r;
        ASSERT_TRUE(writeBytes(r.file("Tavo.ver"), kUpdaterLine2 + "TavoSMS\t1\r\n"));
        r.c->Form_Load();
        if (!k.xml.isNull()) r.c->xmlRec_RevFinish(k.xml, true);
        // In the no-reply case, this timer is the only thing that leads to the login.
        r.c->tmrWork_Timer();
        EXPECT_EQ(r.started.size(), k.updaterStarts) << k.name;
        EXPECT_EQ(r.logins, k.logins) << k.name;
        EXPECT_EQ(r.shown, 0) << k.name;
        EXPECT_TRUE(r.fetched.isEmpty()) << k.name;
        // A reply after the hand-over changes nothing.
        r.c->xmlRec_RevFinish(versionReply({{"Nimbrel", "9", "在线升级"}}), true);
        EXPECT_EQ(r.logins, k.logins) << k.name;
        EXPECT_EQ(r.shown, 0) << k.name;
    }
}

TEST(UpdateControllerTest, RefusedNamesOfflineAndCancel) {
    {  // A name that leaves the folder is refused and logged; nothing is fetched.
        ClientRun r;
        ASSERT_TRUE(writeBytes(r.file("Tavo.ver"), kUpdaterLine2));
        // "../x" would land outside the program folder. It is refused before any download, logged
        // under the tag checked below, and no x appears beside the program folder.
        r.runWith(versionReply({{"../x", "4", "在线升级"}}));
        EXPECT_TRUE(r.fetched.isEmpty());
        EXPECT_TRUE(errorLogText(r.home.program()).contains(QStringLiteral("Nimbrel-frmMain-xmlRec_RevFinish:")));
        EXPECT_FALSE(QFileInfo::exists(r.home.file(QStringLiteral("x"))));
    }
    {  // Offline: the message, then the end.
        ClientRun r;
        // Offline, the load shows one message and ends without sending the version query.
        r.online = false;
        r.c->Form_Load();
        EXPECT_EQ(r.prompter.texts(), QStringList{"请确保您已经连上Internet"});
        EXPECT_EQ(r.ended, 1);
        EXPECT_EQ(r.queries, 0);
    }
    {  // Cancel answered Cancel goes on; OK sets the flag for the run and opens the login window.
        ClientRun r;
        ASSERT_TRUE(writeBytes(r.file("Tavo.ver"), kUpdaterLine2));
        r.c->Form_Load();
        // Each call to cancelRequested asks through the prompter and takes the next queued answer.
        // Cancel keeps the download timer running; Ok sets the shared flag and hands over to the
        // login.
        r.c->xmlRec_RevFinish(versionReply({{"Nimbrel", "4", "在线升级"}}), true);
        r.prompter.pushAnswer(MsgAnswer::Cancel);
        EXPECT_FALSE(r.c->cancelRequested());
        EXPECT_TRUE(r.c->tmrDown().isActive());
        r.prompter.pushAnswer(MsgAnswer::Ok);
        EXPECT_TRUE(r.c->cancelRequested());
        EXPECT_TRUE(r.cancelFlag);
        EXPECT_EQ(r.logins, 1);
        EXPECT_EQ(r.prompter.shown()[0].title, QStringLiteral("退出"));
        // Loaded again in the same run: no second check.
        r.c->Form_Load();
        EXPECT_EQ(r.queries, 1);
    }
    {  // A session end closes without a question.
        ClientRun r;
        // A session end closes at once, with no question and no login.
        r.c->Form_Load();
        r.c->sessionEnding();
        EXPECT_TRUE(r.prompter.shown().empty());
        EXPECT_EQ(r.ended, 1);
        EXPECT_EQ(r.logins, 0);
    }
}
