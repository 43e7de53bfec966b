/*
 * Tests the message box frmMesg: ShowMsg sets the text and the title, and a long text widens the
 * box around its label and recentres the OK button. The second test checks that the static Show
 * places the modal box over the given window, centred, while its parent widget is that window's
 * own parent. Show blocks until the box closes, so that test reads the box's state from a
 * zero-delay timer that fires inside the box's modal loop.
 */
#include "client/protocol/ui/frmMesg.h"

#include "platform/gui/WindowPlacement.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

namespace tavo {
namespace {

TEST(FrmMesgTest, LongMessageWidensTheBoxAndCentresTheButton) {
    frmMesg box;
    box.ShowMsg(QStringLiteral("短信发送成功!"));
    const int normalWidth = box.width();
    EXPECT_EQ(box.message(), QStringLiteral("短信发送成功!"));
    EXPECT_EQ(box.windowTitle(), QStringLiteral("TavoSMS"));

    const QString longText = QStringLiteral("短信发送成功，写入本地数据库失败，请联系相关客服人员索取发送记录。");
    box.ShowMsg(longText);
    auto* label = box.findChild<QLabel*>(QStringLiteral("lblInfo"));
    auto* ok = box.findChild<QPushButton*>(QStringLiteral("cmdOK"));
    ASSERT_TRUE(label && ok);
    const int textWidth = QFontMetrics(label->font()).horizontalAdvance(longText);
    // The width checks below only mean something when the long text is wider than 213 pixels. With
    // a narrower font the test stops here instead of passing or failing on the wrong case.
    ASSERT_GT(textWidth, 213) << "the font is too narrow for this check";
    EXPECT_EQ(label->width(), textWidth);
    // The box is the label's width plus 83 pixels. For example, a 300-pixel text gives a 383-pixel
    // box.
    EXPECT_EQ(box.width(), textWidth + 83);
    EXPECT_GT(box.width(), normalWidth);
    // Centred with integer division: in a 383-wide box an 80-wide button sits at x = 151.
    EXPECT_EQ(ok->x(), (box.width() - ok->width()) / 2);
}

// The result box stands over the batch window it reports on, centred, without being its child:
// a box never goes with a window the program closes.
TEST(FrmMesgTest, TheBoxStacksOverTheBatchWindowWithoutBeingItsChild) {
    QMainWindow main;
    main.setGeometry(20, 20, 700, 520);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    QDialog batch(&main, Qt::Dialog | Qt::CustomizeWindowHint | Qt::FramelessWindowHint);
    batch.setGeometry(200, 300, 379, 87);
    batch.setWindowModality(Qt::ApplicationModal);
    batch.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&batch));
    // QPointer reads null if the widget is destroyed, so the checks after Show never touch a dead
    // widget.
    QPointer<QWidget> parent, base;
    QPoint offCentre;
    bool transientOnBatch = false;
    // Show only returns once the box is closed, so this lambda runs inside its modal loop. It
    // records the box's parent, its stack base, its transient parent and its offset from the batch
    // window's centre, then accepts the box so Show can return. If the active modal widget is not
    // a frmMesg, the lambda returns without closing anything.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<frmMesg*>(QApplication::activeModalWidget());
        if (!box) return;
        parent = box->parentWidget();
        base = StackBase(box);
        transientOnBatch = box->windowHandle() && box->windowHandle()->transientParent() == batch.windowHandle();
        offCentre = box->frameGeometry().center() - batch.frameGeometry().center();
        box->accept();
    });
    frmMesg::Show(QStringLiteral("短信发送成功!"), &batch);
    EXPECT_EQ(parent.data(), &main);
    EXPECT_EQ(base.data(), &batch);
    EXPECT_TRUE(transientOnBatch);
    // Rounding may leave the centres up to 2 pixels apart in Manhattan length.
    EXPECT_LE(offCentre.manhattanLength(), 2);
}

}  // namespace
}  // namespace tavo
