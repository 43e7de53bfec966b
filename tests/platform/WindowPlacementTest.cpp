// Boxes open centred over the window they speak for, and give the keyboard back to the window
// that had it when they close.
#include "platform/gui/QtPrompter.h"
#include "platform/gui/WindowPlacement.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

namespace tavo {
namespace {

struct Window {
    QWidget widget;
    QLineEdit* first = new QLineEdit(&widget);
    QLineEdit* second = new QLineEdit(&widget);
    explicit Window(const QRect& geometry) {
        auto* layout = new QVBoxLayout(&widget);
        layout->addWidget(first);
        layout->addWidget(second);
        widget.setGeometry(geometry);
    }
    void showActive() {
        widget.show();
        widget.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&widget));
    }
};

// Shows a box through the prompter, runs `whileOpen` with it, closes it; the box's frame.
QRect showBox(QtPrompter& prompter, const std::function<void(QWidget*)>& whileOpen = {}) {
    QRect frame;
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box) return;
        frame = box->frameGeometry();
        if (whileOpen) whileOpen(box);
        box->close();
    });
    prompter.message(QStringLiteral("短信发送成功!"), QStringLiteral("Orlo"), MsgIcon::Information);
    return frame;
}

TEST(BoxPlacement, ABoxIsCentredOverTheWindowItSpeaksFor) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect front(380, 200, 360, 260);  // inside the smallest screen a test runs on (800 x 600)
    const struct {
        const char* name;
        bool named;       // the prompter is given the owner
        bool namedShown;  // ... and it is shown
        bool frontShown;  // another window is shown and active
        QPoint centre;
    } cases[] = {
        {"the named owner", true, true, false, QRect(60, 80, 640, 420).center()},
        {"the active window", false, false, true, front.center()},
        {"a named owner not shown: the active window", true, false, true, front.center()},
        {"no window at all: the screen", false, false, false, screen.center()},
    };
    for (const auto& c : cases) {
        Window owner(QRect(60, 80, 640, 420));
        Window other(front);
        if (c.namedShown) owner.showActive();
        if (c.frontShown) other.showActive();
        QtPrompter prompter(c.named ? &owner.widget : nullptr);
        const QRect box = showBox(prompter);
        ASSERT_FALSE(box.isEmpty()) << c.name;
        EXPECT_LE((box.center() - c.centre).manhattanLength(), 2)
            << c.name << ": box centred at " << box.center().x() << "," << box.center().y();
    }
}

TEST(BoxPlacement, AWindowPlacedBeforeItIsShownKeepsThePlace) {
    Window owner(QRect(300, 200, 640, 420));
    owner.showActive();
    QWidget popup(nullptr, Qt::Dialog);
    popup.resize(200, 100);
    centreOver(&popup, &owner.widget);
    popup.show();
    QCoreApplication::processEvents();
    EXPECT_LE((popup.frameGeometry().center() - owner.widget.frameGeometry().center()).manhattanLength(), 2);

    // Off the screen's edge: kept on the screen.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    owner.widget.move(screen.right() - 100, screen.bottom() - 50);
    QWidget wide(nullptr, Qt::Dialog);
    wide.resize(400, 300);
    centreOver(&wide, &owner.widget);
    EXPECT_TRUE(screen.contains(QRect(wide.pos(), wide.size())));
}

TEST(FocusReturn, TheWindowThatHadTheKeyboardGetsItBackWhenABoxCloses) {
    Window typing(QRect(20, 20, 400, 300));
    Window elsewhere(QRect(300, 250, 400, 300));
    elsewhere.widget.show();
    typing.showActive();
    typing.second->setFocus();
    ASSERT_TRUE(typing.second->hasFocus());
    QtPrompter prompter;
    // While the box is up, the window manager hands the activation on to another window (as
    // it may when the box closes): the keyboard still goes back to where it was.
    showBox(prompter, [&](QWidget*) {
        elsewhere.widget.activateWindow();
        QCoreApplication::processEvents();
    });
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &typing.widget);
    EXPECT_EQ(QApplication::focusWidget(), typing.second);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ab"));
    EXPECT_EQ(typing.second->text(), QStringLiteral("ab"));
}

}  // namespace
}  // namespace tavo
