// The reply notice window and the report grid as a user sees them (offscreen pictures).
#include <QDateEdit>
#include "client/common/Session.h"
#include "client/records/AlertController.h"
#include "client/records/ReportQuery.h"
#include "client/records/ReportsPage.h"
#include "client/records/frmAlert.h"
#include "client/widgets/ListModels.h"
#include "platform/core/Clock.h"
#include "platform/core/Prompter.h"
#include "tests/support/FixedClock.h"
#include "tests/support/ScriptedPrompter.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

namespace tavo {
namespace {

// Pictures go in a screenshots folder made under the directory named by TAVO_BINARY_DIR.
QString shotPath(const QString& name) {
    const QString dir =
        QDir(QString::fromLocal8Bit(qgetenv("TAVO_BINARY_DIR"))).filePath(QStringLiteral("screenshots"));
    QDir().mkpath(dir);
    return QDir(dir).filePath(name);
}

TEST(NoticeWidgetTest, TheNoticeGrowsOverItsOwnerAndTheLabelReactsToThePointer) {
    gAlertCount = 0;
    QWidget owner;
    owner.setGeometry(100, 40, 1000, 700);
    owner.show();
    ASSERT_TRUE(frmAlert::DisplayAlert(&owner, QStringLiteral("您收到新的回复短信,请在回复记录中查看"), 60000));
    frmAlert* alert = frmAlert::loadedInstance();
    ASSERT_NE(alert, nullptr);
    AlertController& c = alert->controller();
    while (c.tmrOpen().isActive()) c.tmrOpenTimer();
    // The controller works in twips and the window in pixels, at 15 twips per pixel: 1365 / 15 =
    // 91.
    EXPECT_EQ(alert->height(), 1365 / 15);
    EXPECT_EQ(alert->lblAlert->text(), QStringLiteral("您收到新的回复短信,请在回复记录中查看"));
    // Plain text, so the message is never taken as markup.
    EXPECT_EQ(alert->lblAlert->textFormat(), Qt::PlainText);
    EXPECT_TRUE(alert->grab().save(shotPath(QStringLiteral("reply-notice.png"))));

    // An enter event on the label has the same effect as a pointer moving onto it.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(alert->lblAlert, &enter);
    EXPECT_TRUE(c.underlined());
    EXPECT_TRUE(alert->lblAlert->font().underline());

    ASSERT_TRUE(frmAlert::DisplayAlert(&owner, QStringLiteral("第二条"), 1000));
    EXPECT_EQ(frmAlert::loadedInstance(), alert) << "one notice window, reused";
    // The reused window starts again at 90 twips, which is 6 pixels.
    EXPECT_EQ(alert->height(), 90 / 15);
    // The window is unloaded and its deletion processed, and the global count is reset so that
    // later tests start from zero.
    frmAlert::unloadAlert();
    QApplication::processEvents();
    gAlertCount = 0;
}

TEST(NoticeWidgetTest, TheNoticeComesUpAtItsOwnersLowerRightCornerOrTheWorkAreas) {
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect shownOwner(60, 40, 600, 400);
    // A shown owner puts the notice at its own lower right corner. An owner that is not shown, or
    // no owner at all, puts it at the lower right of the primary screen's work area.
    const struct {
        const char* name;
        bool given;
        bool shown;
        QPoint corner;
    } cases[] = {
        {"an owner on the screen", true, true, shownOwner.bottomRight()},
        {"an owner not shown", true, false, work.bottomRight()},
        {"no owner", false, false, work.bottomRight()},
    };
    for (const auto& c : cases) {
        gAlertCount = 0;
        QWidget owner;
        owner.setGeometry(shownOwner);
        if (c.shown) {
            owner.show();
            QApplication::processEvents();
        }
        ASSERT_TRUE(frmAlert::DisplayAlert(c.given ? &owner : nullptr, QStringLiteral("您收到新的回复短信"), 60000));
        frmAlert* alert = frmAlert::loadedInstance();
        ASSERT_NE(alert, nullptr);
        // For a shown owner the corner is read from its frame after showing, not taken from
        // shownOwner.
        const QPoint corner = c.shown ? owner.frameGeometry().bottomRight() : c.corner;
        EXPECT_LE((alert->geometry().bottomRight() - corner).manhattanLength(), 2)
            << c.name << ": at " << alert->geometry().bottomRight().x() << "," << alert->geometry().bottomRight().y();
        frmAlert::unloadAlert();
        QApplication::processEvents();
    }
    gAlertCount = 0;
}

TEST(NoticeWidgetTest, ReportGridPicture) {
    ResetSession();
    ScriptedPrompter prompter;
    FixedClock clock(QDateTime(QDate(2025, 11, 21), QTime(9, 0)));
    QTimer timer;
    GridModel grid;
    ReportQuery q(ReportQuery::Deps{prompter, clock, timer, grid, {}, {}, {}, {}});
    ReportsPage page(q, grid);
    page.resize(1000, 420);
    // The idle grid has 50 rows. setRows(1) keeps just the header before the twelve sample rows
    // are appended.
    EXPECT_EQ(grid.rows(), 50) << "the idle grid: the header and 49 empty rows";
    grid.setRows(1);
    QVector<QString> cells;
    // Each sample row has six cells. Every fifth row reads 失败 so both outcomes appear in the
    // picture.
    for (int i = 1; i <= 12; ++i)
        cells << QString::number(i) << QStringLiteral("1391111%1").arg(i, 4, 10, QLatin1Char('0'))
              << QStringLiteral("会议通知：明天上午九点开会")
              << QStringLiteral("2025-11-20 09:%1:00").arg(i, 2, 10, QLatin1Char('0'))
              << (i % 5 ? QStringLiteral("成功") : QStringLiteral("失败")) << QString();
    grid.appendRows(cells);
    page.show();
    // The begin date starts at the clock's day.
    EXPECT_EQ(page.dtpBeginS->date(), QDate(2025, 11, 21));
    EXPECT_TRUE(page.grab().save(shotPath(QStringLiteral("reports-grid.png"))));
}

}  // namespace
}  // namespace tavo
