// A message box with a short text is still wide enough for its whole title.
#include "platform/gui/QtPrompter.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace tavo {
namespace {

TEST(MessageBoxWidth, AShortTextLeavesRoomForTheTitle) {
    const struct {
        QString title;
        QString text;
    } cases[] = {
        {QStringLiteral("Quenda短信群发客户端"), QStringLiteral("密码错误")},
        {QStringLiteral("提示信息"), QStringLiteral("用户名或密码错误")},
        {QStringLiteral("A rather long window title for a very short text"), QStringLiteral("x")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        QtPrompter prompter;
        // Starts at -1, so a box that is never found fails the width check.
        int width = -1;
        QFont font;
        // Runs inside the box's modal loop; it reads the box's width and font, then closes the
        // box.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            width = box->width();
            font = box->font();
            box->done(0);
        });
        prompter.message(c.text, c.title, MsgIcon::Warning, MsgButtons::Ok);
        // The title is measured in the box's font made bold, plus kTitleBarRoom.
        QFont bold = font;
        bold.setBold(true);
        EXPECT_GE(width, QFontMetrics(bold).horizontalAdvance(c.title) + kTitleBarRoom);
        // The helper must give exactly the figure the shown box is held to.
        EXPECT_EQ(MessageBoxMinimumWidth(c.title, font), QFontMetrics(bold).horizontalAdvance(c.title) + kTitleBarRoom);
    }
}

}  // namespace
}  // namespace tavo
