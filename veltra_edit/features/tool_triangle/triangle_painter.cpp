#include "veltra_edit/features/tool_triangle/triangle_painter.h"

#include "veltra_edit/i18n/strings.g.h"

#include <QFontMetricsF>
#include <QPainterPath>

#include <cmath>

namespace veltra_edit::triangle {

QPointF normalize(QPointF v) {
    const double len = std::sqrt(v.x() * v.x() + v.y() * v.y());
    if (len == 0) return {0, 0};
    return {v.x() / len, v.y() / len};
}

QPointF midPointTo(QPointF p, QPointF q) { return {(p.x() + q.x()) / 2, (p.y() + q.y()) / 2}; }

namespace {

// 25 pixels from the side's middle along (n.y, n.x), or (-n.y, n.x) with
// `flip`: n with its components swapped, which stands outside the figure
// for the calculator's sides (horizontal, vertical and the hypotenuse).
QPointF _offsetOutsideLine(QPointF p, QPointF q, bool flip) {
    const QPointF m = midPointTo(p, q);
    const QPointF n = normalize(q - p);
    const QPointF v = flip ? QPointF(-n.y(), n.x()) : QPointF(n.y(), n.x());
    return m + 25 * v;
}

// 20 pixels outside the corner along its inner bisector.
QPointF _offsetOutsideAngle(QPointF vertex, QPointF p, QPointF q) {
    const QPointF u = normalize(normalize(p - vertex) + normalize(q - vertex));
    return vertex - 20 * u;
}

// 20 pixels from the point, towards the middle of the other two mirrored
// in the horizontal axis. With the point on that middle there is no
// direction: the label then sits on the point itself.
QPointF _offsetFromPoint(QPointF point, QPointF p, QPointF q) {
    const QPointF m = midPointTo(p, q);
    const QPointF d = m - point;
    const double len = std::sqrt(d.x() * d.x() + d.y() * d.y());
    if (len == 0) return point;
    return {point.x() + 20 * d.x() / len, point.y() - 20 * d.y() / len};
}

}  // namespace

TrianglePainter::Fit TrianglePainter::fit(const QSizeF &size) const {
    const Point lo = _triangle.min(), hi = _triangle.max();
    const double dx = hi.x - lo.x, dy = hi.y - lo.y;
    const double sx = (size.width() - 100) / dx, sy = (size.height() - 100) / dy;
    const double s = (std::isnan(sx) || std::isnan(sy)) ? std::nan("") : std::min(sx, sy);
    return {s, (size.width() - dx * s) / 2 - lo.x * s, (size.height() - dy * s) / 2 - lo.y * s};
}

std::vector<TrianglePainter::Label> TrianglePainter::labels(const QSizeF &size) const {
    const auto &t = i18n::t();
    const Fit f = fit(size);
    const QPointF pa = toCanvas(_triangle.a(), f), pb = toCanvas(_triangle.b(), f), pc = toCanvas(_triangle.c(), f);
    std::vector<Label> out{
        {t.features.triangle.side(QStringLiteral("A")), _offsetOutsideLine(pa, pb, false)},
        {t.features.triangle.side(QStringLiteral("C")), _offsetOutsideLine(pb, pc, true)},
        {t.features.triangle.side(QStringLiteral("B")), _offsetOutsideLine(pa, pc, false)},
        {t.features.triangle.angle(QString::fromUtf8("α")), _offsetOutsideAngle(pb, pa, pc)},
        {t.features.triangle.angle(QString::fromUtf8("β")), _offsetOutsideAngle(pc, pa, pb)},
    };
    if (_type == TriangleWidgetType::position)
        out.push_back({t.features.triangle.angle(QString::fromUtf8("γ")), _offsetFromPoint(pa, pb, pc)});
    return out;
}

void TrianglePainter::paint(QPainter &painter, const QSizeF &size) const {
    const Fit f = fit(size);
    const QPointF pa = toCanvas(_triangle.a(), f), pb = toCanvas(_triangle.b(), f), pc = toCanvas(_triangle.c(), f);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.moveTo(pa);
    outline.lineTo(pb);
    outline.lineTo(pc);
    outline.closeSubpath();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(outlineColor(), 2));
    painter.drawPath(outline);
    QFont font = painter.font();
    font.setPixelSize(14);
    painter.setFont(font);
    painter.setPen(textColor());
    const QFontMetricsF metrics(font);
    for (const Label &l : labels(size)) {
        const QSizeF box(metrics.horizontalAdvance(l.text), metrics.height());
        const QRectF rect(l.anchor - QPointF(box.width() / 2, box.height() / 2), box);
        painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, l.text);
    }
    painter.restore();
}

bool TrianglePainter::shouldRepaint(const CalculatorPainter &old) const {
    const auto *o = dynamic_cast<const TrianglePainter *>(&old);
    return !o || !(o->_triangle == _triangle);
}

}  // namespace veltra_edit::triangle
