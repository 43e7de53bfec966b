// Enter in a real message box presses the button the box was asked to open with.
#include "platform/gui/QtPrompter.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace tavo {
namespace {

// With Cancel as the default, Enter gives the refusing answer: Cancel, or No when the box has no
// Cancel button. With First as the default, Enter gives the first button.
TEST(MessageBoxDefault, EnterPressesTheButtonTheBoxOpensWith) {
    const struct {
        MsgButtons buttons;
        MsgDefault defaultButton;
        MsgAnswer enter;
    } cases[] = {
        {MsgButtons::OkCancel, MsgDefault::Cancel, MsgAnswer::Cancel},
        {MsgButtons::YesNo, MsgDefault::Cancel, MsgAnswer::No},
        {MsgButtons::YesNoCancel, MsgDefault::Cancel, MsgAnswer::Cancel},
        {MsgButtons::OkCancel, MsgDefault::First, MsgAnswer::Ok},
        {MsgButtons::YesNo, MsgDefault::First, MsgAnswer::Yes},
    };
    for (const auto& k : cases) {
        // Buttons × 10 + default, so each case shows in failures as one number.
        SCOPED_TRACE(static_cast<int>(k.buttons) * 10 + static_cast<int>(k.defaultButton));
        QtPrompter prompter;
        bool closedByEnter = false;
        // messageWithDefault blocks in the box's modal loop, and this zero-delay timer fires
        // inside that loop.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            // The key goes where a user's Enter would, to the focused button if there is one.
            QWidget* focus = box->focusWidget() ? box->focusWidget() : box;
            QTest::keyClick(focus, Qt::Key_Return);
            // A box that the key closed is hidden by the time keyClick returns.
            closedByEnter = !box->isVisible();
            if (!closedByEnter) box->done(0);  // the loop must end either way
        });
        EXPECT_EQ(prompter.messageWithDefault(QStringLiteral("您确定吗？"), kProgramTitle, MsgIcon::Information,
                                              k.buttons, k.defaultButton),
                  k.enter);
        EXPECT_TRUE(closedByEnter);
    }
}

}  // namespace
}  // namespace tavo
