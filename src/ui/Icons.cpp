/*
 * Builds every named icon by painting on a 32 by 32 transparent pixmap with antialiasing. Each
 * transport name adds rectangles and triangles to one shared path, and any path that received
 * shapes is filled blue with a darker outline. Every other name has its own painting lambda. A
 * name that matches nothing returns an empty QIcon.
 */
#include "Icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <functional>

namespace {

constexpr int Size = 32;
const QColor Blue(0x2a, 0x6f, 0xd6);

// Every triangle spans y 7 to 25 with its tip at y 16. For example, triangle(9, 25, true) gives
// (9,7), (25,16) and (9,25).
QPolygonF triangle(qreal left, qreal right, bool pointsRight) {
    return pointsRight ? QPolygonF({{left, 7}, {right, 16}, {left, 25}})
                       : QPolygonF({{right, 7}, {left, 16}, {right, 25}});
}

// The painter must end before the pixmap is wrapped in the icon, so that all drawing has reached
// the pixmap.
QIcon draw(const std::function<void(QPainter&)>& paint) {
    QPixmap pixmap(Size, Size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p);
    p.end();
    return QIcon(pixmap);
}

void blueShape(QPainter& p, const QPainterPath& path) {
    // darker(130) divides the brightness by 1.3, so the outline is a deeper shade of the fill.
    p.setPen(QPen(Blue.darker(130), 1.5));
    p.setBrush(Blue);
    p.drawPath(path);
}

void letterInCircle(QPainter& p, const QColor& color, const QString& letter) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(3, 3, 26, 26));
    p.setPen(Qt::white);
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(18);
    p.setFont(font);
    p.drawText(QRectF(3, 3, 26, 26), Qt::AlignCenter, letter);
}

} // namespace

QIcon NamedIcon(const QString& name) {
    QPainterPath path;
    if (name == QLatin1String("control_play_blue")) {
        path.addPolygon(triangle(9, 25, true));
    } else if (name == QLatin1String("control_pause_blue")) {
        path.addRect(8, 7, 6, 18);
        path.addRect(18, 7, 6, 18);
    } else if (name == QLatin1String("control_stop_blue")) {
        path.addRect(8, 8, 16, 16);
    } else if (name == QLatin1String("control_rewind_blue")) {
        // The two triangles meet at x 16, so the pair fills x 3 to 29.
        path.addPolygon(triangle(3, 16, false));
        path.addPolygon(triangle(16, 29, false));
    } else if (name == QLatin1String("control_fastforward_blue")) {
        path.addPolygon(triangle(3, 16, true));
        path.addPolygon(triangle(16, 29, true));
    } else if (name == QLatin1String("control_start_blue")) {
        // A 4-pixel bar at x 6 to 10 stands just left of a triangle running from 11 to 26.
        path.addRect(6, 7, 4, 18);
        path.addPolygon(triangle(11, 26, false));
    } else if (name == QLatin1String("control_end_blue")) {
        path.addPolygon(triangle(6, 21, true));
        path.addRect(22, 7, 4, 18);
    }
    // Only the transport names put shapes in the path. For every other name it stays empty and the
    // checks below decide.
    if (!path.isEmpty())
        return draw([&path](QPainter& p) { blueShape(p, path); });

    if (name == QLatin1String("folder48"))
        return draw([](QPainter& p) {
            p.setPen(QPen(QColor(0xb0, 0x80, 0x20), 1.5));
            p.setBrush(QColor(0xf2, 0xc2, 0x4a));
            p.drawRect(QRectF(3, 9, 26, 18));
            p.drawRect(QRectF(3, 6, 11, 4));
        });
    if (name == QLatin1String("star"))
        return draw([](QPainter& p) {
            QPolygonF star;
            // Ten points, 36 degrees apart, alternate between radius 14 and radius 6, starting
            // straight up. For i = 0 this gives (16, 3), the top tip.
            for (int i = 0; i < 10; ++i) {
                const qreal r = i % 2 ? 6.0 : 14.0;
                const qreal a = -M_PI / 2 + i * M_PI / 5;
                star << QPointF(16 + r * std::cos(a), 17 + r * std::sin(a));
            }
            p.setPen(QPen(QColor(0xc0, 0x90, 0x00), 1.5));
            p.setBrush(QColor(0xff, 0xcc, 0x22));
            p.drawPolygon(star);
        });
    if (name == QLatin1String("help"))
        return draw([](QPainter& p) { letterInCircle(p, Blue, QStringLiteral("?")); });
    if (name == QLatin1String("about"))
        return draw([](QPainter& p) { letterInCircle(p, Blue, QStringLiteral("i")); });
    if (name == QLatin1String("feedback"))
        return draw([](QPainter& p) {
            p.setPen(QPen(Blue.darker(130), 1.5));
            p.setBrush(QColor(0xdd, 0xea, 0xfb));
            p.drawRoundedRect(QRectF(3, 5, 26, 17), 4, 4);
            // The small triangle overlaps the rectangle's bottom edge at y 21 and reaches down to
            // y 28.
            p.drawPolygon(QPolygonF({{9, 21}, {9, 28}, {16, 21}}));
        });
    if (name == QLatin1String("exit"))
        return draw([](QPainter& p) {
            p.setPen(QPen(QColor(0xc0, 0x30, 0x30), 4, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(8, 8), QPointF(24, 24));
            p.drawLine(QPointF(24, 8), QPointF(8, 24));
        });
    if (name == QLatin1String("app"))
        return draw([](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(Blue);
            p.drawEllipse(QRectF(1, 1, 30, 30));
            p.setBrush(Qt::white);
            p.drawEllipse(QRectF(8, 18, 8, 7));
            p.drawRect(QRectF(14, 7, 2.5, 15));
            p.drawPolygon(QPolygonF({{14, 7}, {24, 10}, {24, 14}, {16.5, 11.5}}));
        });
    // Any other name falls through to a null icon.
    return {};
}
