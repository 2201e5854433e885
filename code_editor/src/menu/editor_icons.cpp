/*
 * Paints the editor's symbols as strokes and hands them out as pixmaps or icons. editorIconPixmap
 * looks in the application-wide QPixmapCache first and draws only on a miss. editorIcon calls it
 * for two pixel ratios, each in the normal and a faded colour, and bundles the results.
 */
#include "code_editor/src/menu/editor_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

namespace code_editor {

QPixmap editorIconPixmap(EditorIcon icon, int size, const QColor& color, qreal dpr)
{
    // Every editor draws the same few icons (its find bar, its menus): drawn
    // once and shared, rather than some 100 KB of pixmaps a tab.
    const QString key = QStringLiteral("code_editor-icon-%1-%2-%3-%4")
                            .arg(int(icon))
                            .arg(size)
                            .arg(color.rgba64(), 16, 16, QLatin1Char('0'))
                            .arg(dpr);
    // The key includes the alpha channel, so the faded variant gets its own entry. The cache may
    // drop entries when full, in which case the symbol is simply drawn again.
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    // For size 12 at ratio 2 this allocates 24 x 24 device pixels. Setting the ratio before the
    // painter starts lets it work in 12 logical units, and the scale of 0.75 then maps the 16-unit
    // grid onto them.
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, true);
    // Drawn on a 16-unit grid and scaled to the requested size.
    p.scale(size / 16.0, size / 16.0);
    // The width is scaled too: at size 12 the line is 1.3 * 0.75 = 0.975 logical px wide.
    QPen pen(color, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (icon) {
    case EditorIcon::copy:
        p.drawRoundedRect(QRectF(5, 4.5, 8, 10), 1.5, 1.5);
        p.drawPolyline(QPolygonF({QPointF(3, 11.5), QPointF(3, 3), QPointF(4.5, 1.5), QPointF(10, 1.5)}));
        break;
    case EditorIcon::cut:
        p.drawEllipse(QRectF(2, 10, 4, 4));
        p.drawEllipse(QRectF(10, 10, 4, 4));
        p.drawLine(QPointF(5.5, 10.5), QPointF(11, 1.5));
        p.drawLine(QPointF(10.5, 10.5), QPointF(5, 1.5));
        break;
    case EditorIcon::paste:
        p.drawRoundedRect(QRectF(3, 3, 10, 11.5), 1.5, 1.5);
        p.drawRoundedRect(QRectF(5.5, 1.5, 5, 3), 1, 1);
        break;
    case EditorIcon::deleteIcon:
        p.drawLine(QPointF(2, 4), QPointF(14, 4));
        p.drawPolyline(QPolygonF({QPointF(6, 4), QPointF(6, 2), QPointF(10, 2), QPointF(10, 4)}));
        p.drawPolyline(QPolygonF({QPointF(3.5, 4), QPointF(4.5, 14.5), QPointF(11.5, 14.5), QPointF(12.5, 4)}));
        p.drawLine(QPointF(7, 7), QPointF(7, 12));
        p.drawLine(QPointF(9, 7), QPointF(9, 12));
        break;
    case EditorIcon::selectAll: {
        QPen dashed = pen;
        // Dash lengths are multiples of the pen width, so 1.5 means 1.95 grid units here.
        dashed.setDashPattern({1.5, 1.5});
        p.setPen(dashed);
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        p.setPen(pen);
        p.drawRect(QRectF(5, 5, 6, 6));
        break;
    }
    case EditorIcon::chevronRight:
        p.drawPolyline(QPolygonF({QPointF(6, 2.5), QPointF(11.5, 8), QPointF(6, 13.5)}));
        break;
    case EditorIcon::chevronDown:
        p.drawPolyline(QPolygonF({QPointF(2.5, 5.5), QPointF(8, 11), QPointF(13.5, 5.5)}));
        break;
    case EditorIcon::arrowUp:
        p.drawLine(QPointF(8, 14), QPointF(8, 2));
        p.drawPolyline(QPolygonF({QPointF(3, 7), QPointF(8, 2), QPointF(13, 7)}));
        break;
    case EditorIcon::arrowDown:
        p.drawLine(QPointF(8, 2), QPointF(8, 14));
        p.drawPolyline(QPolygonF({QPointF(3, 9), QPointF(8, 14), QPointF(13, 9)}));
        break;
    case EditorIcon::close:
        p.drawLine(QPointF(3, 3), QPointF(13, 13));
        p.drawLine(QPointF(13, 3), QPointF(3, 13));
        break;
    case EditorIcon::info:
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.drawLine(QPointF(8, 7), QPointF(8, 11.5));
        // A point takes the pen's width and round cap, so this draws a dot 1.8 units across.
        p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap));
        p.drawPoint(QPointF(8, 4.8));
        break;
    case EditorIcon::more:
        p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
        for (double x : {3.5, 8.0, 12.5})
            p.drawPoint(QPointF(x, 8));
        break;
    }
    // Painting has to end before the pixmap is copied into the cache.
    p.end();
    QPixmapCache::insert(key, pm);
    return pm;
}

QIcon editorIcon(EditorIcon icon, int size, const QColor& color)
{
    QIcon result;
    QColor faded = color;
    // Scales the colour's own alpha: 1.0 becomes 0.35 and 0.5 becomes 0.175.
    faded.setAlphaF(color.alphaF() * 0.35);
    for (const qreal dpr : {1.0, 2.0}) {
        result.addPixmap(editorIconPixmap(icon, size, color, dpr));
        result.addPixmap(editorIconPixmap(icon, size, faded, dpr), QIcon::Disabled);
    }
    return result;
}

} // namespace code_editor
