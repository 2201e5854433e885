#include "veltraui/icons/veltra_icons.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPathStroker>
#include <QScreen>

namespace veltraui {

namespace {

// A stroke of the glyph's line work turned into a filled outline, so that
// the whole glyph is one path filled once (overlaps merge under non-zero).
QPainterPath _outline(const QPainterPath &centreLine, qreal width, Qt::PenCapStyle cap = Qt::FlatCap) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(cap);
    stroker.setJoinStyle(Qt::MiterJoin);
    return stroker.createStroke(centreLine);
}

// The fit symbol: a bore (two walls), the shaft in it with its rounded end,
// and the upper and lower limit marks at the right, read "+" and "−".
QPainterPath _isoTolerance() {
    QPainterPath glyph;
    glyph.setFillRule(Qt::WindingFill);
    // Bore walls: two bars across the upper and lower part.
    glyph.addRect(64, 160, 640, 96);
    glyph.addRect(64, 768, 640, 96);
    // Shaft: a solid bar with a rounded end, clear of the walls.
    QPainterPath shaft;
    shaft.addRoundedRect(QRectF(160, 336, 544, 352), 64, 64);
    glyph.addPath(shaft);
    // Centre line through the shaft's axis, drawn as a hole in the shaft.
    QPainterPath axis;
    axis.addRect(208, 496, 448, 32);
    glyph = glyph.subtracted(axis);
    // Limit marks: "+" above, "−" below, at the right edge.
    QPainterPath plus;
    plus.moveTo(800, 240);
    plus.lineTo(992, 240);
    plus.moveTo(896, 144);
    plus.lineTo(896, 336);
    glyph.addPath(_outline(plus, 72));
    QPainterPath minus;
    minus.moveTo(800, 784);
    minus.lineTo(992, 784);
    glyph.addPath(_outline(minus, 72));
    // The bracket that joins the two limits: the tolerance zone.
    QPainterPath zone;
    zone.moveTo(760, 400);
    zone.lineTo(840, 400);
    zone.lineTo(840, 624);
    zone.lineTo(760, 624);
    glyph.addPath(_outline(zone, 56));
    return glyph.simplified();
}

}  // namespace

QPainterPath veltraIconPath(char16_t codePoint) {
    switch (codePoint) {
    case veltraGlyph::isoTolerance: {
        static const QPainterPath path = _isoTolerance();
        return path;
    }
    default:
        return {};
    }
}

QPixmap veltraIconPixmap(char16_t codePoint, const QColor &colour, int size) {
    const qreal dpr = qGuiApp && qGuiApp->primaryScreen() ? qGuiApp->primaryScreen()->devicePixelRatio() : 1.0;
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    const QPainterPath path = veltraIconPath(codePoint);
    if (path.isEmpty()) {
        qWarning("veltraui: VeltraIcons has no glyph U+%04X", unsigned(codePoint));
        return pm;
    }
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 1024.0, size / 1024.0);
    p.fillPath(path, colour);
    return pm;
}

QIcon veltraIcon(char16_t codePoint, const QColor &colour, int size) {
    QIcon icon;
    // Two resolutions, so that menus that ask for a larger icon get it sharp.
    icon.addPixmap(veltraIconPixmap(codePoint, colour, size), QIcon::Normal);
    icon.addPixmap(veltraIconPixmap(codePoint, colour, size * 2), QIcon::Normal);
    return icon;
}

}  // namespace veltraui
