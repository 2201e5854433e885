#pragma once

// The three drawings of the thread calculator's banner. Each is fixed
// artwork in a reference frame of its own (y down), made only of filled
// outlines in one colour (line work, hatching and the labels alike), scaled
// to the size it is given; nothing in them depends on the selection or the
// language.

#include "veltra_edit/features/tool_threading/paint_box.h"

#include <QColor>
#include <QPainterPath>
#include <QTransform>

#include <vector>

namespace veltra_edit::threading {

// Profile of an ISO metric 60° thread in axial section, nut above bolt, with
// P, 60°, H₁, D₁, d = D, d₂ = D₂, d₃ and r. Frame 1024 × 1024.
class LeftColumnPaint : public CalculatorPainter {
public:
    explicit LeftColumnPaint(QColor color) : color(color) {}
    const QColor color;

    static QTransform mapping(const QSizeF &size);
    static std::vector<QPainterPath> paths();
    void paint(QPainter &painter, const QSizeF &size) const override;
    // A new colour shows at once.
    bool shouldRepaint(const CalculatorPainter &old) const override;
};

// A tap-drill bore through a hatched workpiece, the drill standing in it,
// and the bore's dimension with the diameter sign. Frame 300 × 450, fitted
// to cover the size and centred (with cover, the fitted frame is the size).
class DrillPaint : public CalculatorPainter {
public:
    enum class Alignment { center, topLeft };
    explicit DrillPaint(QColor color, Alignment alignment = Alignment::center) : color(color), alignment(alignment) {}
    const QColor color;
    const Alignment alignment;

    static QTransform mapping(const QSizeF &size);
    static std::vector<QPainterPath> paths();
    void paint(QPainter &painter, const QSizeF &size) const override;
    // Only a change of alignment redraws.
    bool shouldRepaint(const CalculatorPainter &old) const override;
};

// A rounded-crest (Whitworth-type) thread in axial section, nut above bolt,
// with P, r, H, d₃, d = D, d₂ = D₂ and the flank angle. Frame 1024 × 1536;
// the drawing lies within about y 302 to 1032.
class RightFiletorPaint : public CalculatorPainter {
public:
    explicit RightFiletorPaint(QColor color) : color(color) {}
    const QColor color;

    // Scales by (width / 1024, height / 1536) from the top-left corner; a
    // size without width or height maps everything to a point.
    static QTransform mapping(const QSizeF &size);
    static std::vector<QPainterPath> paths();
    void paint(QPainter &painter, const QSizeF &size) const override;
    bool shouldRepaint(const CalculatorPainter &) const override { return false; }
};

}  // namespace veltra_edit::threading
