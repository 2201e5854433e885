/*
 * Builds boxes from pairs of points and merges them side by side, with NaN and signed zeros
 * ordered by fixed rules. Merging keeps the lower left and bottom and the higher right and top,
 * and normalize is for the end, since a side it has set to 0 would count as a real one in a later
 * update.
 */
#include "gcode/boundary_box.h"

#include "gcode/text_forms.h"

#include <cmath>

namespace gcode {

double boxMin(double a, double b) {
    // A NaN on either side wins, so it stays visible in the box.
    if (std::isnan(a) || std::isnan(b)) {
        return std::nan("");
    }
    if (a == b) {
        // -0.0 == 0.0 holds, so the sign decides: boxMin(0.0, -0.0) gives -0.0, boxMax gives 0.0.
        return std::signbit(a) ? a : b;
    }
    return a < b ? a : b;
}

double boxMax(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) {
        return std::nan("");
    }
    if (a == b) {
        return std::signbit(a) ? b : a;
    }
    return a > b ? a : b;
}

BoundaryBox BoundaryBox::fromVector(const Vec2 &a, const Vec2 &b) {
    BoundaryBox box;
    box.left = boxMin(a.x, b.x);
    box.right = boxMax(a.x, b.x);
    box.top = boxMax(a.y, b.y);
    box.bottom = boxMin(a.y, b.y);
    return box;
}

BoundaryBox BoundaryBox::update(const BoundaryBox &other) const {
    BoundaryBox box;
    box.left = boxMin(left, other.left);
    box.right = boxMax(right, other.right);
    box.top = boxMax(top, other.top);
    box.bottom = boxMin(bottom, other.bottom);
    return box;
}

BoundaryBox BoundaryBox::normalize() const {
    BoundaryBox box = *this;
    if (box.left == maxFinite) {
        box.left = 0;
    }
    if (box.right == -maxFinite) {
        box.right = 0;
    }
    if (box.top == -maxFinite) {
        box.top = 0;
    }
    if (box.bottom == maxFinite) {
        box.bottom = 0;
    }
    return box;
}

QString BoundaryBox::toString() const {
    return QStringLiteral("BoundingBox(L:") + formatNumber(left) + QStringLiteral(", T:") + formatNumber(top) +
           QStringLiteral(", R:") + formatNumber(right) + QStringLiteral(", B:") + formatNumber(bottom) +
           QLatin1Char(')');
}

}  // namespace gcode
