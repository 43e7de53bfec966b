// The hold on a working window's input: clicks, keys, shortcuts and the user's close are
// dropped whatever enables the window meanwhile; other windows and the program's own close
// go through; holds nest.
#include "client/widgets/InputHold.h"

#include <gtest/gtest.h>

#include <QtTest/qtestspontaneevent.h>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace tavo {
namespace {

// A close as the window manager sends it; true when the window took it.
bool userClose(QWidget& w) {
    QCloseEvent e;
    QSpontaneKeyEvent::setSpontaneous(&e);
    QApplication::instance()->notify(&w, &e);
    return e.isAccepted();
}

struct Window {
    QWidget w;
    QPushButton* button = new QPushButton(QStringLiteral("查询"));
    QLineEdit* edit = new QLineEdit;
    QAction* shortcut = new QAction(&w);
    int clicks = 0, shortcuts = 0;
    Window() {
        auto* layout = new QVBoxLayout(&w);
        layout->addWidget(button);
        layout->addWidget(edit);
        shortcut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
        w.addAction(shortcut);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        QObject::connect(shortcut, &QAction::triggered, [this] { ++shortcuts; });
        w.show();
        w.activateWindow();
        edit->setFocus();
    }
    // Presses everything once; returns what reached the window.
    QString pressAll() {
        clicks = shortcuts = 0;
        edit->clear();
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::keyClick(edit, Qt::Key_5);
        QTest::keyClick(edit, Qt::Key_R, Qt::ControlModifier);
        const bool closed = userClose(w);
        return QStringLiteral("clicks=%1 text=%2 shortcuts=%3 closed=%4")
            .arg(clicks)
            .arg(edit->text())
            .arg(shortcuts)
            .arg(closed);
    }
};

TEST(InputHoldTest, AHeldWindowDropsTheUsersInputWhateverEnablesIt) {
    Window win;
    const QString free = win.pressAll();
    EXPECT_TRUE(free.startsWith(QStringLiteral("clicks=1 text=5"))) << free.toStdString();
    EXPECT_TRUE(free.endsWith(QStringLiteral("closed=1"))) << free.toStdString();
    win.w.show();

    {
        const InputHold hold(win.button);  // any widget names its window
        EXPECT_EQ(InputHolds(&win.w), 1);
        // Enabled again meanwhile, as a timer's tick does.
        win.w.setEnabled(true);
        EXPECT_EQ(win.pressAll(), QStringLiteral("clicks=0 text= shortcuts=0 closed=0"));
        EXPECT_TRUE(win.w.isVisible());

        {
            const InputHold inner(&win.w);
            EXPECT_EQ(InputHolds(&win.w), 2);
        }
        EXPECT_EQ(InputHolds(&win.w), 1) << "the outer hold still stands";
        EXPECT_EQ(win.pressAll(), QStringLiteral("clicks=0 text= shortcuts=0 closed=0"));

        // A box opened meanwhile is another window and takes its input.
        QDialog box(&win.w);
        auto* ok = new QPushButton(QStringLiteral("确定"), &box);
        int oks = 0;
        QObject::connect(ok, &QPushButton::clicked, [&oks] { ++oks; });
        box.show();
        QTest::mouseClick(ok, Qt::LeftButton);
        EXPECT_EQ(oks, 1);
        EXPECT_TRUE(userClose(box));
        // The program's own close (the shutdown) goes through.
        QCloseEvent byCode;
        QApplication::sendEvent(&win.w, &byCode);
        EXPECT_TRUE(byCode.isAccepted());
        win.w.show();
    }
    EXPECT_EQ(InputHolds(&win.w), 0);
    EXPECT_EQ(win.pressAll(), free);
}

TEST(InputHoldTest, AWindowGoneWhileHeldLeavesNoHoldBehind) {
    auto* w = new QWidget;
    InputHold hold(w);
    EXPECT_EQ(InputHolds(w), 1);
    delete w;
    // The hold ends on a window that is gone; a new window at any address starts free.
    QWidget other;
    EXPECT_EQ(InputHolds(&other), 0);
    EXPECT_EQ(ReleaseInput(&other), 0);
}

}  // namespace
}  // namespace tavo
