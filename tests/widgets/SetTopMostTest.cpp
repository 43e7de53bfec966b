// Keeping a window on top must not move it: a placed window keeps its place, and one that
// has not been shown yet still opens centred on its owner.

#include "client/widgets/SetTopMost.h"

#include <QApplication>
#include <QDialog>
#include <QWidget>

#include <gtest/gtest.h>

using namespace tavo;

TEST(SetTopMostTest, KeepsAPlacedWindowWhereItIsAndLetsANewOneOpenOverItsOwner) {
    QWidget owner;
    owner.setGeometry(400, 300, 800, 600);
    owner.show();

    QDialog fresh(&owner);
    fresh.resize(200, 100);
    SetTopMost(&fresh, true);
    EXPECT_TRUE(fresh.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(fresh.isVisible()) << "a hidden window stays hidden";
    fresh.show();
    QApplication::processEvents();
    // Placed over its owner by the dialog's own positioning, not pinned at 0,0.
    EXPECT_TRUE(owner.geometry().contains(fresh.geometry()))
        << fresh.x() << "," << fresh.y() << " owner " << owner.x() << "," << owner.y();

    QDialog placed(&owner);
    placed.setGeometry(120, 90, 200, 100);
    placed.show();
    QApplication::processEvents();
    const QRect before = placed.geometry();
    SetTopMost(&placed, true);
    EXPECT_TRUE(placed.isVisible());
    EXPECT_EQ(placed.geometry(), before);
    SetTopMost(&placed, false);
    EXPECT_FALSE(placed.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(placed.geometry(), before);
}
