// A box that does not wait: it opens modal to its window and returns, the event loop (timers
// included) runs on, and the answer comes from the loop once the user has clicked; with
// TAVOSMS_AUTOANSWER it answers itself without showing.
#include "platform/gui/QtPrompter.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

namespace tavo {
namespace {

QMessageBox* openBox() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
    return nullptr;
}

TEST(OpenMessage, OpensModalToItsWindowAndAnswersFromTheLoop) {
    const struct {
        MsgButtons buttons;
        const char* click;
        MsgAnswer answer;
    } cases[] = {
        {MsgButtons::Ok, "确定", MsgAnswer::Ok},
        {MsgButtons::OkCancel, "取消", MsgAnswer::Cancel},
        {MsgButtons::YesNo, "否(&N)", MsgAnswer::No},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.click);
        QWidget window;
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QtPrompter prompter(&window);
        std::optional<MsgAnswer> answer;
        QObject context;
        prompter.openMessage(QStringLiteral("待发短信发送完毕"), kProgramTitle, MsgIcon::Warning, k.buttons, &context,
                             [&](MsgAnswer a) { answer = a; });
        EXPECT_FALSE(answer.has_value());  // returned at once, unanswered
        QMessageBox* box = openBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        EXPECT_EQ(box->parentWidget(), &window);
        // The loop runs while the box is open: a timer falls.
        bool fell = false;
        QTimer::singleShot(10, [&] { fell = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return fell; }, 2000));
        QAbstractButton* button = nullptr;
        for (QAbstractButton* b : box->buttons())
            if (b->text() == QString::fromUtf8(k.click)) button = b;
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_FALSE(answer.has_value());  // from the loop, not inside the click
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 2000));
        EXPECT_EQ(*answer, k.answer);
    }
}

TEST(OpenMessage, StacksOnAModalDialogTheUserHasOpen) {
    QWidget window;
    window.show();
    QDialog dialog(&window);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QtPrompter prompter(&window);
    prompter.openMessage(QStringLiteral("x"), kProgramTitle, MsgIcon::Warning, MsgButtons::Ok, nullptr, {});
    QMessageBox* box = openBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->parentWidget(), &dialog);
    box->done(0);
}

TEST(OpenMessage, AutoAnswerAnswersWithoutShowingAndNotOnceTheContextIsGone) {
    qputenv("TAVOSMS_AUTOANSWER", "ok");
    TracingPrompter prompter(std::make_unique<QtPrompter>());
    std::optional<MsgAnswer> answer;
    QObject context;
    prompter.openMessage(QStringLiteral("y"), kProgramTitle, MsgIcon::Question, MsgButtons::YesNo, &context,
                         [&](MsgAnswer a) { answer = a; });
    EXPECT_EQ(openBox(), nullptr);
    EXPECT_FALSE(answer.has_value());
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 2000));
    EXPECT_EQ(*answer, MsgAnswer::Yes);

    bool heard = false;
    {
        QObject gone;
        prompter.openMessage(QStringLiteral("z"), kProgramTitle, MsgIcon::Warning, MsgButtons::Ok, &gone,
                             [&](MsgAnswer) { heard = true; });
    }
    QTest::qWait(20);
    EXPECT_FALSE(heard);
    qunsetenv("TAVOSMS_AUTOANSWER");
}

}  // namespace
}  // namespace tavo
