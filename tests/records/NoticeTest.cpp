// The reply notice's slide and the gradient painter behind it.
#include "client/common/Session.h"
#include "client/records/AlertController.h"
#include "client/records/CGradient.h"

#include <QImage>

#include <gtest/gtest.h>

namespace tavo {
namespace {

// Every angle is brought into [0, 360): -90 becomes 270, 725 becomes 5, and 360 becomes 0.
TEST(GradientTest, AngleIsKeptBetween0And360) {
    CGradient g;
    const QList<std::pair<float, float>> cases = {{-90, 270}, {725, 5}, {-30, 330}, {360, 0}, {450, 90}, {130, 130}};
    for (const auto& [in, out] : cases) {
        g.setAngle(in);
        EXPECT_FLOAT_EQ(g.Angle(), out) << in;
    }
}

// The returned count equals the size of the output vector. From black to blue 200 in five steps,
// blue rises by 200/5 = 40 per entry for four entries (0, 40, 80, 120), and the fifth entry is the
// second colour itself, so 160 never appears. A step count of 0 or 1 gives just the two colours.
TEST(GradientTest, BlendColorsEndsTwoStepsShortOfTheLastColour) {
    struct Case {
        qint32 c1, c2, steps;
        QVector<qint32> expected;
    };
    const QList<Case> cases = {
        {CGradient::rgb(0, 0, 0),
         CGradient::rgb(0, 0, 200),
         5,
         {0, CGradient::rgb(0, 0, 40), CGradient::rgb(0, 0, 80), CGradient::rgb(0, 0, 120), CGradient::rgb(0, 0, 200)}},
        {CGradient::rgb(0, 0, 0),
         CGradient::rgb(255, 255, 255),
         4,
         {0, CGradient::rgb(64, 64, 64), CGradient::rgb(128, 128, 128), CGradient::rgb(255, 255, 255)}},
        {CGradient::rgb(0, 0, 0), CGradient::rgb(10, 0, 0), 4, {0, 2, 5, 10}},  // 2.5 rounds to 2
        {CGradient::rgb(255, 255, 255),
         CGradient::rgb(128, 230, 255),
         3,
         {CGradient::rgb(255, 255, 255), CGradient::rgb(213, 247, 255), CGradient::rgb(128, 230, 255)}},
        {7, 9, 0, {7, 9}},
        {7, 9, 1, {7, 9}},
    };
    for (const Case& c : cases) {
        QVector<qint32> out;
        EXPECT_EQ(CGradient::BlendColors(c.c1, c.c2, c.steps, &out), c.expected.size());
        EXPECT_EQ(out, c.expected) << c.steps;
    }
}

// Each sweep line is a pair of points, one line per colour. At angle 0 on a 60-wide area there are
// 62 lines, with x running from 0 to 61, one past the right edge. At 180 the lines start at 60 and
// end at -1.
TEST(GradientTest, SweepLinesCoverTheAreaFromTheStartingEdge) {
    CGradient g;
    g.setAngle(0);
    QVector<QPoint> p = g.points(60, 30);
    ASSERT_EQ(p.size(), 124);
    EXPECT_EQ(g.colors(p.size()).size(), 62);
    EXPECT_EQ(p[0].x(), 0);
    EXPECT_EQ(p[1].x(), 0);
    EXPECT_EQ(p[122].x(), 61);
    EXPECT_EQ(p[123].x(), 61);

    g.setAngle(180);
    p = g.points(60, 30);
    EXPECT_EQ(p.first().x(), 60);
    EXPECT_EQ(p.last().x(), -1);

    g.setAngle(0);
    p = g.points(100, 50);
    EXPECT_EQ(p.size(), 204);
    g.setAngle(90);
    p = g.points(100, 50);
    // At 90 degrees the lines are horizontal, so there are 52 lines for a height of 50, running
    // from y = 50 down to -1.
    EXPECT_EQ(p.size(), 104);
    EXPECT_EQ(p.first().y(), 50);
    EXPECT_EQ(p.last().y(), -1);

    // The notice's own area: steps up from the bottom edge.
    g.setAngle(130);
    p = g.points(177, 89);
    // 506 points make 253 lines. The first line starts right of and below the area, so its ends
    // lie outside the picture.
    ASSERT_EQ(p.size(), 506);
    EXPECT_EQ(p[0], QPoint(185, 89));
    EXPECT_EQ(p[1], QPoint(-9, 251));

    // A one-pixel-wide area gives no lines, and Draw then reports failure.
    EXPECT_TRUE(g.points(1, 50).isEmpty());
    QImage tiny(1, 50, QImage::Format_RGB32);
    EXPECT_FALSE(g.Draw(&tiny));
}

TEST(GradientTest, DrawPaintsColour1AtTheStartAndNoAntialiasing) {
    CGradient g;
    g.setAngle(0);
    g.setColor1(CGradient::rgb(255, 0, 0));
    g.setColor2(CGradient::rgb(0, 0, 255));
    QImage image(60, 30, QImage::Format_RGB32);
    image.fill(Qt::white);
    EXPECT_TRUE(g.Draw(&image));
    EXPECT_EQ(image.pixelColor(0, 15), QColor(255, 0, 0));
    // Every column is one solid colour: no blending across a line.
    for (int x = 0; x < 60; ++x) EXPECT_EQ(image.pixelColor(x, 0), image.pixelColor(x, 29)) << x;
}

TEST(GradientTest, EveryPixelOfTheAreaIsPainted) {
    // Painted over a colour the gradient never has: no pixel may keep it. The first case is
    // the notice's own picture, where whole lines once lost pixels in one column.
    const struct {
        int w, h;
        float angle;
    } cases[] = {
        {177, 89, 130}, {177, 89, 315}, {177, 89, 0},  {177, 89, 90}, {177, 89, 45}, {177, 89, 200},
        {89, 177, 130}, {60, 30, 10},   {60, 30, 275}, {2, 2, 130},   {500, 3, 33},  {3, 500, 61},
    };
    // The gradient runs between white and a light blue, so this colour can only remain where no
    // line was painted.
    const QColor sentinel(1, 2, 3);
    for (const auto& c : cases) {
        CGradient g;
        g.setAngle(c.angle);
        g.setColor1(CGradient::rgb(255, 255, 255));
        g.setColor2(CGradient::rgb(128, 230, 255));
        QImage image(c.w, c.h, QImage::Format_RGB32);
        image.fill(sentinel);
        ASSERT_TRUE(g.Draw(&image)) << c.w << "x" << c.h << " at " << c.angle;
        int missed = 0;
        QPoint first(-1, -1);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                if (image.pixelColor(x, y) == sentinel && missed++ == 0) first = QPoint(x, y);
        EXPECT_EQ(missed, 0) << c.w << "x" << c.h << " at " << c.angle << ", first at " << first.x() << ","
                             << first.y();
    }
}

// Red falls from 255 to 128 between the two colours, so red alone shows how far along the gradient
// a pixel is.
TEST(GradientTest, TheNoticeRunsFromColour1ToColour2AcrossItsLines) {
    // At 130 degrees the lines step up from the bottom edge and fall to the left: the lower
    // right corner is painted first, the upper left last, and up every column the colour
    // only moves on towards the second colour.
    CGradient g;
    g.setAngle(130);
    g.setColor1(CGradient::rgb(255, 255, 255));
    g.setColor2(CGradient::rgb(128, 230, 255));
    QImage image(177, 89, QImage::Format_RGB32);
    ASSERT_TRUE(g.Draw(&image));
    EXPECT_GE(image.pixelColor(176, 88).red(), 250);
    EXPECT_LE(image.pixelColor(0, 0).red(), 135);
    for (int x = 0; x < 177; ++x)
        for (int y = 1; y < 89; ++y)
            ASSERT_LE(image.pixelColor(x, y - 1).red(), image.pixelColor(x, y).red()) << x << "," << y;
}

// gAlertCount is a global, so it is reset before and after each test. owner is the owner's
// rectangle in twips, the unit the controller's geometry uses.
class AlertTest : public ::testing::Test {
protected:
    void SetUp() override { gAlertCount = 0; }
    void TearDown() override { gAlertCount = 0; }
    AlertController a;
    const QRect owner{1500, 600, 15000, 10500};
    // Each tick grows the notice. Sixty ticks are more than the 44 that a full open takes, so the
    // loop ends either way.
    void openFully() {
        for (int i = 0; i < 60 && a.tmrOpen().isActive(); ++i) a.tmrOpenTimer();
    }
};

TEST_F(AlertTest, GrowsFromTheOwnersCornerShowsAndSlidesAway) {
    ASSERT_TRUE(a.DisplayAlert(owner, QStringLiteral("您收到新的回复短信,请在回复记录中查看"), 60000));
    // The notice starts 90 twips high at the owner's lower right. The right edge is 1500 + 15000 =
    // 16500, so x = 16500 - 2685 = 13815. The bottom is 600 + 10500 = 11100, so y = 11100 - 90 =
    // 11010.
    EXPECT_EQ(a.geometry(), QRect(13815, 11010, 2685, 90));
    EXPECT_TRUE(a.tmrOpen().isActive());
    int ticks = 0;
    while (a.geometry().height() < 1365 && ticks < 100) {
        a.tmrOpenTimer();
        ++ticks;
    }
    // 90 + 42 × 30 + 15 = 1365: the last step is cut to 15 twips so the notice stops at full
    // height.
    EXPECT_EQ(ticks, 43) << "42 steps of 30 twips and one of 15";
    EXPECT_EQ(a.geometry(), QRect(13815, 9735, 2685, 1365));
    a.tmrOpenTimer();  // finds it full: the display time starts
    EXPECT_FALSE(a.tmrOpen().isActive());
    EXPECT_TRUE(a.tmrAlert().isActive());
    EXPECT_EQ(a.tmrAlert().interval(), 60000);

    a.tmrAlertTimer();
    EXPECT_TRUE(a.tmrClose().isActive());
    ticks = 0;
    while (a.loaded() && ticks < 100) {
        a.tmrCloseTimer();
        ++ticks;
    }
    // 1365 - 44 × 30 = 45 twips, and the next tick unloads the window.
    EXPECT_EQ(ticks, 45) << "44 steps down to 45 twips, then the unload";
    EXPECT_EQ(gAlertCount, 0);
}

TEST_F(AlertTest, PointerOnTheLabelWhileSlidingMakesItGrowAgain) {
    a.DisplayAlert(owner, QStringLiteral("x"), 1000);
    openFully();
    a.tmrAlertTimer();
    for (int i = 0; i < 5; ++i) a.tmrCloseTimer();
    // Five close ticks of 30 twips each take 150 off the full height.
    EXPECT_EQ(a.geometry().height(), 1365 - 150);
    a.pointerOverLabel();
    EXPECT_TRUE(a.underlined());
    EXPECT_FALSE(a.tmrClose().isActive());
    EXPECT_TRUE(a.tmrOpen().isActive());
    openFully();
    EXPECT_EQ(a.geometry().height(), 1365);
    EXPECT_TRUE(a.tmrAlert().isActive());

    a.pointerOverLabel();  // already underlined: nothing changes
    EXPECT_FALSE(a.tmrOpen().isActive());
    a.pointerOverBackground();
    EXPECT_FALSE(a.underlined());
}

TEST_F(AlertTest, ASecondNoticeReusesTheWindowAndAClickRemovesIt) {
    a.DisplayAlert(owner, QStringLiteral("一"), 1000);
    openFully();
    a.tmrAlertTimer();
    a.tmrCloseTimer();
    ASSERT_TRUE(a.DisplayAlert(owner, QStringLiteral("二"), 2000));
    EXPECT_EQ(a.text(), QStringLiteral("二"));
    EXPECT_EQ(a.geometry().height(), 90);
    EXPECT_FALSE(a.tmrClose().isActive());
    // Each notice shown raises the count, so the reused window shows the second number.
    EXPECT_EQ(a.number(), 2);

    a.labelClicked();
    EXPECT_FALSE(a.loaded());
    EXPECT_EQ(gAlertCount, 2) << "a click keeps the count";
    a.DisplayAlert(owner, QStringLiteral("三"), 1000);
    EXPECT_EQ(a.number(), 3);
}

// 40000 is past the range of a 16-bit count, and it still works. At the int maximum, DisplayAlert
// refuses rather than overflow.
TEST_F(AlertTest, TheCountIsThirtyTwoBitsAndAFullCountRefuses) {
    gAlertCount = 40000;
    EXPECT_TRUE(a.DisplayAlert(owner, QStringLiteral("x"), 1000));
    EXPECT_EQ(a.number(), 40001);
    gAlertCount = std::numeric_limits<int>::max();
    EXPECT_FALSE(a.DisplayAlert(owner, QStringLiteral("x"), 1000));
}

}  // namespace
}  // namespace tavo
