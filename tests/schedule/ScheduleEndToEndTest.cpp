// A message queued offline goes out with the send timer after an online login: the main
// window with the schedule pages installed, the real connection test (TAVOSMS_ONLINE=1), the
// real service client against the emulator (TAVOSMS_HOSTS), boxes answered and traced.

#include "client/common/ErrLog.h"
#include "client/common/Session.h"
#include "client/protocol/DirectSend.h"
#include "client/protocol/HttpSync.h"
#include "client/protocol/clsAccess.h"
#include "client/schedule/InstallSchedulePages.h"
#include "client/shell/mainwindow/MainControllerAccess.h"
#include "client/shell/mainwindow/frmMain.h"
#include "platform/core/Clock.h"
#include "platform/core/Prompter.h"
#include "platform/core/SettingsStore.h"
#include "platform/store/DataSets.h"
#include "platform/store/Sqlite.h"
#include "platform/store/Store.h"
#include "tests/support/Emulator.h"
#include "tests/support/MainWindowFakes.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>
#include <QDialog>
#include <QJsonObject>
#include <QLineEdit>
#include <QTest>

namespace tavo {
namespace {

// The process store in the home, the login against the emulator as the login window does it,
// and the main window with the schedule pages; what a test leaves is undone after it.
class ScheduleEndToEnd : public ::testing::Test {
protected:
    void SetUp() override { ResetSession(); }

    void TearDown() override {
        window.reset();
        gDataSets.reset();
        DataSets::closeProcessStore();
        qunsetenv("TAVOSMS_MSGTRACE");
        qunsetenv("TAVOSMS_AUTOANSWER");
        ResetSession();
    }

    void openStore() {
        const QString storePath = home.file(QStringLiteral("StanDard.mdb"));
        QString error;
        ASSERT_TRUE(CreateStore(storePath, &error)) << error.toStdString();
        gDataSets = std::make_shared<DataSets>();
        ASSERT_TRUE(gDataSets->DatInit(DataSets::ConnectionString(storePath)));
        ASSERT_TRUE(gDataSets->DatQefInit(DataSets::ConnectionString(storePath)));
    }

    void logIn() {
        ASSERT_TRUE(emu.ok()) << emu.error().toStdString();
        emu.applyEnvironment();
        gServerUrl = emu.httpBase();
        HttpSync fetcher;
        clsAccess access;
        ASSERT_EQ(access.Login(fetcher, test::Emulator::enterpriseId(), test::Emulator::adminAccount(),
                               test::Emulator::adminPassword(), QStringLiteral("1")),
                  0);
        gOffline = false;
        gOnline = true;
        gHisSave = 30;
    }

    MainController& loadWindow() {
        MainEnvironment env;
        env.prompter = &framePrompter;
        env.clock = &SystemClock::instance();
        env.settings = &settings;
        env.service = &service;
        env.store = &frameStore;
        env.isOnline = [] { return IsOnline(); };
        env.exitApplication = [](bool) {};
        env.programFolder = home.program();
        window = std::make_unique<frmMain>(std::move(env));
        installSchedulePages(*window);
        window->load();
        return window->controller();
    }

    test::TempHome home;
    test::Emulator emu;
    ScriptedPrompter framePrompter;
    SettingsStore settings{home.file(QStringLiteral("settings.ini"))};
    AccessMainService service;
    test::FakeStore frameStore;
    std::unique_ptr<frmMain> window;
};

TEST_F(ScheduleEndToEnd, PendingRowWrittenOfflineIsSentAfterAnOnlineLogin) {
    const QString trace = home.file(QStringLiteral("trace.txt"));
    qputenv("TAVOSMS_MSGTRACE", trace.toUtf8());
    qputenv("TAVOSMS_AUTOANSWER", "ok");
    ASSERT_NO_FATAL_FAILURE(openStore());

    // Offline: the direct send queues the message.
    gOffline = true;
    {
        ScriptedPrompter prompter;
        IDirectSendView view;
        DirectSend engine(DirectSend::Deps{prompter, SystemClock::instance(), *gDataSets, view, nullptr, {}});
        DirectSendInput in;
        in.recipients = {{QStringLiteral("13800000001"), QStringLiteral("王经理")}};
        in.text = QStringLiteral("明早九点例会");
        ASSERT_EQ(engine.xpSend(in).outcome, DirectSend::Outcome::Queued);
    }
    SqliteDb& db = *DataSets::processStore();
    ASSERT_EQ(db.scalar(QStringLiteral("SELECT State FROM tblSendSM")).toInt(), 0);

    // Online login against the emulator, as the login window does.
    ASSERT_NO_FATAL_FAILURE(logIn());
    MainController& main = loadWindow();
    ASSERT_TRUE(main.tmrTSend().isActive());

    // The first tick (the test calls it rather than waiting five seconds).
    main.tmrTSendTimer();
    ASSERT_TRUE(test::SettleTicks(main, 30000));
    const QJsonArray sent = emu.requests(QStringLiteral("SendSMS"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].toObject()[QStringLiteral("text")].toString().endsWith(
        QStringLiteral("&Phone=13800000001&SMS=明早九点例会")));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT State FROM tblSendSM")).toInt(), 1);
    EXPECT_EQ(main.tmrTSend().interval(), 50000);
    const QString shown = test::readText(trace);
    EXPECT_TRUE(shown.contains(QStringLiteral("系统检测到有待发的短信，将马上执行发送任务")));
    EXPECT_TRUE(shown.contains(QStringLiteral("待发短信发送完毕")));
    EXPECT_TRUE(window->isEnabled());
}

TEST_F(ScheduleEndToEnd, AChildWindowKeepsWhatIsTypedWhileThePendingTickWaitsForTheService) {
    // The pending run's stock query waits on a slow service; a dialog of the main window is
    // open meanwhile and the user types in it: nothing is greyed, every key lands.
    qputenv("TAVOSMS_AUTOANSWER", "ok");
    ASSERT_NO_FATAL_FAILURE(openStore());
    SqliteDb& db = *DataSets::processStore();
    ASSERT_TRUE(
        db.exec(QStringLiteral("INSERT INTO tblSendSM (RevCode, SmID, Content, State, SendDate) "
                               "VALUES ('13800000001', '260709100000', '明早九点例会', 0, '2026-07-09 09:00:00')")));

    ASSERT_NO_FATAL_FAILURE(logIn());
    ASSERT_TRUE(emu.addRule(QJsonObject{{"on", "GetSMSStock"}, {"delay_ms", 1500}, {"times", 1}}));
    MainController& main = loadWindow();
    window->show();

    auto* child = new QDialog(window.get());  // goes with the window
    child->setWindowTitle(QStringLiteral("短信发送"));
    auto* edit = new QLineEdit(child);
    child->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(child));

    main.tmrTSendTimer();
    // The announcement answers itself; the stock query is on the wire for a while.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !emu.requests(QStringLiteral("GetSMSStock")).isEmpty(); }, 5000));
    EXPECT_TRUE(main.tickRunning(MainController::Tick::TSend));
    EXPECT_TRUE(window->isEnabled());
    EXPECT_TRUE(child->isEnabled());
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("13912345678"));
    EXPECT_EQ(edit->text(), QStringLiteral("13912345678"));

    ASSERT_TRUE(test::SettleTicks(main, 30000));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT State FROM tblSendSM")).toInt(), 1);
    EXPECT_EQ(edit->text(), QStringLiteral("13912345678"));
}

}  // namespace
}  // namespace tavo
