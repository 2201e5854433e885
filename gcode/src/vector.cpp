/*
 * Derives a new point from an old one and optional axis values, and formats points as text with
 * three decimals.
 */
#include "gcode/vector.h"

#include "gcode/text_forms.h"

namespace gcode {

Vec3 withAbsolute(const Vec3 &v, std::optional<double> x, std::optional<double> y, std::optional<double> z) {
    return {x.value_or(v.x), y.value_or(v.y), z.value_or(v.z)};
}

// An absent axis adds 0: (1, 2, 3) with only y = 5 gives (1, 7, 3).
Vec3 withIncremental(const Vec3 &v, std::optional<double> x, std::optional<double> y, std::optional<double> z) {
    return {v.x + x.value_or(0.0), v.y + y.value_or(0.0), v.z + z.value_or(0.0)};
}

QString str(const Vec3 &v) {
    return QLatin1Char('[') + formatFixed3(v.x) + QLatin1String(", ") + formatFixed3(v.y) + QLatin1String(", ") +
           formatFixed3(v.z) + QLatin1Char(']');
}

}  // namespace gcode
