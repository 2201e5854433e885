#pragma once

// The fixed schematic beside an ISO tolerance result: a shaft on the left,
// a bore in section (hatched walls, the hole between them) on the right, a
// dashed centre line through both and the words for shaft and bore. It
// shows no class, size or deviation: only the theme and the language
// change it.

#include "veltra_edit/features/tool_threading/paint_box.h"

#include <QColor>
#include <QLineF>
#include <QRectF>

#include <vector>

namespace veltra_edit::iso_tolerance {

class TolerancePainter : public CalculatorPainter {
public:
    struct Colors {
        QColor outline, shaft, wall, hatch, hole, line, text;
    };
    // The colours of the current theme.
    static Colors themeColors();
    explicit TolerancePainter(Colors colors) : _c(colors) {}

    struct Figures {
        QRectF shaft, upperWall, hole, lowerWall;
        QLineF centreLine;
        double outlineWidth, hatchWidth, lineWidth, shaftFont, boreFont;
    };
    // Every measure follows the area, but for the fixed 15 and 25 pixel
    // offsets; the walls reach past the area's top and bottom edges.
    static Figures figures(const QSizeF &size);
    // The hatch strokes of a rectangle, before the clip to it.
    static std::vector<QLineF> hatchLines(const QRectF &rect);
    // The dashes from a to b; the last one ends at b.
    static std::vector<QLineF> dashes(QPointF a, QPointF b, double dash, double gap);

    const Colors &colors() const { return _c; }
    void paint(QPainter &painter, const QSizeF &size) const override;
    bool shouldRepaint(const CalculatorPainter &) const override { return false; }

private:
    Colors _c;
};

// The diagram's area: 1/1.6 as high as it is wide; rebuilt with the theme's
// colours whenever the theme changes.
class ToleranceDiagram : public QWidget {
    Q_OBJECT
public:
    static constexpr double aspectRatio = 1.6;
    explicit ToleranceDiagram(QWidget *parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    // The area's height plus the band above and below that the walls reach into.
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;
    const TolerancePainter *painter() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    PaintBox *_box;
};

}  // namespace veltra_edit::iso_tolerance
