#include "veltra_edit/features/tool_threading/thread_paint.h"

#include "veltra_edit/features/tool_threading/line_art.h"

#include <QPolygonF>

#include <cmath>

namespace veltra_edit::threading {

namespace la = line_art;

namespace {

constexpr qreal _thick = 9;
constexpr qreal _thin = 4.5;

void _fill(QPainter &painter, const QTransform &map, const std::vector<QPainterPath> &paths, const QColor &color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(map, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    for (const QPainterPath &p : paths) painter.drawPath(p);
    painter.restore();
}

QPainterPath _polygon(const QPolygonF &points) {
    QPainterPath p;
    p.addPolygon(points);
    p.closeSubpath();
    return p;
}

// Outline of a section plus its hatching, as one filled shape.
QPainterPath _section(const QPainterPath &region, qreal spacing, qreal angle, qreal outline, qreal hatchWidth) {
    QPainterPath shape = la::hatch(region, spacing, angle, hatchWidth);
    shape.addPath(la::stroke(region, outline));
    return shape.simplified();
}

QPainterPath _arc(QPointF centre, qreal radius, qreal startDeg, qreal sweepDeg, qreal width) {
    QPainterPath a;
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    a.arcMoveTo(box, startDeg);
    a.arcTo(box, startDeg, sweepDeg);
    return la::stroke(a, width);
}

QPointF _arcPoint(QPointF centre, qreal radius, qreal deg) {
    const qreal r = deg * M_PI / 180;
    return centre + QPointF(radius * std::cos(r), -radius * std::sin(r));
}

}  // namespace

// --- LeftColumnPaint -------------------------------------------------------

QTransform LeftColumnPaint::mapping(const QSizeF &size) {
    return QTransform::fromScale(size.width() / 1024.0, size.height() / 1024.0);
}

std::vector<QPainterPath> LeftColumnPaint::paths() {
    // The 60° profile: pitch 190, thread height 130 (flank run 75 = 130 tan 30°),
    // flats of 20 at crest and root.
    constexpr qreal x0 = 130, pitch = 190, crest = 500, root = 630, gap = 6;
    QPolygonF bolt, nut;
    for (int k = 0; k < 4; ++k) {
        const qreal x = x0 + k * pitch;
        bolt << QPointF(x, root) << QPointF(x + 20, root) << QPointF(x + 95, crest) << QPointF(x + 115, crest);
    }
    bolt << QPointF(x0 + 4 * pitch, root);
    nut = bolt.translated(0, -gap);
    const qreal right = x0 + 4 * pitch;

    QPolygonF boltRegion = bolt;
    boltRegion << QPointF(right, 860) << QPointF(x0, 860);
    QPainterPath boltShape = _polygon(boltRegion).intersected(_polygon(QRectF(300, 0, 1024, 1024)));
    QPolygonF nutRegion = nut;
    nutRegion << QPointF(right, 380) << QPointF(x0, 380);
    QPainterPath nutSection = _polygon(nutRegion);

    std::vector<QPainterPath> out;
    // Line work: the nut seen from outside above the break line, both sections.
    QPainterPath work;
    QPainterPath hex;
    hex.moveTo(x0, 380);
    hex.lineTo(x0, 230);
    hex.quadTo(x0, 200, x0 + 30, 200);
    hex.lineTo(right - 30, 200);
    hex.quadTo(right, 200, right, 230);
    hex.lineTo(right, 380);
    work.addPath(la::stroke(hex, _thick));
    work.addPath(la::segment({x0 + 190, 200}, {x0 + 190, 380}, _thin));
    work.addPath(la::segment({right - 190, 200}, {right - 190, 380}, _thin));
    QPainterPath wave;
    wave.moveTo(x0, 380);
    for (int i = 0; i < 8; ++i) {
        const qreal xa = x0 + i * (right - x0) / 8;
        const qreal xb = x0 + (i + 1) * (right - x0) / 8;
        wave.cubicTo(xa + (xb - xa) / 3, 368, xa + 2 * (xb - xa) / 3, 392, xb, 380);
    }
    work.addPath(la::stroke(wave, _thin));
    work.addPath(_section(nutSection, 26, 45, _thick, _thin * 0.8));
    work.addPath(_section(boltShape, 26, -45, _thick, _thin * 0.8));
    // Reference lines: crest, pitch and root line run past the bolt.
    work.addPath(la::segment({right, crest}, {1010, crest}, _thin));
    work.addPath(la::segment({right, root}, {970, root}, _thin));
    work.addPath(la::segment({60, root - gap}, {x0, root - gap}, _thin));
    out.push_back(work);

    // P between two neighbouring crests of the nut, above it.
    QPainterPath p = la::segment({x0 + 105, 190}, {x0 + 105, 110}, _thin);
    p.addPath(la::segment({x0 + 295, 190}, {x0 + 295, 110}, _thin));
    p.addPath(la::dimension({x0 + 105, 130}, {x0 + 295, 130}, _thin));
    p.addPath(la::label(QStringLiteral("P"), {x0 + 200 - la::labelWidth(QStringLiteral("P"), 48) / 2, 110}, 48));
    out.push_back(p);
    // The flank angle of the free nut tooth at the left.
    const QPointF apex(x0 + 10, root - gap + 10 / std::tan(M_PI / 6));
    QPainterPath angle = _arc(apex, 120, 60, 60, _thin);
    angle.addPath(la::label(QString::fromUtf8("60°"), {20, 560}, 40));
    out.push_back(angle);
    // Diameters from the bottom edge up to their lines.
    out.push_back(la::dimension({995, 1010}, {995, crest}, _thin, false));
    out.push_back(la::label(QStringLiteral("d=D"), {982, 990}, 36, 90));
    out.push_back(la::dimension({950, 1010}, {950, root}, _thin, false));
    out.push_back(la::label(QStringLiteral("d_3"), {937, 1000}, 36, 90));
    out.push_back(la::dimension({910, crest}, {910, root - gap}, _thin));
    out.push_back(la::label(QStringLiteral("H_1"), {898, 470}, 34, 90));
    out.push_back(la::dimension({230, 1010}, {230, (crest + root) / 2}, _thin, false));
    out.push_back(la::label(QStringLiteral("d_2=D_2"), {215, 990}, 36, 90));
    out.push_back(la::dimension({100, 1010}, {100, root - gap}, _thin, false));
    out.push_back(la::label(QStringLiteral("D_1"), {85, 900}, 36, 90));
    out.push_back(la::segment({220, (crest + root) / 2}, {300, (crest + root) / 2}, _thin));
    // r: the rounded root of the bolt.
    QPainterPath r = la::segment({x0 + 2 * pitch + 10, root + 6}, {x0 + 2 * pitch + 90, 900}, _thin);
    r.addPath(la::label(QStringLiteral("r"), {x0 + 2 * pitch + 96, 950}, 40));
    out.push_back(r);
    return out;
}

void LeftColumnPaint::paint(QPainter &painter, const QSizeF &size) const {
    static const std::vector<QPainterPath> art = paths();
    _fill(painter, mapping(size), art, color);
}

bool LeftColumnPaint::shouldRepaint(const CalculatorPainter &old) const {
    const auto *o = dynamic_cast<const LeftColumnPaint *>(&old);
    return !o || o->color != color;
}

// --- DrillPaint ------------------------------------------------------------

QTransform DrillPaint::mapping(const QSizeF &size) {
    // Cover: the larger of the two factors, then placed by the alignment;
    // for a size of the frame's own ratio both factors agree.
    const qreal sx = size.width() / 300.0, sy = size.height() / 450.0;
    const qreal s = std::max(sx, sy);
    QTransform t;
    const qreal dx = (size.width() - 300 * s) / 2, dy = (size.height() - 450 * s) / 2;
    t.translate(dx, dy);
    t.scale(s, s);
    return t;
}

std::vector<QPainterPath> DrillPaint::paths() {
    std::vector<QPainterPath> out;
    QPainterPath work;
    // Workpiece in section, bore chamfered at both ends.
    QPainterPath left = _polygon(QPolygonF{{20, 170}, {98, 170}, {110, 184}, {110, 376}, {98, 390}, {20, 390}});
    QPainterPath right = _polygon(QPolygonF{{202, 170}, {280, 170}, {280, 390}, {202, 390}, {190, 376}, {190, 184}});
    work.addPath(_section(left, 16, 45, 5, 2.4));
    work.addPath(_section(right, 16, 45, 5, 2.4));
    // The twist drill standing in the bore: shank, flutes and point.
    QPainterPath drill = _polygon(QPolygonF{{120, 20}, {180, 20}, {180, 300}, {150, 330}, {120, 300}});
    work.addPath(la::stroke(drill, 5));
    for (int i = 0; i < 7; ++i) {
        const qreal y = 110 + i * 30;
        work.addPath(la::segment({120, y + 18}, {180, y - 12}, 3));
    }
    work.addPath(la::segment({150, 10}, {150, 60}, 2));
    // The bore's dimension below the workpiece.
    work.addPath(la::segment({110, 392}, {110, 440}, 2.4));
    work.addPath(la::segment({190, 392}, {190, 440}, 2.4));
    work.addPath(la::dimension({110, 428}, {190, 428}, 2.4));
    out.push_back(work.simplified());
    out.push_back(la::label(QString(QChar(0x00D8)), {150 - la::labelWidth(QString(QChar(0x00D8)), 26) / 2, 420}, 26));
    return out;
}

void DrillPaint::paint(QPainter &painter, const QSizeF &size) const {
    static const std::vector<QPainterPath> art = paths();
    _fill(painter, mapping(size), art, color);
}

bool DrillPaint::shouldRepaint(const CalculatorPainter &old) const {
    const auto *o = dynamic_cast<const DrillPaint *>(&old);
    return !o || o->alignment != alignment;
}

// --- RightFiletorPaint -----------------------------------------------------

QTransform RightFiletorPaint::mapping(const QSizeF &size) {
    if (size.width() <= 0 || size.height() <= 0) return QTransform::fromScale(0, 0);
    return QTransform::fromScale(size.width() / 1024.0, size.height() / 1536.0);
}

std::vector<QPainterPath> RightFiletorPaint::paths() {
    // Rounded profile: a cosine of pitch 141 between the crest line (604)
    // and the root line (760), the nut's teeth 8 units above the bolt's.
    constexpr qreal pitch = 141, crest = 604, root = 760, mid = (crest + root) / 2, amp = (root - crest) / 2;
    auto profile = [&](qreal from, qreal to, qreal lift) {
        QPolygonF line;
        for (qreal x = from; x <= to + 0.01; x += 4)
            line << QPointF(x, mid - lift + amp * std::cos(2 * M_PI * (x - 430) / pitch));
        return line;
    };
    std::vector<QPainterPath> out;
    QPainterPath work;
    // Nut: seen from outside above the break line (y 540), in section below.
    QPainterPath top;
    top.addRoundedRect(QRectF(162, 303, 538, 70), 35, 35);
    work.addPath(la::stroke(top, 11));
    QPainterPath sides;
    sides.moveTo(170, 373);
    sides.quadTo(162, 456, 170, 540);
    sides.moveTo(692, 373);
    sides.quadTo(700, 456, 692, 540);
    work.addPath(la::stroke(sides, 11));
    QPainterPath wave;
    wave.moveTo(162, 540);
    for (int i = 0; i < 6; ++i) {
        const qreal xa = 162 + i * 538.0 / 6, xb = 162 + (i + 1) * 538.0 / 6;
        wave.cubicTo(xa + (xb - xa) / 3, 526, xa + 2 * (xb - xa) / 3, 554, xb, 540);
    }
    work.addPath(la::stroke(wave, 6));
    QPolygonF nut = profile(170, 692, 8);
    nut << QPointF(692, 540) << QPointF(170, 540);
    work.addPath(_section(_polygon(nut), 34, 45, 11, 6));
    // Bolt: its end at x 390, the thread along its upper edge.
    QPolygonF bolt = profile(390, 808, 0);
    bolt << QPointF(808, 1032) << QPointF(390, 1032);
    const QPainterPath boltShape = _polygon(bolt);
    work.addPath(la::stroke(boltShape, 11));
    work.addPath(la::hatch(boltShape.intersected(_polygon(QRectF(390, 0, 150, 1100))), 34, -45, 6));
    // Reference lines: crest, root and pitch line.
    work.addPath(la::segment({808, crest}, {995, crest}, 6));
    work.addPath(la::segment({808, root}, {908, root}, 6));
    work.addPath(la::segment({216, mid}, {802, mid}, 6));
    // P between two neighbouring teeth of the nut.
    work.addPath(la::segment({218, 590}, {218, 480}, 6));
    work.addPath(la::segment({218 + pitch, 590}, {218 + pitch, 480}, 6));
    work.addPath(la::dimension({218, 505}, {218 + pitch, 505}, 6));
    // The flank angle across one tooth of the nut at the left.
    const QPointF apex(290 + pitch / 2 - 10, 560);
    work.addPath(_arc(apex, 95, -60, -60, 6));
    work.addPath(la::arrowHead(_arcPoint(apex, 95, -60), _arcPoint(apex, 95, -70), 26, 9));
    work.addPath(la::arrowHead(_arcPoint(apex, 95, -120), _arcPoint(apex, 95, -110), 26, 9));
    // H from the crest to the root line, d₃ below it.
    work.addPath(la::dimension({887, crest}, {887, root}, 6));
    work.addPath(la::dimension({887, 972}, {887, root}, 6, false));
    // d₂ = D₂ up to the pitch line; the leaders of r.
    work.addPath(la::dimension({235, 1029}, {235, mid + 3}, 6, false));
    work.addPath(la::segment({570, 445}, {480, 595}, 6));
    work.addPath(la::dimension({310, 941}, {350, 748}, 6, false));
    out.push_back(work.simplified());

    out.push_back(la::label(QStringLiteral("P"), {337, 497}, 62));
    out.push_back(la::label(QStringLiteral("A"), {378, 624}, 56, 90));
    out.push_back(la::label(QStringLiteral("H"), {872, 695}, 40, 90));
    out.push_back(la::label(QStringLiteral("r"), {516, 465}, 40, 20));
    out.push_back(la::label(QStringLiteral("d_2=D_2"), {188, 1030}, 56, 90));
    out.push_back(la::label(QStringLiteral("d_3"), {884, 931}, 56, 90));
    out.push_back(la::label(QStringLiteral("r"), {263, 880}, 38));
    out.push_back(la::label(QStringLiteral("r"), {208, 762}, 38, 90));
    // The long arrow of d = D from the lower edge to the crest line.
    out.push_back(la::dimension({980, 1030}, {980, crest}, 8, false));
    out.push_back(la::label(QStringLiteral("d=D"), {969, 991}, 56, 90));
    // Hatch strokes of the bolt's far side, clear of the outline.
    out.push_back(la::hatch(boltShape.intersected(_polygon(QRectF(540, 776, 268, 256))), 34, -45, 6));
    return out;
}

void RightFiletorPaint::paint(QPainter &painter, const QSizeF &size) const {
    static const std::vector<QPainterPath> art = paths();
    _fill(painter, mapping(size), art, color);
}

}  // namespace veltra_edit::threading
