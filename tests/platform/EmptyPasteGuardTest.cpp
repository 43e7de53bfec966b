// The paste keys in a text box with an empty clipboard are taken by the guard (Qt's own paste
// crashes there on X11 when no program owns the clipboard); anything else reaches the box.

#include "platform/gui/EmptyPasteGuard.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <memory>

using namespace tavo;

// Calls swallows directly, without installing the guard. In the cases, only Ctrl+V or Shift+Insert
// into an editable QPlainTextEdit or QTextEdit with an empty clipboard is swallowed. A read-only
// box, a QLineEdit, a non-paste key or clipboard text lets the key through.
TEST(EmptyPasteGuardTest, TakesOnlyAPasteIntoAnEditableTextBoxWithNothingToPaste) {
    QPlainTextEdit plain, plainReadOnly;
    plainReadOnly.setReadOnly(true);
    QTextEdit rich;
    QLineEdit line;
    // Each key event is built once and shared by every case that uses it.
    const QKeyEvent ctrlV(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    const QKeyEvent shiftInsert(QEvent::KeyPress, Qt::Key_Insert, Qt::ShiftModifier);
    const QKeyEvent ctrlC(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    const struct {
        const char* name;
        QObject* box;
        const QKeyEvent* key;
        bool clipboardText;
        bool swallowed;
    } cases[] = {
        {"plain, Ctrl+V, empty", &plain, &ctrlV, false, true},
        {"plain, Shift+Insert, empty", &plain, &shiftInsert, false, true},
        {"rich, Ctrl+V, empty", &rich, &ctrlV, false, true},
        {"plain, Ctrl+V, text", &plain, &ctrlV, true, false},
        {"rich, Ctrl+V, text", &rich, &ctrlV, true, false},
        {"read-only, empty", &plainReadOnly, &ctrlV, false, false},
        {"line box, empty", &line, &ctrlV, false, false},
        {"not a paste key", &plain, &ctrlC, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The clipboard is shared by the whole process, so each case sets it afresh instead of
        // relying on the case before.
        if (c.clipboardText)
            QGuiApplication::clipboard()->setText(QStringLiteral("13800000001"));
        else
            QGuiApplication::clipboard()->clear();
        EXPECT_EQ(EmptyPasteGuard::swallows(c.box, *c.key), c.swallowed);
    }
}

TEST(EmptyPasteGuardTest, InstalledOnTheApplicationTheBoxStillPastesText) {
    EmptyPasteGuard::install();
    // A second install must not add a second guard, so exactly one guard is a direct child of
    // qApp.
    EmptyPasteGuard::install();  // once is enough
    EXPECT_EQ(qApp->findChildren<EmptyPasteGuard*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
    QPlainTextEdit box;
    box.show();
    // Activating and focusing the box lets the key clicks arrive as they would when typed into it.
    QApplication::setActiveWindow(&box);
    box.setFocus();
    QGuiApplication::clipboard()->clear();
    // With the clipboard empty, the guard takes Ctrl+V and the box stays empty. Once there is
    // text, the same key pastes it.
    QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box.toPlainText(), QString());
    QGuiApplication::clipboard()->setText(QStringLiteral("你好"));
    QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box.toPlainText(), QStringLiteral("你好"));
}
