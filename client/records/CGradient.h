#pragma once

// A linear two-colour gradient at any angle, painted by sweeping a one-pixel line across an
// area, one pixel per step, each position in its own colour from Color1 at the starting
// edge to Color2 at the far edge. The points and colours are pure functions, so the
// painting can be checked without a screen; each line is one pixel wide, without
// antialiasing, cut to the area pixel by pixel so that neighbouring lines leave no gap.
//
// Colours are 0x00BBGGRR (red in the low byte). A negative colour whose low 31 bits are 24
// or less names a system colour, whose current value is stored instead.

#include <QPoint>
#include <QString>
#include <QVector>

#include <functional>

class QPaintDevice;

namespace tavo {

class CGradient {
public:
    // Fills `colors` with `steps` colours (at least 2) from c1 to c2 and returns how many.
    // Each channel steps by (c2 - c1) / steps, so the colours inside end two steps short of
    // c2 and the last one is c2 itself.
    static qint32 BlendColors(qint32 c1, qint32 c2, qint32 steps, QVector<qint32>* colors);
    static qint32 rgb(int r, int g, int b) { return qint32(r | (g << 8) | (b << 16)); }

    qint32 Color1() const { return m_color1; }
    void setColor1(qint32 value) { m_color1 = resolve(value); }
    qint32 Color2() const { return m_color2; }
    void setColor2(qint32 value) { m_color2 = resolve(value); }
    // Kept in the range 0 to 360: -90 reads 270, 725 reads 5.
    float Angle() const { return m_angle; }
    void setAngle(float degrees);

    // The line ends of one painting of a w x h area: even entries start a line, odd ones end
    // it. Empty when w or h is 1 or less.
    QVector<QPoint> points(int w, int h) const;
    // The colour of each line position for that many points.
    QVector<qint32> colors(qsizetype pointCount) const;

    // Paints over the whole device; true when lines were drawn.
    bool Draw(QPaintDevice* device);

    // Told when painting fails (text, title); the painting then ends.
    std::function<void(const QString& text, const QString& title)> onFailure;

private:
    static qint32 resolve(qint32 value);
    int PaintLines(QPaintDevice* device, int w, int h);

    qint32 m_color1 = 0xFFFFD0;
    qint32 m_color2 = 0x400000;
    float m_angle = 315;
};

}  // namespace tavo
