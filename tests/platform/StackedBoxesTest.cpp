// Boxes that do not wait stack on whatever window is in front, never as its children: when the
// program closes that window (a batch's window, the progress window, the re-login window, a box
// beneath once answered) every box above it stays, in front of the main window, in the order it
// was opened, and is answered. Their frames have no minimise or maximise button.
#include "platform/gui/QtPrompter.h"
#include "platform/gui/WindowPlacement.h"
#include "tests/support/ShownWindows.h"

#include <QApplication>
#include <QDialog>
#include <QHash>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <optional>

namespace tavo {
namespace {

// The box the prompter opened by the call: the one shown that was not before.
QMessageBox* openBox(QtPrompter& prompter, const QString& text, QObject* context, std::function<void(MsgAnswer)> then) {
    const QList<QMessageBox*> before = test::shownWindows<QMessageBox>();
    prompter.openMessage(text, kProgramTitle, MsgIcon::Information, MsgButtons::OkCancel, context, std::move(then));
    for (QMessageBox* b : test::shownWindows<QMessageBox>())
        if (!before.contains(b)) return b;
    return nullptr;
}

// The windows the program closes by code, each as it is made, shown and closed.
struct Closing {
    const char* name;
    // Shows the window in front of main; returns it.
    std::function<QWidget*(QMainWindow& main, QtPrompter& prompter, QObject& context)> open;
    std::function<void(QWidget* window)> close;
};

const Closing kClosing[] = {
    {"the batch window: modal, frameless, a child of the main window, deleted when its batch ends",
     [](QMainWindow& main, QtPrompter&, QObject&) -> QWidget* {
         auto* batch = new QDialog(&main, Qt::Dialog | Qt::CustomizeWindowHint | Qt::FramelessWindowHint);
         batch->setWindowModality(Qt::ApplicationModal);
         batch->resize(379, 87);
         batch->show();
         return batch;
     },
     [](QWidget* w) {
         static_cast<QDialog*>(w)->done(QDialog::Accepted);
         delete w;
     }},
    {"the progress window: not modal, without a parent, hidden and released when its work ends",
     [](QMainWindow&, QtPrompter&, QObject&) -> QWidget* {
         auto* progress = new QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
         progress->resize(360, 85);
         progress->show();
         progress->activateWindow();
         return progress;
     },
     [](QWidget* w) {
         w->hide();
         w->deleteLater();
     }},
    {"the re-login window: modal over the main window, accepted once logged in",
     [](QMainWindow& main, QtPrompter&, QObject&) -> QWidget* {
         auto* login = new QDialog(&main);
         login->setWindowModality(Qt::ApplicationModal);
         login->resize(420, 300);
         login->show();
         return login;
     },
     [](QWidget* w) {
         static_cast<QDialog*>(w)->accept();
         delete w;
     }},
    {"a box beneath, closed by the program",
     [](QMainWindow&, QtPrompter& prompter, QObject& context) -> QWidget* {
         return openBox(prompter, QStringLiteral("有一些本地执行的定时发送记录已经过期"), &context, {});
     },
     [](QWidget* w) { static_cast<QMessageBox*>(w)->done(0); }},
};

class StackedBoxes : public testing::TestWithParam<int> {};

TEST_P(StackedBoxes, ThreeBoxesOutliveTheWindowBeneathInFrontInTheirOrder) {
    {
        const Closing& k = kClosing[GetParam()];
        SCOPED_TRACE(k.name);
        QMainWindow main;
        auto* inMain = new QPushButton(QStringLiteral("发送"), &main);
        main.setCentralWidget(inMain);
        main.setGeometry(20, 20, 700, 520);
        main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
        QtPrompter prompter;  // as the program's: no window of its own, the one in front
        QObject context;
        const test::ShowOrder order;

        QPointer<QWidget> beneath = k.open(main, prompter, context);
        ASSERT_TRUE(beneath);
        ASSERT_TRUE(QTest::qWaitForWindowActive(beneath));
        QList<QPointer<QMessageBox>> boxes;
        QList<int> answered;
        for (int i = 0; i < 3; ++i) {
            boxes << openBox(prompter, QStringLiteral("第%1个").arg(i + 1), &context,
                             [&answered, i](MsgAnswer) { answered << i; });
            ASSERT_TRUE(boxes.last());
            ASSERT_TRUE(QTest::qWaitForWindowExposed(boxes.last()));
            EXPECT_EQ(StackBase(boxes.last()), i == 0 ? beneath.data() : boxes[i - 1].data());
        }

        k.close(beneath);
        QTest::qWait(50);
        ASSERT_FALSE(beneath) << "the window beneath is still there";
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            ASSERT_TRUE(boxes[i]) << "gone with the window beneath";
            EXPECT_TRUE(boxes[i]->isVisible());
            EXPECT_EQ(boxes[i]->parentWidget(), &main);
            // In front of the main window as the window system is told: its transient parent is
            // the window it now stands on, shown, and the window system learnt of it after that
            // window was last shown (when a new native window may have been made for it).
            QWidget* under = i == 0 ? static_cast<QWidget*>(&main) : boxes[i - 1].data();
            EXPECT_EQ(StackBase(boxes[i]), under);
            ASSERT_NE(boxes[i]->windowHandle(), nullptr);
            EXPECT_EQ(boxes[i]->windowHandle()->transientParent(), under->windowHandle());
            EXPECT_TRUE(under->isVisible());
            EXPECT_GT(order.lastShown(boxes[i]), order.lastShown(under)) << "stands on a native window gone";
        }
        // The newest is the program's newest modal window: a box that comes now stacks on it.
        EXPECT_EQ(QGuiApplication::modalWindow(), boxes[2]->windowHandle());
        QPointer<QMessageBox> fourth = openBox(prompter, QStringLiteral("第4个"), &context, {});
        ASSERT_TRUE(fourth);
        EXPECT_EQ(StackBase(fourth), boxes[2].data());
        fourth->done(0);
        QTest::qWait(10);

        // Answered the newest first: each below is blocked until the one above it is answered,
        // and the main window until the last.
        for (int i = 2; i >= 0; --i) {
            SCOPED_TRACE(i);
            EXPECT_FALSE(test::clickReaches(inMain));
            if (i > 0) {
                EXPECT_FALSE(test::clickReaches(test::okOf(boxes[i - 1])));
            }
            ASSERT_TRUE(test::clickReaches(test::okOf(boxes[i])));
            ASSERT_TRUE(QTest::qWaitFor([&] { return answered.size() == 3 - i; }, 2000));
        }
        EXPECT_EQ(answered, (QList<int>{2, 1, 0}));
        EXPECT_TRUE(test::clickReaches(inMain));
    }
}

// A box that waits in its own loop on an open box: when the window beneath both goes, the open
// box cannot come before it (the box that waits cannot be shown again without ending its loop),
// so the newer is still answered first and a box that comes now stacks on it.
TEST_P(StackedBoxes, AnOpenBoxStaysBeneathTheBoxThatWaitsOnIt) {
    const Closing& k = kClosing[GetParam()];
    SCOPED_TRACE(k.name);
    QMainWindow main;
    main.setGeometry(20, 20, 700, 520);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    QtPrompter prompter;
    QObject context;
    QPointer<QWidget> beneath = k.open(main, prompter, context);
    ASSERT_TRUE(beneath);
    ASSERT_TRUE(QTest::qWaitForWindowActive(beneath));
    QPointer<QMessageBox> open = openBox(prompter, QStringLiteral("待发短信发送完毕"), &context, {});
    ASSERT_TRUE(open);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(open));
    bool checked = false;
    QTimer::singleShot(0, [&] {
        const auto done = qScopeGuard([&] {
            if (QWidget* w = QApplication::activeModalWidget(); w && w != open) static_cast<QDialog*>(w)->done(0);
        });
        QPointer<QWidget> waiting = QApplication::activeModalWidget();
        ASSERT_TRUE(waiting && waiting != open);
        EXPECT_EQ(StackBase(waiting), open.data());
        k.close(beneath);
        QTest::qWait(50);
        ASSERT_TRUE(open && waiting);
        EXPECT_EQ(StackBase(open), &main);
        EXPECT_EQ(QGuiApplication::modalWindow(), waiting->windowHandle()) << "the older box comes first";
        EXPECT_FALSE(test::clickReaches(test::okOf(open)));
        QPointer<QMessageBox> next = openBox(prompter, QStringLiteral("第3个"), &context, {});
        ASSERT_TRUE(next);
        EXPECT_EQ(StackBase(next), waiting.data()) << "a new box stacks on the older one";
        next->done(0);
        checked = true;
    });
    prompter.message(QStringLiteral("请先选择要导入的文件"), kProgramTitle, MsgIcon::Information);
    EXPECT_TRUE(checked);
    // Once the box that waited has gone, the open box is answered.
    ASSERT_TRUE(open);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::modalWindow() == open->windowHandle(); }, 2000));
    EXPECT_TRUE(test::clickReaches(test::okOf(open)));
}

INSTANTIATE_TEST_SUITE_P(EachWindowTheProgramCloses, StackedBoxes, testing::Range(0, int(std::size(kClosing))));

// The window manager is told a box has a title and a close button and no minimise or maximise
// button, whether it waits for its answer or not.
TEST(BoxFrame, ABoxHasNoMinimiseOrMaximiseButton) {
    QMainWindow main;
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    QtPrompter prompter(&main);
    QObject context;
    const auto check = [](QWidget* box) {
        ASSERT_NE(box, nullptr);
        ASSERT_NE(box->windowHandle(), nullptr);
        for (const Qt::WindowFlags flags : {box->windowFlags(), box->windowHandle()->flags()}) {
            EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint)) << "the toolkit adds its own buttons";
            EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
            EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
            EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
            EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
        }
    };
    QMessageBox* open = openBox(prompter, QStringLiteral("待发短信发送完毕"), &context, {});
    check(open);
    open->done(0);
    QTimer::singleShot(0, [&] {
        check(QApplication::activeModalWidget());
        if (QWidget* w = QApplication::activeModalWidget()) w->close();
    });
    prompter.message(QStringLiteral("短信发送成功!"), kProgramTitle, MsgIcon::Information);
}

}  // namespace
}  // namespace tavo
