// Dialogs keep the size they show at, and windows without an icon of their own show the
// program's.
#include "platform/gui/WindowFrames.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace tavo {
namespace {

TEST(WindowFrames, DialogsKeepTheirSizeAndEveryWindowHasTheProgramsIcon) {
    const QIcon icon = QApplication::style()->standardIcon(QStyle::SP_DriveCDIcon);
    WindowFrames::install(icon);
    const struct {
        Qt::WindowFlags flags;
        bool fixed;
    } cases[] = {
        {Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint, true},
        {Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint, true},
        {Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint, true},
        {Qt::Window, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(static_cast<int>(k.flags));
        // A plain window stays resizable; every dialog gets a fixed frame.
        std::unique_ptr<QWidget> window;
        if (k.flags == Qt::Window)
            window = std::make_unique<QWidget>(nullptr, k.flags);
        else
            window = std::make_unique<QDialog>(nullptr, k.flags);
        QWidget& dialog = *window;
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
    // Qt's file dialogs keep their resizable frame.
    QFileDialog files;
    files.setOption(QFileDialog::DontUseNativeDialog);
    files.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&files));
    EXPECT_NE(files.minimumSize(), files.maximumSize());
}

}  // namespace
}  // namespace tavo
