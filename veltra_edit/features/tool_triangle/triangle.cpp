#include "veltra_edit/features/tool_triangle/triangle.h"

#include "veltra_edit/features/tool_threading/decimal_text.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace veltra_edit::triangle {

namespace {

size_t _hash(const Point &p)
{
    // + 0.0 turns -0 into +0, so that points equal by == hash alike.
    const size_t hx = std::hash<double>{}(p.x + 0.0);
    const size_t hy = std::hash<double>{}(p.y + 0.0);
    return hx ^ (hy * 0x9E3779B97F4A7C15ull);
}

} // namespace

double distanceTo(const Point &p, const Point &q)
{
    const double dx = q.x - p.x;
    const double dy = q.y - p.y;
    return std::sqrt(dx * dx + dy * dy);
}

Point Triangle::min() const
{
    return {std::min({_a.x, _b.x, _c.x}), std::min({_a.y, _b.y, _c.y})};
}

Point Triangle::max() const
{
    return {std::max({_a.x, _b.x, _c.x}), std::max({_a.y, _b.y, _c.y})};
}

Triangle Triangle::invertY() const
{
    return {{_a.x, -_a.y}, {_b.x, -_b.y}, {_c.x, -_c.y}};
}

size_t Triangle::hash() const
{
    // Exclusive or of the three points' hashes. Each point's hash mixes its
    // coordinates asymmetrically, so (x, y) and (y, x) differ.
    return _hash(_a) ^ _hash(_b) ^ _hash(_c);
}

QString NumberFormat::format(std::int64_t value) const
{
    return QString::number(value);
}

QString NumberFormat::format(double value) const
{
    if (std::isnan(value)) {
        return QStringLiteral("NaN");
    }
    if (value == std::numeric_limits<double>::infinity() || value == std::numeric_limits<double>::max()) {
        return QString(QChar(0x221E));
    }
    const double rounded = std::round(value * 1000) / 1000;
    if (!std::isfinite(rounded)) {
        // Only the extremes end here (thousandfold beyond the double range).
        return value > 0 ? QString(QChar(0x221E)) : QStringLiteral("-") + QChar(0x221E);
    }
    return threading::shortestDecimal(rounded + 0.0);
}

} // namespace veltra_edit::triangle
