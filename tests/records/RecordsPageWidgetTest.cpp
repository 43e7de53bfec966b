// The record pages inside the real main window: the window's calls reach them through the
// hooks, the buttons reach the controllers, and a picture of the filled page.
#include "client/common/Session.h"
#include "client/records/InstallRecordsPage.h"
#include "client/records/RecordQueryPage.h"
#include "client/records/SendRecordsPage.h"
#include "client/shell/mainwindow/MainController.h"
#include "client/shell/mainwindow/frmMain.h"
#include "client/widgets/InputHold.h"
#include "client/widgets/ListModelsView.h"
#include "tests/records/RecordsFixture.h"
#include "tests/support/FixedClock.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempHome.h"

#include <QtTest/qtestspontaneevent.h>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

namespace tavo {
namespace {

class RecordsPageWidgetTest : public test::RecordsFixture {};

// A close as the window manager sends it; true when the window took it.
bool userClose(QWidget& w) {
    QCloseEvent e;
    QSpontaneKeyEvent::setSpontaneous(&e);
    QApplication::instance()->notify(&w, &e);
    return e.isAccepted();
}

// While the query reads, the main window takes none of the user's input, even once a timer's
// tick has enabled it again: a click on 清空查询 or 查询, a key in the number box, a click on
// another tab and the close box there change nothing, and afterwards the window works as before.
TEST_F(RecordsPageWidgetTest, TheWindowTakesNoInputWhileTheQueryReads) {
    ResetSession();
    for (int r = 0; r < 5; ++r)
        addRecord(QStringLiteral("A"), 1, QStringLiteral("2026-05-04 10:00:00"),
                  QStringLiteral("1391111%1").arg(r, 4, 10, QLatin1Char('0')));
    ScriptedPrompter windowPrompter;
    FixedClock fixed(QDateTime(QDate(2026, 5, 4), QTime(15, 0)));
    MainEnvironment env;
    env.prompter = &windowPrompter;
    env.clock = &fixed;
    env.isOnline = [] { return false; };
    {
        frmMain window(env);
        installRecordsPage(window);
        auto* queryPage = qobject_cast<RecordQueryPage*>(window.recordTabs()->widget(4));
        ASSERT_NE(queryPage, nullptr);
        window.resize(1000, 640);
        window.show();
        window.recordTabs()->setCurrentIndex(4);
        queryPage->dtpBegin->setDate(QDate(2026, 4, 1));

        QString inside;
        bool closed = true;
        QTimer::singleShot(0, &window, [&] {
            inside = QStringLiteral("enabled=%1 holds=%2").arg(window.isEnabled()).arg(InputHolds(&window));
            window.setEnabled(true);
            QTest::mouseClick(queryPage->xpClsQef, Qt::LeftButton);
            QTest::mouseClick(queryPage->xpQef, Qt::LeftButton);
            QTest::keyClick(queryPage->txtCp, Qt::Key_5);
            QTabBar* tabs = window.recordTabs()->tabBar();
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
            closed = userClose(window);
        });
        queryPage->xpQef->click();
        EXPECT_EQ(inside, QStringLiteral("enabled=0 holds=1"));
        EXPECT_FALSE(closed);
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(windowPrompter.texts().isEmpty()) << "no close question";
        EXPECT_EQ(window.recordTabs()->currentIndex(), 4);
        EXPECT_TRUE(queryPage->txtCp->text().isEmpty());
        EXPECT_EQ(queryPage->lblQef->text(), QStringLiteral("查询记录数：5"));
        EXPECT_EQ(window.listModel(QStringLiteral("lvwQef"))->count(), 5);

        EXPECT_TRUE(window.isEnabled());
        EXPECT_EQ(InputHolds(&window), 0);
        QTest::mouseClick(queryPage->xpClsQef, Qt::LeftButton);
        EXPECT_EQ(queryPage->lblQef->text(), QStringLiteral("查询记录数：0"));
        window.controller().stopTimers();
    }
    ResetSession();
}

TEST_F(RecordsPageWidgetTest, ListsFillThroughTheWindowAndThePageIsPictured) {
    test::TempHome home;
    const QString trace = home.file(QStringLiteral("trace.txt"));
    qputenv("TAVOSMS_MSGTRACE", trace.toUtf8());
    qputenv("TAVOSMS_AUTOANSWER", "ok");
    ResetSession();
    for (int k = 0; k < 6; ++k) {
        const QDateTime at = QDateTime(QDate(2026, 5, 4), QTime(9, 7)).addSecs(-3600 * 24 * k);
        for (int r = 0; r < 3 + k; ++r)
            addRecord(at.toString(QStringLiteral("yyMMddHHmmss")), 1 + (r % 3 == 2),
                      at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                      QStringLiteral("1391111%1").arg(r, 4, 10, QLatin1Char('0')),
                      QStringLiteral("会议通知：明天上午九点开会"), QStringLiteral("联系人%1").arg(r));
    }

    ScriptedPrompter windowPrompter;
    FixedClock fixed(QDateTime(QDate(2026, 5, 4), QTime(15, 0)));
    MainEnvironment env;
    env.prompter = &windowPrompter;
    env.clock = &fixed;
    env.isOnline = [] { return false; };
    {
        frmMain window(env);
        installRecordsPage(window);
        auto* page = qobject_cast<SendRecordsPage*>(window.recordTabs()->widget(0));
        ASSERT_NE(page, nullptr);
        auto* queryPage = qobject_cast<RecordQueryPage*>(window.recordTabs()->widget(4));
        ASSERT_NE(queryPage, nullptr);
        window.resize(1000, 640);
        window.show();

        window.controller().taskItemClick(MainController::kItemRecords);
        EXPECT_EQ(window.listModel(QStringLiteral("lvwMain"))->count(), 6);
        page->lvwMain->setCurrentIndex(page->lvwMain->model()->index(0, 0));
        EXPECT_EQ(window.listModel(QStringLiteral("lvwSub"))->count(), 3);
        EXPECT_EQ(page->lblMx->text(), QStringLiteral("明细列表(记录数：3)"));

        const QString shots =
            QDir(QString::fromLocal8Bit(qgetenv("TAVO_BINARY_DIR"))).filePath(QStringLiteral("screenshots"));
        QDir().mkpath(shots);
        EXPECT_TRUE(page->grab().save(QDir(shots).filePath(QStringLiteral("records-page.png"))));

        page->chkAll->click();
        EXPECT_EQ(window.listModel(QStringLiteral("lvwMain"))->count(), 6);

        // The query tab: the window resets it when it is chosen.
        window.recordTabs()->setCurrentIndex(4);
        queryPage->txtCp->setText(QStringLiteral("139a"));
        EXPECT_EQ(queryPage->txtCp->text(), QStringLiteral("139")) << "the number box takes digits only";
        queryPage->txtCp->setText(QStringLiteral("13911110000"));
        queryPage->dtpBegin->setDate(QDate(2026, 4, 1));
        queryPage->xpQef->click();
        EXPECT_EQ(queryPage->lblQef->text(), QStringLiteral("查询记录数：6"));
        queryPage->xpClsQef->click();
        EXPECT_EQ(queryPage->lblQef->text(), QStringLiteral("查询记录数：0"));

        // Leaving the records page empties the lists.
        window.controller().taskItemClick(MainController::kItemCompose);
        EXPECT_EQ(window.listModel(QStringLiteral("lvwMain"))->count(), 0);
        EXPECT_EQ(window.listModel(QStringLiteral("lvwSub"))->count(), 0);
        window.controller().stopTimers();
    }
    ResetSession();
    qunsetenv("TAVOSMS_MSGTRACE");
    qunsetenv("TAVOSMS_AUTOANSWER");
}

TEST_F(RecordsPageWidgetTest, TheBatchListKeepsItsDateInSightAndShowsItsTopAfterAReload) {
    ResetSession();
    // Forty batches, one a day, each with a long text.
    for (int k = 0; k < 40; ++k) {
        const QDateTime at = QDateTime(QDate(2026, 5, 4), QTime(9, 7)).addDays(-k);
        addRecord(at.toString(QStringLiteral("yyMMddHHmmss")), 1, at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                  QStringLiteral("13911110000"), QStringLiteral("会议通知：明天上午九点在三楼会议室召开季度工作会议"));
    }
    ScriptedPrompter windowPrompter;
    FixedClock fixed(QDateTime(QDate(2026, 5, 4), QTime(15, 0)));
    MainEnvironment env;
    env.prompter = &windowPrompter;
    env.clock = &fixed;
    env.isOnline = [] { return false; };
    {
        frmMain window(env);
        installRecordsPage(window);
        auto* page = qobject_cast<SendRecordsPage*>(window.recordTabs()->widget(0));
        ASSERT_NE(page, nullptr);
        window.resize(900, 420);
        window.show();
        window.controller().taskItemClick(MainController::kItemRecords);
        ListView* list = page->lvwMain;
        QCoreApplication::processEvents();

        // A click on a batch's text, which runs past the pane, leaves the date in sight.
        ASSERT_GT(list->header()->sectionPosition(1) + list->header()->sectionSize(1), list->viewport()->width());
        ASSERT_LT(list->header()->sectionPosition(1) + 4, list->viewport()->width());
        const QRect cell = list->visualRect(list->model()->index(2, 1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          QPoint(list->header()->sectionPosition(1) + 4, cell.center().y()));
        EXPECT_EQ(window.listModel(QStringLiteral("lvwSub"))->count(), 1) << "the click chose the batch";
        // The view brings a clicked item into sight once a double click can no longer come.
        QTest::qWait(QApplication::doubleClickInterval() + 200);
        EXPECT_EQ(list->horizontalScrollBar()->value(), 0);

        // A reload (all batches shown, then the newest again) shows the top of the list, where the
        // newest batch is, from its left edge, where the date is.
        for (QCheckBox* box : {page->chkAll, page->chkAll}) {
            list->scrollToBottom();
            list->horizontalScrollBar()->setValue(list->horizontalScrollBar()->maximum());
            QCoreApplication::processEvents();
            ASSERT_GT(list->verticalScrollBar()->value(), 0);
            ASSERT_GT(list->horizontalScrollBar()->value(), 0);
            box->click();
            QCoreApplication::processEvents();
            EXPECT_EQ(list->verticalScrollBar()->value(), 0) << "all shown: " << box->isChecked();
            EXPECT_EQ(list->horizontalScrollBar()->value(), 0) << "all shown: " << box->isChecked();
        }
        window.controller().stopTimers();
    }
    ResetSession();
}

// Where a line edit draws its cursor now.
QRect cursorAt(QLineEdit* edit) {
    return edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
}

TEST_F(RecordsPageWidgetTest, TheRepliesPanelShowsAWholeMobileNumber) {
    ResetSession();
    ScriptedPrompter windowPrompter;
    FixedClock fixed(QDateTime(QDate(2026, 5, 4), QTime(15, 0)));
    MainEnvironment env;
    env.prompter = &windowPrompter;
    env.clock = &fixed;
    env.isOnline = [] { return false; };
    frmMain window(env);
    installRecordsPage(window);
    // The smallest the window gets and a usual size: the box never cuts the number.
    for (const QSize size : {window.minimumSizeHint(), QSize(1000, 640)}) {
        window.resize(size);
        window.show();
        window.recordTabs()->setCurrentIndex(1);
        QWidget* panel = window.findChild<QWidget*>(QStringLiteral("ursRev"));
        ASSERT_NE(panel, nullptr);
        auto* phone = panel->findChild<QLineEdit*>(QStringLiteral("tPhone"));
        ASSERT_NE(phone, nullptr);
        QCoreApplication::processEvents();
        phone->setText(QStringLiteral("13912345678"));
        phone->home(false);
        const int start = cursorAt(phone).center().x();
        phone->end(false);
        const int end = cursorAt(phone).center().x();
        // Not scrolled: from the first digit to past the last is the whole number's width.
        EXPECT_EQ(end - start, phone->fontMetrics().horizontalAdvance(phone->text()))
            << size.width() << "x" << size.height() << ", box " << phone->width();
        EXPECT_LE(cursorAt(phone).right(), phone->contentsRect().right());
    }
    window.controller().stopTimers();
    ResetSession();
}

}  // namespace
}  // namespace tavo
