// Backup, clearing and restore reached through the main window's command dispatch, and the
// background timers while a restore runs.
#include "client/catalog/DataUpkeep.h"
#include "client/catalog/InstallCatalog.h"
#include "client/common/Session.h"
#include "client/common/StoreWait.h"
#include "client/shell/mainwindow/MainController.h"
#include "client/shell/mainwindow/frmMain.h"
#include "tests/store/StoreFixture.h"
#include "tests/support/FixedClock.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempHome.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

using namespace tavo;
using namespace tavo::test;

namespace {

// Acts on the modal windows as they come up: each new one gets the next step.
class ModalSteps {
public:
    using Step = std::function<void(QWidget*)>;
    explicit ModalSteps(QList<Step> steps) : m_steps(std::move(steps)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* w = QApplication::activeModalWidget();
            // On a loaded machine the platform may not have made the new dialog its modal
            // window yet: a shown modal dialog is taken as well.
            if (!w)
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (top->isVisible() && top->isModal()) w = top;
            if (!w) return;
            if (w == m_last) {
                // A file dialog still reading its folder may refuse the first pick: it is
                // picked again until it goes.
                if (qobject_cast<QFileDialog*>(w) && m_lastStep && ++m_waited % 20 == 0) m_lastStep(w);
                return;
            }
            if (m_steps.isEmpty()) return;
            m_last = w;
            m_waited = 0;
            m_lastStep = m_steps.takeFirst();
            m_lastStep(w);
        });
        m_timer.start(10);
    }
    bool done() const { return m_steps.isEmpty(); }

private:
    QTimer m_timer;
    QList<Step> m_steps;
    QPointer<QWidget> m_last;
    Step m_lastStep;
    int m_waited = 0;
};

// Picks file in the file dialog the command opens.
ModalSteps::Step chooseFile(const QString& file) {
    return [file](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        // The dialog leaves its name box alone while the box has the focus, which it gets once the
        // platform has made the dialog active: on a loaded machine, before this step runs.
        if (QWidget* focused = dialog->focusWidget()) focused->clearFocus();
        dialog->selectFile(file);
        static_cast<QDialog*>(dialog)->accept();  // the file dialog's own accept, through QDialog
    };
}

class DataUpkeepWindowTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        env.set("TAVOSMS_MSGTRACE", home.file("trace.txt").toUtf8());
        ResetSession();
        MainEnvironment e;
        e.prompter = &prompter;
        e.clock = &clock;
        e.isOnline = [] { return false; };
        window = std::make_unique<frmMain>(e);
        installCatalog(*window);
    }
    void TearDown() override {
        window.reset();
        StoreFixture::TearDown();
    }
    // The messages shown so far, as "kind<TAB>text".
    QStringList shown() const {
        QStringList out;
        for (const QString& line : readText(home.file("trace.txt")).split('\n', Qt::SkipEmptyParts)) {
            const QStringList parts = line.split('\t');
            if (parts.size() >= 3 && parts[0] != "open" && parts[0] != "save") out << parts[0] + '\t' + parts[2];
        }
        return out;
    }

    TempHome home;
    ScopedEnv env;
    ScriptedPrompter prompter;
    std::unique_ptr<frmMain> window;
};

