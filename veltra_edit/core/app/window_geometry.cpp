#include "veltra_edit/core/app/window_geometry.h"

#include <algorithm>

namespace veltra_edit {

namespace {

// The display a window at `at` (nothing: where the system puts it, on the
// first display) overlaps most; nothing when no display reports an area.
const QRectF *_displayOf(const std::optional<QPointF> &at, QSizeF size, const std::vector<QRectF> &visibleAreas) {
    const QRectF *best = nullptr;
    double bestOverlap = -1;
    for (const QRectF &v : visibleAreas) {
        if (v.isEmpty()) continue;
        if (!at) return &v;
        const QRectF overlap = QRectF(*at, size).intersected(v);
        const double area = overlap.isEmpty() ? 0 : overlap.width() * overlap.height();
        if (area > bestOverlap) best = &v, bestOverlap = area;
    }
    return best;
}

}  // namespace

bool validateScreenPos(QPointF offset, QSizeF size, const std::vector<QRectF> &visibleAreas) {
    for (const QRectF &v : visibleAreas) {
        if (v.isEmpty()) continue;
        if (offset.x() + size.width() >= v.x() && offset.x() <= v.x() + v.width() &&
            offset.y() + size.height() >= v.y() && offset.y() <= v.y() + v.height())
            return true;
    }
    return false;
}

WindowPlacement placeWindow(const settings::Window &stored, double currentDpr, const std::vector<QRectF> &visibleAreas) {
    WindowPlacement p;
    const QSizeF size = stored.size();
    p.size = QSizeF(std::max(size.width(), minWindowWidth), std::max(size.height(), minWindowHeight));
    if (const auto pos = stored.position(currentDpr)) {
        if (validateScreenPos(*pos, size, visibleAreas)) p.moveTo = *pos;
        else p.centre = true;
    }
    // A size stored at another scale (or on a larger display) may not fit any
    // more: its caption buttons would be out of reach. It shrinks to the
    // available area of the display it is placed on, even below the minimum,
    // and a dimension that had to shrink starts at that area's edge.
    if (const QRectF *area = _displayOf(p.moveTo, p.size, visibleAreas)) {
        if (p.size.width() > area->width()) {
            p.size.setWidth(area->width());
            if (p.moveTo) p.moveTo->setX(area->x());
        }
        if (p.size.height() > area->height()) {
            p.size.setHeight(area->height());
            if (p.moveTo) p.moveTo->setY(area->y());
        }
    }
    p.maximized = stored.maximized.value_or(false);
    return p;
}

void storeWindow(settings::Window &w, bool maximized, QSizeF size, QPointF position, double dpr) {
    if (maximized) {
        w.x = position.x();
        w.y = position.y() + 8;
    } else {
        w.width = size.width();
        w.height = size.height();
        w.x = position.x();
        w.y = position.y();
    }
    w.dpr = dpr;
    w.maximized = maximized;
}

}  // namespace veltra_edit
