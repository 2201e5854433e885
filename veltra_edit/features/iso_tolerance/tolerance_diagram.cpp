/*
 * Draws the fixed shaft and bore schematic and hosts it in a widget. The measures are computed
 * from the area's size alone, and painting turns them into fills, hatching, outlines, a dashed
 * line and two words. A wrapper painter shifts this drawing down inside a taller widget, which
 * leaves room for the walls that overrun the area. Colours are read from the theme when a painter
 * is built, so a theme change replaces the painter together with its paint box.
 */
#include "veltra_edit/features/iso_tolerance/tolerance_diagram.h"

#include "veltra_edit/i18n/strings.g.h"
#include "veltraui/theme/theme.h"

#include <QFontMetricsF>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace veltra_edit::iso_tolerance {

TolerancePainter::Colors TolerancePainter::themeColors() {
    const auto &th = veltraui::theme();
    Colors c;
    c.outline = QColor::fromRgba(0xFF484644);
    c.shaft = th.dark ? th.shades.darker : th.shades.lighter;
    c.wall = th.dark ? th.shades.dark : th.shades.lightest;
    c.hatch = QColor::fromRgba(th.dark ? 0xFF979593 : 0xFF797775);
    c.hole = Qt::transparent;
    c.line = th.textPrimary;
    c.text = th.textPrimary;
    return c;
}

TolerancePainter::Figures TolerancePainter::figures(const QSizeF &size) {
    // Positions follow width or height separately, while margin, strokes and fonts follow the
    // shorter side, so a stretched area doesn't thicken the lines.
    const double W = size.width(), H = size.height(), S = std::min(W, H);
    const double m = 0.06 * S, w = 0.018 * S;
    Figures f;
    f.shaft = QRectF(QPointF(15 + m, 0.395 * H), QPointF(0.4 * W + 15 + m, 0.395 * H + 0.28 * H));
    // For 255 by 159.375 this is 84.47 - 9.56 = 74.91. The upper wall then ends at 59.47, half a
    // pixel below the hole's top at 58.97, and the lower wall starts exactly at the hole's bottom.
    const double wallH = 0.53 * H - m;
    f.upperWall = QRectF(QPointF(0.62 * W, m - 25), QPointF(0.62 * W + 0.32 * W, (m - 25) + wallH));
    f.hole = QRectF(QPointF(0.62 * W, 0.37 * H), QPointF(0.62 * W + 0.32 * W, 0.37 * H + 0.32 * H));
    f.lowerWall = QRectF(QPointF(0.62 * W, 0.69 * H), QPointF(0.62 * W + 0.32 * W, 0.69 * H + wallH));
    f.centreLine = QLineF(m, 0.54 * H, W - m, 0.54 * H);
    f.outlineWidth = w;
    f.hatchWidth = w / 2;
    f.lineWidth = 0.4 * w;
    f.shaftFont = 0.09 * S;
    f.boreFont = 0.085 * S;
    return f;
}

std::vector<QLineF> TolerancePainter::hatchLines(const QRectF &r) {
    std::vector<QLineF> out;
    const double h = r.height();
    // Without height the step below would be zero or negative and the loop would not end.
    if (h <= 0) return out;
    // Each stroke leans left by the full height on its way up, so starting one height beyond the
    // right edge covers the upper right corner. Strokes overrun the rectangle, and the caller has
    // to clip them.
    for (double x = r.right() + h; x > r.left() + 0.0001; x -= 0.09 * h)
        out.emplace_back(QPointF(x, r.bottom() + 1), QPointF(x - h, r.top() - 1));
    return out;
}

std::vector<QLineF> TolerancePainter::dashes(QPointF a, QPointF b, double dash, double gap) {
    std::vector<QLineF> out;
    const double len = QLineF(a, b).length();
    // Guards the division by the length and a loop that would not advance.
    if (len <= 0 || dash + gap <= 0) return out;
    const QPointF u = (b - a) / len;
    for (double s = 0; s < len; s += dash + gap) {
        // Cuts a dash that would run past b; a line that ends within a gap simply stops at the
        // previous dash.
        const double e = std::clamp(s + dash, 0.0, len);
        out.emplace_back(a + u * s, a + u * e);
    }
    return out;
}

