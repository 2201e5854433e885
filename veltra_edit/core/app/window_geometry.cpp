#include "veltra_edit/core/app/window_geometry.h"

#include <algorithm>

namespace veltra_edit {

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
