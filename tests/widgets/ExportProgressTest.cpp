// The export's progress window takes keys as a user means them: an Enter (the file dialog's
// pressed twice, a key held down) does not stop the export; 取消 clicked, Space on it, or Esc do.
#include "client/widgets/ExportProgress.h"
#include "client/widgets/frmPbar.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace tavo {
namespace {

TEST(ExportProgress, EnterDoesNotStopTheExportButSpaceEscAndAClickDo) {
    struct Case {
        const char* what;
        std::function<void(frmPbar*)> press;
        bool stops;
    };
    const Case cases[] = {
        {"Enter on 取消", [](frmPbar* b) { QTest::keyClick(b->xbStop(), Qt::Key_Return); }, false},
        {"keypad Enter on 取消", [](frmPbar* b) { QTest::keyClick(b->xbStop(), Qt::Key_Enter); }, false},
        {"Enter on the window", [](frmPbar* b) { QTest::keyClick(b, Qt::Key_Return); }, false},
        {"Space on 取消", [](frmPbar* b) { QTest::keyClick(b->xbStop(), Qt::Key_Space); }, true},
        {"Esc", [](frmPbar* b) { QTest::keyClick(b->xbStop(), Qt::Key_Escape); }, true},
        {"a click on 取消", [](frmPbar* b) { QTest::mouseClick(b->xbStop(), Qt::LeftButton); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SheetExport how = WindowSheetExport();
        int stops = 0;
        how.progress(QStringLiteral("正在导出"), 1, 10, [&] { ++stops; });
        frmPbar* bar = frmPbar::instance();
        ASSERT_TRUE(bar->isVisible());
        bar->activateWindow();
        bar->xbStop()->setFocus();
        c.press(bar);
        EXPECT_EQ(stops, c.stops ? 1 : 0);
        EXPECT_TRUE(bar->isVisible()) << "the window stays until the export ends";
        how.closeProgress();
        QApplication::processEvents();
    }
}

}  // namespace
}  // namespace tavo