TEST_F(DataUpkeepWindowTest, CaptionsReachTheCommandsThroughTheDispatch) {
    ASSERT_TRUE(
        db().exec("INSERT INTO tblCdDat (Name, CellPhone) VALUES ('甲','13900000001');"
                  "INSERT INTO tblSendSM (Content, State) VALUES ('a',1);"));
    QString error;
    const QString backup = dir.filePath("a.bak");
    ASSERT_TRUE(BackupStore(db(), backup, {"1K", "3K"}, &error)) << error.toStdString();
    MainController& c = window->controller();
    int replaced = 0;
    window->hooks().StoreReplaced = [&] { ++replaced; };

    // 清除数据: the question, then the report, then the compose page in front.
    env.set("TAVOSMS_AUTOANSWER", "ok");
    c.selectPage(MainController::kPhrasePage);
    ASSERT_NE(window->currentPage(), MainController::kComposePage);
    c.execute(QStringLiteral("清除数据"), 0);
    EXPECT_EQ(shown(), QStringList({"information\t您确定要清除本地所有资料吗？本操作执行后，将无法撤销",
                                    "warning\t清除数据完成"}));
    EXPECT_EQ(window->currentPage(), MainController::kComposePage);
    EXPECT_EQ(replaced, 1);
    EXPECT_EQ(count("tblCdDat"), 0);
    env.set("TAVOSMS_AUTOANSWER", "");

    // 数据备份 opens the backup window.
    QString caption;
    {
        ModalSteps steps({[&](QWidget* w) {
            caption = w->windowTitle();
            w->close();
        }});
        c.execute(QStringLiteral("数据备份"), 0);
        EXPECT_TRUE(steps.done());
    }
    EXPECT_EQ(caption, QStringLiteral("数据备分"));

    // 数据恢复: the file dialog, then the restore window with what the file offers.
    QStringList offered;
    {
        ModalSteps steps({chooseFile(backup), [&](QWidget* w) {
                              auto* restore = qobject_cast<frmRestore*>(w);
                              ASSERT_NE(restore, nullptr);
                              caption = w->windowTitle();
                              QTreeWidgetItem* root = restore->tree().root();
                              for (int i = 0; i < root->childCount(); ++i) offered << root->child(i)->text(0);
                              w->close();
                          }});
        c.execute(QStringLiteral("数据恢复"), 0);
        EXPECT_TRUE(steps.done());
    }
    EXPECT_EQ(caption, QStringLiteral("数据恢复"));
    EXPECT_EQ(offered, QStringList({"名片资料", "发送记录"}));
    EXPECT_EQ(replaced, 1) << "a cancelled restore replaces nothing";
    EXPECT_EQ(shown().size(), 2) << "and reports nothing";
}

TEST_F(DataUpkeepWindowTest, BackgroundTimersTickButSkipTheirWorkWhileARestoreRuns) {
    // Enough send records that the restore takes many chunks, the event loop running between them.
    ASSERT_TRUE(
        db().exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60000) "
                  "INSERT INTO tblSendSM (Content, State) SELECT 'text ' || i, 1 FROM n;"));
    QString error;
    const QString backup = dir.filePath("big.bak");
    ASSERT_TRUE(BackupStore(db(), backup, {"3K"}, &error)) << error.toStdString();
    ASSERT_TRUE(db().exec("DELETE FROM tblSendSM"));

    MainController& c = window->controller();
    int ticksInMaintenance = 0, workInMaintenance = 0, work = 0;
    for (QTimer* timer : {&c.tmrTSend(), &c.tmrPlan()}) {
        timer->stop();
        timer->setInterval(1);
        QObject::connect(timer, &QTimer::timeout, [&] { ticksInMaintenance += LocalStoreHeld(); });
    }
    // What the pages would do on a tick: write to the store.
    auto pageWork = [&] {
        ++work;
        workInMaintenance += LocalStoreHeld();
        db().exec("INSERT INTO tblSendPlan (Content) VALUES ('tick')");
    };
    window->hooks().tmrTSendTimer = [&](const PageHooks::TickEnd&) {
        pageWork();
        return false;
    };
    window->hooks().tmrPlanTimer = pageWork;

    ModalSteps steps({chooseFile(backup), [&](QWidget* w) {
                          auto* restore = qobject_cast<frmRestore*>(w);
                          ASSERT_NE(restore, nullptr);
                          restore->tree().item("3K")->setCheckState(0, Qt::Checked);
                          c.tmrTSend().start();
                          c.tmrPlan().start();
                          env.set("TAVOSMS_AUTOANSWER", "ok");  // the final report
                          restore->xbRes()->click();
                      }});
    c.execute(QStringLiteral("数据恢复"), 0);
    c.tmrTSend().stop();
    c.tmrPlan().stop();

    EXPECT_TRUE(steps.done());
    EXPECT_EQ(shown(), QStringList({"warning\t数据恢复成功"}));
    EXPECT_EQ(count("tblSendSM"), 60000);
    EXPECT_GT(ticksInMaintenance, 0) << "the timers kept running";
    EXPECT_EQ(workInMaintenance, 0);
    EXPECT_EQ(count("tblSendPlan", "Content = 'tick'"), work) << "only ticks outside the restore wrote";
    EXPECT_FALSE(LocalStoreHeld());
}

}  // namespace
