// Dialogs that ask for a fixed frame keep their size, and windows without an icon of their own
// show the program's.
#include "platform/gui/WindowFrames.h"

#include <QApplication>
#include <QDialog>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tavo {
namespace {

TEST(WindowFrames, FixedFrameDialogsKeepTheirSizeAndEveryWindowHasTheProgramsIcon) {
    const QIcon icon = QApplication::style()->standardIcon(QStyle::SP_DriveCDIcon);
    WindowFrames::install(icon);
    const struct {
        Qt::WindowFlags flags;
        bool fixed;
    } cases[] = {
        {Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint, true},
        {Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint, true},
        {Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(static_cast<int>(k.flags));
        QDialog dialog(nullptr, k.flags);
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(new QPlainTextEdit(&dialog));  // would let the dialog grow
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_EQ(dialog.minimumSize() == dialog.maximumSize(), k.fixed);
        if (k.fixed) {
            EXPECT_EQ(dialog.maximumSize(), dialog.size());
        }
        EXPECT_GE(dialog.width(), dialog.minimumSizeHint().width());
        EXPECT_EQ(dialog.windowIcon().cacheKey(), icon.cacheKey());
    }
}

}  // namespace
}  // namespace tavo
