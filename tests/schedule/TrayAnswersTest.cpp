// After any minimise, something the user can click answers. Over the main window's states
// (shown, minimised on a desktop without a tray, in the tray), each kind of window that waits
// (a tick's box, a box in its own loop, the reminder pop-up, the greeting's question, the batch
// window, the re-login window, a command's dialog as 选项 and 帐户管理 wait, a file dialog) is
// opened, with a window of the program active or none, and then the main window is minimised (the
// window manager taking what stands on it along) or the window itself is: afterwards the tray icon
// answers a click whenever it is shown (no window of the program blocks it), and the way back (the
// icon's click, the task bar's, a click on the main window) brings the main window back with the
// window above it, shown, not minimised, the newest modal, holding the keyboard.

#include "client/common/Session.h"
#include "client/schedule/frmWarn.h"
#include "client/shell/login/frmLogin.h"
#include "client/shell/mainwindow/frmMain.h"
#include "platform/core/SettingsStore.h"
#include "platform/gui/QtPrompter.h"
#include "platform/gui/WindowFrames.h"
#include "platform/gui/WindowPlacement.h"
#include "platform/store/Recordset.h"
#include "tests/support/FixedClock.h"
#include "tests/support/MainWindowFakes.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/ShownWindows.h"
#include "tests/support/TempHome.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace tavo {
namespace {

using test::loginOffline;

class TrayWindow : public frmMain {
public:
    using frmMain::frmMain;
    bool tray = true;

protected:
    bool trayAvailable() const override { return tray; }
};

// Where the main window is when the window opens: shown with a window of the program active,
// shown with none active (the user in another program), minimised on a desktop without a tray,
// hidden in the tray.
enum class Main { ShownActive, ShownInactive, Minimised, InTray };
enum class Open { TickBox, WaitingBox, PopUp, Question, BatchWindow, ReLogin, CommandDialog, FileDialog };
// What is minimised then: the main window (the window manager takes what stands on it along, as
// openbox does), or the window itself alone.
enum class Minimise { MainWindow, ItsWindow };

struct Row {
    Main main;
    Open open;
    Minimise minimise;
};

std::string rowName(const testing::TestParamInfo<Row>& info) {
    static const char* const main[] = {"ShownActive", "ShownInactive", "Minimised", "InTray"};
    static const char* const open[] = {"TickBox",     "WaitingBox", "PopUp",         "Question",
                                       "BatchWindow", "ReLogin",    "CommandDialog", "FileDialog"};
    static const char* const minimise[] = {"MinimiseMain", "MinimiseItsWindow"};
    return std::string(main[int(info.param.main)]) + "_" + open[int(info.param.open)] + "_" +
           minimise[int(info.param.minimise)];
}

std::vector<Row> allRows() {
    std::vector<Row> rows;
    for (int m = 0; m < 4; ++m)
        for (int o = 0; o < 8; ++o)
            for (int n = 0; n < 2; ++n) rows.push_back(Row{Main(m), Open(o), Minimise(n)});
    return rows;
}

bool waitsInItsOwnLoop(Open open) {
    return open != Open::TickBox && open != Open::PopUp && open != Open::Question;
}

class TrayAnswersTest : public testing::TestWithParam<Row> {
protected:
    void SetUp() override {
        ResetSession();
        loginOffline();
        WindowFrames::install(QApplication::style()->standardIcon(QStyle::SP_ComputerIcon));
        window = std::make_unique<TrayWindow>(fakes.environment());
        window->tray = GetParam().main != Main::Minimised;
        window->load();
        window->setGeometry(40, 40, 800, 600);
        // A button of the main window: it must take no click while the window waits.
        mainButton = new QPushButton(QStringLiteral("发送"), window.get());
        window->statusBar()->addWidget(mainButton);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // The tray icon's own window: a window of the program's without a parent, as the icon's
        // is where the desktop's tray embeds it.
        trayProbe = std::make_unique<QWidget>();
        trayButton = new QPushButton(QStringLiteral("托盘"), trayProbe.get());
        // It never becomes the active window.
        trayProbe->setAttribute(Qt::WA_ShowWithoutActivating);
        trayProbe->setWindowFlag(Qt::WindowDoesNotAcceptFocus);
        trayProbe->setGeometry(900, 10, 60, 40);
        trayProbe->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(trayProbe.get()));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window.get(); }, 2000));
    }
    void TearDown() override {
        test::closeShownDialogs();
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        trayProbe.reset();
        window.reset();
        ResetSession();
    }

    // Brings the main window into the row's state before the window opens.
    void enterState() {
        TrayWindow& w = *window;
        switch (GetParam().main) {
            case Main::ShownActive:
                w.activateWindow();
                EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &w; }, 2000));
                break;
            case Main::ShownInactive:
                // The user is in another program: no window of this one is active.
                QApplication::setActiveWindow(nullptr);
                EXPECT_EQ(QApplication::activeWindow(), nullptr);
                break;
            case Main::Minimised:
            case Main::InTray:
                w.showMinimized();
                EXPECT_TRUE(QTest::qWaitFor([&] { return w.isMinimized() || !w.isVisible(); }, 2000));
                QTest::qWait(20);
                break;
        }
    }

    // Opens the row's window; returns once it is closed when it waits in a loop of its own.
    void openIt() {
        TrayWindow& w = *window;
        switch (GetParam().open) {
            case Open::TickBox:
                boxes.openMessage(QStringLiteral("系统检测到有待发的短信，将马上执行发送任务"), kProgramTitle,
                                  MsgIcon::Information, MsgButtons::Ok, &context, [](MsgAnswer) {});
                break;
            case Open::WaitingBox:
                boxes.message(QStringLiteral("请先选择要导入的文件"), kProgramTitle, MsgIcon::Information);
                break;
            case Open::PopUp: {
                auto plan =
                    std::make_shared<Recordset>(QList<FieldDef>{{QStringLiteral("ID"), FieldType::Integer},
                                                                {QStringLiteral("Content"), FieldType::Text},
                                                                {QStringLiteral("PlanDate"), FieldType::DateTime},
                                                                {QStringLiteral("UpdateDate"), FieldType::DateTime}});
                plan->addNew();
                plan->setValue(u"ID", 1);
                plan->setValue(u"Content", QStringLiteral("下午三点开会"));
                plan->setValue(u"PlanDate", fakes.clock.now());
                plan->setValue(u"UpdateDate", fakes.clock.now());
                frmWarn::MeShow(&w, plan, fakes.clock.now(), {});
                break;
            }
            case Open::Question:
                boxes.openMessage(QStringLiteral("短信内容超长，将拆分为3条进行发送，您确定要发送吗？"), kProgramTitle,
                                  MsgIcon::Information, MsgButtons::OkCancel, &context, [](MsgAnswer) {});
                break;
            case Open::BatchWindow: {
                // As the batch link waits: frameless, a window of the main window, in its loop.
                QDialog batch(&w, Qt::Dialog | Qt::CustomizeWindowHint | Qt::FramelessWindowHint);
                batch.setFixedSize(379, 87);
                WaitOnMainWindow(&batch);
                batch.exec();
                break;
            }
            case Open::ReLogin: {
                frmLogin login(true, &w);
                login.exec();
                break;
            }
            case Open::CommandDialog: {
                // As 选项 and 帐户管理 wait: modal, a child of the main window, in its loop.
                QDialog dialog(&w);
                dialog.setWindowTitle(QStringLiteral("选项"));
                auto* layout = new QVBoxLayout(&dialog);
                layout->addWidget(new QPushButton(QStringLiteral("确定"), &dialog));
                dialog.setModal(true);
                dialog.exec();
                break;
            }
            case Open::FileDialog:
                boxes.openFileName(QStringLiteral("打开"), fakes.home.program(), QStringLiteral("*.xls"));
                break;
        }
    }

    // Whether a click on the tray icon's window reaches it.
    bool trayAnswers() { return test::clickReaches(trayButton); }

    test::MainFakes fakes;
    std::unique_ptr<TrayWindow> window;
    std::unique_ptr<QWidget> trayProbe;
    QPushButton* trayButton = nullptr;
    QPushButton* mainButton = nullptr;
    QtPrompter boxes;  // as the program's: it speaks for the window in front
    QObject context;
};

