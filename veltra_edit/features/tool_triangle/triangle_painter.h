#pragma once

// The triangle calculator's figure: the outline of the triangle, scaled to
// fit the area with 50 pixels to spare along the tighter axis and centred,
// and the names of its sides and angles (names only, never values).

#include "veltra_edit/features/tool_threading/paint_box.h"
#include "veltra_edit/features/tool_triangle/triangle_widget_model.h"

#include <QPointF>
#include <QString>

#include <vector>

namespace veltra_edit::triangle {

// The unit vector of v, or (0, 0) for the zero vector.
QPointF normalize(QPointF v);
QPointF midPointTo(QPointF p, QPointF q);

class TrianglePainter : public CalculatorPainter {
public:
    // `triangle` already has its y negated (the canvas's y points down).
    TrianglePainter(Triangle triangle, TriangleWidgetType type, bool dark)
        : _triangle(triangle), _type(type), _dark(dark) {}

    // The uniform scale s and the offset (ox, oy) that place the triangle in
    // an area of `size`: a point p lands at (p.x s + ox, p.y s + oy). s is NaN
    // when either axis gives NaN.
    struct Fit {
        double s, ox, oy;
    };
    Fit fit(const QSizeF &size) const;
    QPointF toCanvas(const Point &p, const Fit &fit) const { return {p.x * fit.s + fit.ox, p.y * fit.s + fit.oy}; }

    struct Label {
        QString text;
        QPointF anchor;  // the centre of the text's box
    };
    // In drawing order: side A, side C, side B, angle α, angle β, and angle γ
    // in the position type; texts in the current language.
    std::vector<Label> labels(const QSizeF &size) const;

    const Triangle &triangle() const { return _triangle; }
    static QColor outlineColor() { return QColor::fromRgba(0xFF0078D4); }
    QColor textColor() const { return _dark ? QColor(Qt::white) : QColor(Qt::black); }

    void paint(QPainter &painter, const QSizeF &size) const override;
    // Only another triangle redraws; the type and brightness do not count.
    bool shouldRepaint(const CalculatorPainter &old) const override;

private:
    Triangle _triangle;
    TriangleWidgetType _type;
    bool _dark;
};

}  // namespace veltra_edit::triangle