namespace {

void _centredText(QPainter &p, QPointF centre, const QColor &colour, const QString &text, double size) {
    QFont font = p.font();
    // Pixel sizes must be positive whole numbers: 14.34 becomes 14, and a tiny area still gets 1.
    font.setPixelSize(std::max(1, int(std::lround(size))));
    font.setWeight(QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    p.setFont(font);
    p.setPen(colour);
    const QFontMetricsF fm(font);
    const QSizeF box(fm.horizontalAdvance(text), fm.height());
    // Raised by 12 pixels, because the dashed line runs close to the middle of both shapes and
    // would cross the words.
    p.drawText(QRectF(centre - QPointF(box.width() / 2, box.height() / 2 + 12), box), Qt::AlignCenter, text);
}

}  // namespace

void TolerancePainter::paint(QPainter &p, const QSizeF &size) const {
    const Figures f = figures(size);
    const auto &t = i18n::t().features.isoTolerance.types;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPen outline(_c.outline, f.outlineWidth);
    auto framed = [&](const QRectF &r) {
        QPainterPath path;
        path.addRoundedRect(r, 1, 1);
        return path;
    };
    // Each shape is filled without a pen and outlined afterwards, which lets the hatching go
    // between a wall's fill and its outline.
    p.setPen(Qt::NoPen);
    p.setBrush(_c.shaft);
    p.drawPath(framed(f.shaft));
    p.setBrush(Qt::NoBrush);
    p.setPen(outline);
    p.drawPath(framed(f.shaft));

    p.setPen(Qt::NoPen);
    p.setBrush(_c.wall);
    p.drawRect(f.upperWall);
    p.drawRect(f.lowerWall);
    QPen hatch(_c.hatch, f.hatchWidth, Qt::SolidLine, Qt::SquareCap);
    for (const QRectF &wall : {f.upperWall, f.lowerWall}) {
        p.save();
        // Intersecting keeps any clip the caller has set; the restore drops this one before the
        // outlines, whose outer half lies outside the wall.
        p.setClipRect(wall, Qt::IntersectClip);
        p.setPen(hatch);
        for (const QLineF &l : hatchLines(wall)) p.drawLine(l);
        p.restore();
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(outline);
    p.drawPath(framed(f.upperWall));
    p.drawPath(framed(f.lowerWall));
    p.setPen(Qt::NoPen);
    p.setBrush(_c.hole);
    p.drawPath(framed(f.hole));
    p.setBrush(Qt::NoBrush);
    p.setPen(outline);
    p.drawPath(framed(f.hole));

    p.setPen(QPen(_c.line, f.lineWidth, Qt::SolidLine, Qt::SquareCap));
    const double w = f.outlineWidth;
    for (const QLineF &d : dashes(f.centreLine.p1(), f.centreLine.p2(), 2.3 * w, 1.5 * w)) p.drawLine(d);

    _centredText(p, f.shaft.center(), _c.text, t.shaft, f.shaftFont);
    _centredText(p, f.hole.center(), _c.text, t.bore, f.boreFont);
    p.restore();
}

namespace {

// The walls reach 25 pixels past the area's top and bottom: the widget keeps
// that band around the area, and the painter draws the area inside it.
constexpr int _band = 30;

class _Banded : public CalculatorPainter {
public:
    explicit _Banded(TolerancePainter inner) : _inner(std::move(inner)) {}
    void paint(QPainter &p, const QSizeF &size) const override {
        p.save();
        p.translate(0, _band);
        // A widget 220 high passes on 220 - 60 = 160, so the inner painter measures only the area
        // without the bands.
        _inner.paint(p, QSizeF(size.width(), size.height() - 2 * _band));
        p.restore();
    }
    bool shouldRepaint(const CalculatorPainter &) const override { return false; }
    TolerancePainter _inner;
};

std::unique_ptr<CalculatorPainter> _painter() {
    return std::make_unique<_Banded>(TolerancePainter(TolerancePainter::themeColors()));
}

}  // namespace

ToleranceDiagram::ToleranceDiagram(QWidget *parent) : QWidget(parent) {
    _box = new PaintBox(_painter(), true, this);
    connect(&veltraui::ThemeManager::instance(), &veltraui::ThemeManager::changed, this, [this] {
        // The painter never asks for a repaint; a new theme needs a new raster.
        delete _box;
        _box = new PaintBox(_painter(), true, this);
        // The widget's size hasn't changed, so no resize event will place the new box, and a child
        // added to a visible parent stays hidden until shown.
        _box->setGeometry(rect());
        _box->show();
    });
}

int ToleranceDiagram::heightForWidth(int w) const { return int(std::ceil(w / aspectRatio)) + 2 * _band; }

// At 255 wide the area rounds up to 160, and the two bands bring the height to 220.
QSize ToleranceDiagram::sizeHint() const { return {255, heightForWidth(255)}; }

// The cast holds because both places that create the box use _painter(), which builds a _Banded.
// The pointer is valid only until the next theme change deletes the box.
const TolerancePainter *ToleranceDiagram::painter() const { return &static_cast<const _Banded *>(_box->painter())->_inner; }

void ToleranceDiagram::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The box fills the whole widget, bands included, as the wrapper painter subtracts them
    // itself.
    _box->setGeometry(rect());
}

}  // namespace veltra_edit::iso_tolerance
