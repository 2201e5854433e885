/*
 * Builds drawing parts as outlines ready for filling. Nearly everything goes through stroke, which
 * turns a centre line into an area; segment, dimension, hatch and label build on it, while
 * arrowHead makes its triangle directly. Lettering is drawn by _glyph in a cell one unit high, and
 * label places those cells side by side before mapping the whole text to the drawing. labelWidth
 * repeats the same advance without drawing, so the two have to be changed together.
 */
#include "veltra_edit/features/tool_threading/line_art.h"

#include <QPainterPathStroker>
#include <QTransform>

#include <cmath>

namespace veltra_edit::line_art {

QPainterPath stroke(const QPainterPath &line, qreal width, Qt::PenCapStyle cap) {
    QPainterPathStroker s;
    s.setWidth(width);
    s.setCapStyle(cap);
    s.setJoinStyle(Qt::RoundJoin);
    return s.createStroke(line);
}

QPainterPath segment(QPointF from, QPointF to, qreal width) {
    QPainterPath p;
    p.moveTo(from);
    p.lineTo(to);
    return stroke(p, width);
}

QPainterPath arrowHead(QPointF tip, QPointF from, qreal length, qreal halfWidth) {
    const QPointF d = tip - from;
    const qreal len = std::hypot(d.x(), d.y());
    QPainterPath p;
    // Coinciding points give no direction; the empty path avoids a division by zero, and dimension
    // can add it without effect.
    if (len == 0) return p;
    const QPointF u = d / len;
    const QPointF n(-u.y(), u.x());
    const QPointF base = tip - u * length;
    p.moveTo(tip);
    p.lineTo(base + n * halfWidth);
    p.lineTo(base - n * halfWidth);
    p.closeSubpath();
    return p;
}

// The head is five line widths long, and the shaft stops 0.8 of a head before the tip, where the
// triangle is wider than the shaft and no square end shows. With width 2 the head is 10 long and
// the shaft ends 8 short of b, where the head measures 5.6 across.
QPainterPath dimension(QPointF a, QPointF b, qreal width, bool bothEnds) {
    const qreal head = width * 5;
    const QPointF d = b - a;
    const qreal len = std::hypot(d.x(), d.y());
    const QPointF u = len > 0 ? d / len : QPointF();
    QPainterPath p = segment(bothEnds ? a + u * head * 0.8 : a, b - u * head * 0.8, width);
    p.addPath(arrowHead(b, a, head, head * 0.35));
    if (bothEnds) p.addPath(arrowHead(a, b, head, head * 0.35));
    return p;
}

QPainterPath hatch(const QPainterPath &region, qreal spacing, qreal angleDeg, qreal width) {
    const QRectF box = region.boundingRect();
    const qreal reach = std::hypot(box.width(), box.height());
    QPainterPath lines;
    const QPointF c = box.center();
    QTransform rot;
    rot.translate(c.x(), c.y());
    rot.rotate(angleDeg);
    for (qreal off = -reach / 2; off <= reach / 2; off += spacing) {
        QPainterPath l;
        l.moveTo(-reach, off);
        l.lineTo(reach, off);
        lines.addPath(rot.map(stroke(l, width)));
    }
    return lines.intersected(region);
}

namespace {

// One glyph of the stroke alphabet in a cell 1 high (capital height), y
// down, the baseline at y = 1; answers the glyph's width.
qreal _glyph(QChar ch, QPainterPath &p) {
    auto line = [&p](qreal x0, qreal y0, qreal x1, qreal y1) {
        p.moveTo(x0, y0);
        p.lineTo(x1, y1);
    };
    switch (ch.unicode()) {
    case 'A':
        p.moveTo(0, 1);
        p.lineTo(0.32, 0);
        p.lineTo(0.64, 1);
        line(0.12, 0.64, 0.52, 0.64);
        return 0.64;
    case 'D':
        p.moveTo(0, 0);
        p.lineTo(0, 1);
        p.lineTo(0.25, 1);
        p.cubicTo(0.68, 1, 0.68, 0, 0.25, 0);
        // Closing the path draws the top edge back to the stem.
        p.closeSubpath();
        return 0.58;
    case 'H':
        line(0, 0, 0, 1);
        line(0.56, 0, 0.56, 1);
        line(0, 0.5, 0.56, 0.5);
        return 0.56;
    case 'P':
        p.moveTo(0, 1);
        p.lineTo(0, 0);
        p.lineTo(0.3, 0);
        p.cubicTo(0.6, 0, 0.6, 0.52, 0.3, 0.52);
        p.lineTo(0, 0.52);
        return 0.52;
    case 'd':
        p.addEllipse(QPointF(0.24, 0.72), 0.24, 0.28);
        line(0.48, 0, 0.48, 1);
        return 0.48;
    case 'h':
        line(0, 0, 0, 1);
        p.moveTo(0, 0.72);
        p.cubicTo(0, 0.38, 0.46, 0.38, 0.46, 0.72);
        p.lineTo(0.46, 1);
        return 0.46;
    case 'r':
        line(0, 0.44, 0, 1);
        p.moveTo(0, 0.72);
        p.cubicTo(0, 0.46, 0.2, 0.42, 0.38, 0.46);
        return 0.38;
    case '0':
        p.addEllipse(QPointF(0.27, 0.5), 0.27, 0.5);
        return 0.54;
    case '1':
        p.moveTo(0.06, 0.22);
        p.lineTo(0.28, 0);
        p.lineTo(0.28, 1);
        return 0.34;
    case '2':
        p.moveTo(0.02, 0.24);
        p.cubicTo(0.06, -0.06, 0.5, -0.06, 0.5, 0.26);
        p.cubicTo(0.5, 0.52, 0.02, 0.7, 0.0, 1);
        p.lineTo(0.52, 1);
        return 0.52;
    case '3':
        p.moveTo(0.02, 0.12);
        p.cubicTo(0.2, -0.06, 0.5, 0.0, 0.5, 0.25);
        p.cubicTo(0.5, 0.44, 0.32, 0.48, 0.2, 0.48);
        p.cubicTo(0.38, 0.48, 0.54, 0.56, 0.54, 0.75);
        p.cubicTo(0.54, 1.06, 0.12, 1.06, 0.0, 0.88);
        return 0.54;
    case '6':
        p.moveTo(0.46, 0.06);
        p.cubicTo(0.1, 0.0, 0.0, 0.4, 0.0, 0.72);
        p.addEllipse(QPointF(0.26, 0.72), 0.26, 0.28);
        return 0.52;
    case '=':
        line(0, 0.42, 0.5, 0.42);
        line(0, 0.68, 0.5, 0.68);
        return 0.5;
    case 0x00B0:  // °
        p.addEllipse(QPointF(0.12, 0.14), 0.11, 0.11);
        return 0.24;
    case 0x00D8:  // Ø
        p.addEllipse(QPointF(0.32, 0.5), 0.3, 0.44);
        line(0.0, 1.0, 0.64, 0.0);
        return 0.64;
    default:
        return 0.32;
    }
}

// Space after a glyph, in capital heights; it shrinks with a subscript.
constexpr qreal _gap = 0.18;

}  // namespace

// Sums glyph widths and gaps in cell units, then drops the gap after the last glyph. "d_2=" at
// height 10 gives (0.66 + 0.42 + 0.68 - 0.18) * 10 = 15.8.
qreal labelWidth(const QString &text, qreal height) {
    qreal x = 0;
    bool sub = false;
    for (QChar ch : text) {
        if (ch == QLatin1Char('_')) {
            sub = true;
            continue;
        }
        QPainterPath ignored;
        x += (_glyph(ch, ignored) + _gap) * (sub ? 0.6 : 1.0);
        sub = false;
    }
    return (x - _gap) * height;
}

QPainterPath label(const QString &text, QPointF origin, qreal height, qreal angleDeg, qreal weight) {
    QPainterPath centre;
    qreal x = 0;
    bool sub = false;
    for (QChar ch : text) {
        if (ch == QLatin1Char('_')) {
            sub = true;
            continue;
        }
        QPainterPath g;
        // A subscript is moved down by 1.25 - 0.6 = 0.65, which puts its baseline at 0.65 + 0.6 =
        // 1.25, a quarter of the capital height below the line.
        const qreal scale = sub ? 0.6 : 1.0;
        const qreal w = _glyph(ch, g);
        QTransform place;
        // Cell coordinates: baseline at y = 1; a subscript sits lower.
        place.translate(x, sub ? 1.25 - scale : 0);
        place.scale(scale, scale);
        centre.addPath(place.map(g));
        x += (w + _gap) * scale;
        sub = false;
    }
    // QTransform applies the step added last first: the baseline moves to y = 0, then the text is
    // scaled, turned about its left end and moved to the origin. The angle is negated because
    // positive angles turn clockwise when y points down.
    QTransform toFrame;
    toFrame.translate(origin.x(), origin.y());
    toFrame.rotate(-angleDeg);
    toFrame.scale(height, height);
    toFrame.translate(0, -1);
    // Stroked in cell units, so that the weight follows the height.
    return toFrame.map(stroke(centre, weight, Qt::RoundCap));
}

}  // namespace veltra_edit::line_art
