#include "client/records/CGradient.h"

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <new>

namespace tavo {

namespace {

struct PointF {
    float x = 0;
    float y = 0;
};

double SafeDivide(double a, double b) {
    return b == 0 ? 0 : a / b;
}

// Turns p counter-clockwise on the screen (y grows downwards) about c.
void RotatePoint(const PointF& c, PointF& p, float degrees) {
    const float a = float(degrees * 0.017453292519943278);
    const float dx = p.x - c.x, dy = p.y - c.y;
    const double s = std::sin(double(a)), co = std::cos(double(a));
    const float x = float(dy * s + dx * co + c.x);
    const float y = float(c.y - (dx * s - dy * co));
    p.x = x;
    p.y = y;
}

int roundEven(double v) {
    return int(std::nearbyint(v));  // the default rounding mode takes halves to the even neighbour
}

QColor toQColor(qint32 c) {
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

}  // namespace

qint32 CGradient::resolve(qint32 value) {
    if (value >= 0 || (value & 0x7FFFFFFF) > 24) return value;
    // The system colours the program names: the window colour (5) and the menu-text colour
    // (7) come from the palette; the others are read the same way where one matches.
    const QPalette p = QGuiApplication::palette();
    QColor c;
    switch (value & 0x7FFFFFFF) {
        case 5:
            c = p.color(QPalette::Base);
            break;
        case 7:
        case 8:
            c = p.color(QPalette::Text);
            break;
        case 15:
            c = p.color(QPalette::Button);
            break;
        default:
            c = p.color(QPalette::Window);
            break;
    }
    return rgb(c.red(), c.green(), c.blue());
}

void CGradient::setAngle(float degrees) {
    const double d = degrees;
    m_angle = float(d - 360.0 * std::floor(d / 360.0));
}

qint32 CGradient::BlendColors(qint32 c1, qint32 c2, qint32 steps, QVector<qint32>* colors) {
    if (steps < 2) steps = 2;
    const int r1 = c1 & 0xFF, g1 = (c1 & 0xFF00) / 256, b1 = (c1 & 0xFF0000) / 65536;
    const int r2 = c2 & 0xFF, g2 = (c2 & 0xFF00) / 256, b2 = (c2 & 0xFF0000) / 65536;
    const float rs = float(SafeDivide(r2 - r1, steps));
    const float gs = float(SafeDivide(g2 - g1, steps));
    const float bs = float(SafeDivide(b2 - b1, steps));
    colors->resize(steps);
    (*colors)[0] = c1;
    (*colors)[steps - 1] = c2;
    for (qint32 i = 1; i <= steps - 2; ++i) {
        const int r = roundEven(r1 + i * double(rs));
        const int g = roundEven(g1 + i * double(gs));
        const int b = roundEven(b1 + i * double(bs));
        (*colors)[i] = r + g * 256 + b * 65536;
    }
    return steps;
}

QVector<QPoint> CGradient::points(int w, int h) const {
    QVector<QPoint> q;
    if (w <= 1 || h <= 1) return q;
    const PointF c{float(std::floor(w / 2.0)), float(std::floor(h / 2.0))};
    const double m = std::max(w, h);
    const float half = float((std::sqrt(m * m + m * m) + 2) / 2);
    PointF p0{c.x - half, c.y}, p1{c.x + half, c.y};
    const double turn = double(m_angle) + 90;
    const float r = float(turn - 360 * std::floor(turn / 360));
    RotatePoint(c, p0, r);
    RotatePoint(c, p1, r);
    const float dx = std::fabs(p0.x - p1.x), dy = std::fabs(p0.y - p1.y);
    const bool alongX = dy >= dx;
    const float a = m_angle;
    int step = 0;
    float ox = 0, oy = 0;
    const int quadrant = a <= 90 ? 0 : a <= 180 ? 1 : a <= 270 ? 2 : 3;
    if (alongX) {
        if (quadrant == 0 || quadrant == 3) {
            step = 1;
            ox = -std::max(p0.x, p1.x);
        } else {
            step = -1;
            ox = w - std::min(p0.x, p1.x);
        }
    } else {
        if (quadrant == 0 || quadrant == 1) {
            step = -1;
            oy = h - std::min(p0.y, p1.y);
        } else {
            step = 1;
            oy = -std::max(p0.y, p1.y);
        }
    }
    q.reserve(1000);
    q.append(QPoint(roundEven(p0.x + ox), roundEven(p0.y + oy)));
    q.append(QPoint(roundEven(p1.x + ox), roundEven(p1.y + oy)));
    const auto beyond = [&](const QPoint& p) {
        if (alongX) return step > 0 ? p.x() > w : p.x() < 0;
        return step > 0 ? p.y() > h : p.y() < 0;
    };
    const QPoint move = alongX ? QPoint(step, 0) : QPoint(0, step);
    for (;;) {
        const qsizetype n = q.size();
        if (beyond(q[n - 1]) && beyond(q[n - 2])) break;
        if (q.size() == q.capacity()) q.reserve(q.size() + 1000);
        q.append(q[n - 2] + move);
    }
    return q;
}

QVector<qint32> CGradient::colors(qsizetype pointCount) const {
    QVector<qint32> out;
    BlendColors(m_color1, m_color2, roundEven(pointCount / 2.0), &out);
    return out;
}

namespace {

// a / b rounded to the nearest whole number, halves upwards; b > 0.
qint64 roundDiv(qint64 a, qint64 b) {
    const qint64 n = 2 * a + b, d = 2 * b;
    return n >= 0 ? n / d : -((-n + d - 1) / d);
}

// The pixels of the line a-b that fall inside a w x h image, one per column for a line that
// runs more across than down, else one per row. Cutting the line to the area this way keeps
// the pixel of each column (row) where the whole line has it: lines one pixel apart stay one
// pixel apart everywhere, so a sweep of them leaves no pixel out. (Clipping first and then
// drawing the cut piece moves its ends, and with them the rounding of the pixels between.)
void plotLine(QImage& image, QPoint a, QPoint b, QRgb colour) {
    const int w = image.width(), h = image.height();
    const qint64 dx = b.x() - a.x(), dy = b.y() - a.y();
    if (std::llabs(dx) > std::llabs(dy)) {
        if (dx < 0) std::swap(a, b);
        const qint64 run = std::llabs(dx), rise = b.y() - a.y();
        const int from = std::max(0, a.x()), to = std::min(w - 1, b.x());
        for (int x = from; x <= to; ++x) {
            const qint64 y = a.y() + roundDiv((x - a.x()) * rise, run);
            if (y >= 0 && y < h) reinterpret_cast<QRgb*>(image.scanLine(int(y)))[x] = colour;
        }
    } else {
        if (dy < 0) std::swap(a, b);
        const qint64 run = b.y() - a.y(), shift = b.x() - a.x();
        if (run == 0) {
            if (a.y() >= 0 && a.y() < h && a.x() >= 0 && a.x() < w)
                reinterpret_cast<QRgb*>(image.scanLine(a.y()))[a.x()] = colour;
            return;
        }
        const int from = std::max(0, a.y()), to = std::min(h - 1, b.y());
        for (int y = from; y <= to; ++y) {
            const qint64 x = a.x() + roundDiv((y - a.y()) * shift, run);
            if (x >= 0 && x < w) reinterpret_cast<QRgb*>(image.scanLine(y))[x] = colour;
        }
    }
}

}  // namespace

int CGradient::PaintLines(QPaintDevice* device, int w, int h) {
    try {
        const QVector<QPoint> q = points(w, h);
        const QVector<qint32> palette = colors(q.size());
        // The lines are drawn into a clear image of the area and the image onto the device, so
        // a pixel no line reaches keeps what the device had.
        QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
        if (image.isNull()) throw std::bad_alloc();
        image.fill(Qt::transparent);
        int j = 0;
        for (; j <= q.size() - 2; j += 2) {
            const qint32 colour = palette.value(j / 2, m_color2);
            plotLine(image, q[j], q[j + 1], toQColor(colour).rgb());
        }
        QPainter painter(device);
        painter.drawImage(0, 0, image);
        return j;
    } catch (const std::exception& e) {
        // One report, then the painting ends: a step that fails again would fail for ever.
        if (onFailure) onFailure(QString::fromLocal8Bit(e.what()), QStringLiteral("GradientRect"));
        return 0;
    }
}

bool CGradient::Draw(QPaintDevice* device) {
    if (!device) return false;
    const int w = device->width(), h = device->height();
    if (w <= 1 || h <= 1) return false;
    return PaintLines(device, w, h) > 0;
}

}  // namespace tavo
