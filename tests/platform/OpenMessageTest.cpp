// A box that does not wait: it opens modal to its window and returns, the event loop (timers
// included) runs on, and the answer comes from the loop once the user has clicked; with
// TAVOSMS_AUTOANSWER it answers itself without showing.
#include "platform/gui/QtPrompter.h"
#include "platform/gui/WindowPlacement.h"
#include "tests/support/ShownWindows.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QWindow>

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
        QMainWindow window;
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

QPushButton* buttonOf(QMessageBox* box, const char* caption) {
    for (QAbstractButton* b : box->buttons())
        if (b->text() == QString::fromUtf8(caption)) return qobject_cast<QPushButton*>(b);
    return nullptr;
}

TEST(OpenMessage, StacksOnAModalDialogTheUserHasOpen) {
    QMainWindow window;
    window.show();
    QDialog dialog(&window);
    auto* inDialog = new QPushButton(QStringLiteral("取消"), &dialog);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QtPrompter prompter(&window);
    prompter.openMessage(QStringLiteral("x"), kProgramTitle, MsgIcon::Warning, MsgButtons::Ok, nullptr, {});
    QMessageBox* box = openBox();
    ASSERT_NE(box, nullptr);
    // On the dialog and modal over it, but a window of the main window, which stays.
    EXPECT_EQ(StackBase(box), &dialog);
    EXPECT_EQ(box->windowHandle()->transientParent(), dialog.windowHandle());
    EXPECT_EQ(box->parentWidget(), &window);
    EXPECT_FALSE(test::clickReaches(inDialog));
    box->done(0);
    EXPECT_TRUE(test::clickReaches(inDialog));
}

// The program closes the window a box stands on (as a batch's window goes when its batch ends,
// or a box beneath once answered): the box stays, answerable and modal over what is then in
// front, and its answer comes.
TEST(OpenMessage, ABoxOutlivesTheWindowItStacksOn) {
    for (const bool onABox : {false, true}) {
        SCOPED_TRACE(onABox ? "on a box that goes" : "on a dialog the program deletes");
        QWidget window;
        auto* inWindow = new QPushButton(QStringLiteral("发送"), &window);
        window.resize(500, 400);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QtPrompter prompter(&window);
        QObject context;
        QPointer<QDialog> batch;
        QPointer<QMessageBox> beneath;
        if (onABox) {
            prompter.openMessage(QStringLiteral("待发短信"), kProgramTitle, MsgIcon::Warning, MsgButtons::Ok, &context,
                                 {});
            beneath = openBox();
            ASSERT_TRUE(beneath);
        } else {
            batch = new QDialog(&window);
            batch->setWindowModality(Qt::ApplicationModal);
            batch->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(batch));
        }
        std::optional<MsgAnswer> answer;
        prompter.openMessage(QStringLiteral("系统检测到有待发的短信"), kProgramTitle, MsgIcon::Information,
                             MsgButtons::OkCancel, &context, [&](MsgAnswer a) { answer = a; });
        QPointer<QMessageBox> box;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible() && b != beneath) box = b;
        ASSERT_TRUE(box);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box));

        if (onABox) {
            beneath->done(0);
        } else {
            batch->done(QDialog::Accepted);
            delete batch;
        }
        QTest::qWait(20);
        ASSERT_TRUE(box) << "gone with the window beneath";
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(StackBase(box), &window);
        EXPECT_EQ(box->windowHandle()->transientParent(), window.windowHandle());
        EXPECT_FALSE(test::clickReaches(inWindow)) << "the window beneath is held until the box is answered";
        EXPECT_FALSE(answer.has_value());
        QTest::mouseClick(buttonOf(box, "取消"), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 2000));
        EXPECT_EQ(*answer, MsgAnswer::Cancel);
        EXPECT_TRUE(test::clickReaches(inWindow));
    }
}

// A file dialog waits in a loop of its own over the window in front; the program closes and
// deletes that window meanwhile (the send window when its check is refused): the dialog stays,
// stacked over what is then beneath, and its answer comes back.
TEST(OpenMessage, AFileDialogOutlivesTheWindowItStacksOn) {
    QWidget window;
    window.resize(500, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QPointer<QDialog> front = new QDialog(&window);
    front->setAttribute(Qt::WA_DeleteOnClose);
    front->setWindowModality(Qt::WindowModal);
    front->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(front));
    QtPrompter prompter(front);
    QPointer<QFileDialog> dialog;
    bool frontGone = false, stayed = false;
    QTimer::singleShot(50, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) dialog = d;
        if (!dialog) return;
        front->close();
        QTimer::singleShot(50, [&] {
            frontGone = !front;
            stayed = dialog && dialog->isVisible();
            if (dialog) dialog->reject();
        });
    });
    const QString chosen =
        prompter.saveFileName(QStringLiteral("输入要导出的文件名"), QString(), QStringLiteral("XML文件(*.xml)"));
    EXPECT_TRUE(frontGone) << "the window in front was not closed under the dialog";
    EXPECT_TRUE(stayed) << "the dialog went with the window in front";
    EXPECT_TRUE(chosen.isEmpty());
}

// A box over another box stands down and right of it, so that the title and left edge of the one
// beneath stay in sight; the one beneath stays where it was.
TEST(OpenMessage, ABoxOverAnotherLeavesItsTitleInSight) {
    QWidget window;
    window.setGeometry(40, 40, 700, 500);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QtPrompter prompter(&window);
    QObject context;
    prompter.openMessage(QStringLiteral("有一些本地执行的定时发送记录已经过期"), kProgramTitle, MsgIcon::Warning,
                         MsgButtons::Ok, &context, {});
    QMessageBox* lower = openBox();
    ASSERT_NE(lower, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(lower));
    const QRect beneath = lower->frameGeometry();
    prompter.openMessage(QStringLiteral("系统检测到有待发的短信，将马上执行发送任务"), kProgramTitle,
                         MsgIcon::Information, MsgButtons::Ok, &context, {});
    QMessageBox* upper = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible() && b != lower) upper = b;
    ASSERT_NE(upper, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(upper));
    EXPECT_EQ(StackBase(upper), lower);
    EXPECT_EQ(lower->frameGeometry(), beneath);
    const QRect above = upper->frameGeometry();
    const int title = upper->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, upper);
    EXPECT_GE(above.top() - beneath.top(), title) << "the title beneath is covered";
    EXPECT_GE(above.left() - beneath.left(), title) << "the left edge beneath is covered";
    upper->done(0);
    lower->done(0);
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
