#pragma once

// An axis-parallel rectangle of the XY plane in millimetres (Y up: `top` is
// the largest y). A value: every operation returns a new box.

#include "gcode/vector.h"

#include <QString>

#include <limits>

namespace gcode {

struct BoundaryBox {
    static constexpr double maxFinite = std::numeric_limits<double>::max();

    // The empty box: every side unset, so that any union replaces it.
    double left = maxFinite;
    double right = -maxFinite;
    double top = -maxFinite;
    double bottom = maxFinite;

    friend bool operator==(const BoundaryBox &, const BoundaryBox &) = default;

    static BoundaryBox fromVector(const Vec2 &a, const Vec2 &b);
    BoundaryBox update(const BoundaryBox &other) const;
    // Unset sides become 0.
    BoundaryBox normalize() const;
    // "BoundingBox(L:0.0, T:25.0, R:40.5, B:-3.0)".
    QString toString() const;
};

// min and max as the box needs them: -0 is smaller than +0, and a NaN
// operand gives NaN, so that a broken coordinate shows in the box instead of
// being silently dropped.
double boxMin(double a, double b);
double boxMax(double a, double b);

}  // namespace gcode