TEST_P(TrayAnswersTest, SomethingTheUserCanClickAnswersAfterAnyMinimise) {
    const Row row = GetParam();
    TrayWindow& w = *window;
    enterState();
    bool checked = false;
    QPointer<QWidget> opened;
    // Runs inside the loop of the window that waits (or after an open box has opened).
    QTimer::singleShot(0, &context, [&] {
        const auto done = qScopeGuard([&] {
            checked = true;
            test::closeShownDialogs();
        });
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                opened = QApplication::activeModalWidget();
                return opened && opened->isVisible();
            },
            3000))
            << test::describeShown();
        EXPECT_EQ(opened->windowModality(), Qt::WindowModal) << "modal to the main window, not to the program";
        EXPECT_EQ(opened->windowHandle()->modality(), Qt::WindowModal);
        if (row.main != Main::Minimised) {
            EXPECT_TRUE(trayAnswers()) << "opened: " << test::describeShown();
        }

        // The minimise.
        if (row.minimise == Minimise::MainWindow) {
            if (w.isVisible() && !w.isMinimized()) w.showMinimized();
            opened->showMinimized();
        } else {
            opened->showMinimized();
        }
        QTest::qWait(30);

        // What the user can click now, and the way back it gives.
        if (!w.isVisible()) {
            ASSERT_TRUE(w.trayIcon()->isVisible()) << "hidden with no tray icon";
            EXPECT_TRUE(trayAnswers()) << "the tray icon does not answer: " << test::describeShown();
            emit w.trayIcon()->activated(QSystemTrayIcon::Trigger);
        } else if (w.isMinimized()) {
            ASSERT_FALSE(w.tray) << "minimised where a tray would have taken it";
            w.showNormal();  // the task bar's click
        } else {
            // The main window stayed (its window alone was minimised): a click on it.
            w.activateWindow();
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.isVisible() && !w.isMinimized(); }, 2000));
        ASSERT_TRUE(opened);
        EXPECT_TRUE(QTest::qWaitFor([&] { return opened->isVisible() && !opened->isMinimized(); }, 2000))
            << "its window did not come back: " << test::describeShown();
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == opened; }, 2000))
            << "the newest does not hold the keyboard: " << test::describeShown();
        EXPECT_EQ(QGuiApplication::modalWindow(), opened->windowHandle());
        EXPECT_FALSE(test::clickReaches(mainButton)) << "the main window takes input inside the wait";
    });
    openIt();
    ASSERT_TRUE(QTest::qWaitFor([&] { return checked; }, 10000));
    EXPECT_TRUE(opened.isNull() || !opened->isVisible()) << (waitsInItsOwnLoop(row.open) ? "its loop" : "its box");
}

INSTANTIATE_TEST_SUITE_P(Table, TrayAnswersTest, testing::ValuesIn(allRows()), rowName);

}  // namespace
}  // namespace tavo
