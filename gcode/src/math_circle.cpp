#include "gcode/math_circle.h"

#include "gcode/text_forms.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace gcode {

QString toString(ArcDirection direction) {
    return direction == ArcDirection::clockwise ? QStringLiteral("ArcDirection.clockwise")
                                                : QStringLiteral("ArcDirection.counterclockwise");
}

QString ArcArgumentError::toString() const { return QStringLiteral("Invalid argument(s): ") + _message; }

double MathCircle::chordTolerance(double r) { return std::max(0.002, 0.001 * std::fabs(r)); }

Vec2 MathCircle::calculateCircleCenter(const Vec2 &p1, const Vec2 &p2, ArcDirection direction, double r) {
    const Vec2 m = (p1 + p2) / 2.0;
    const double c = p1.distanceTo(p2);
    const double size = std::fabs(r);
    // Words of three or four decimals put the ends of a half circle up to a
    // few micrometres further apart than 2R: such a chord is the diameter.
    if (c / 2 - size > chordTolerance(r)) {
        throw ArcArgumentError(QStringLiteral("No valid circle can be created with the given radius and points : ") +
                               formatNumber(c) + QStringLiteral(" > ") + formatNumber(2 * size));
    }
    const Vec2 u = (p2 - p1).normalized();
    Vec2 n;
    n.x = -u.y;
    n.y = u.x;
    const double h = std::sqrt(std::max(0.0, size * size - (c / 2) * (c / 2)));
    const Vec2 c1 = m + n * h;
    const Vec2 c2 = m - n * h;
    const double side = n.dot(p1 - c1);
    // A negative R asks for the arc of more than half a circle: the centre
    // on the other side of the chord.
    const bool shortArcC1 = direction == ArcDirection::clockwise ? side > 0 : side < 0;
    return shortArcC1 != (r < 0) ? c1 : c2;
}

double MathCircle::calculateArcLength(const Vec2 &start, const Vec2 &end, double r) {
    return calculateArcAngle(start, end, r) * std::fabs(r);
}

double MathCircle::calculateArcAngle(const Vec2 &start, const Vec2 &end, double r) {
    const Vec2 center = calculateCircleCenter(start, end, ArcDirection::clockwise, std::fabs(r));
    const double angle = (start - center).angleTo(end - center);
    return r < 0 ? 2 * std::numbers::pi - angle : angle;
}

double MathCircle::calculateSweep(const Vec2 &start, const Vec2 &end, const Vec2 &center, ArcDirection direction) {
    constexpr double twoPi = 2 * std::numbers::pi;
    const double a = std::atan2(double(start.y) - center.y, double(start.x) - center.x);
    const double b = std::atan2(double(end.y) - center.y, double(end.x) - center.x);
    // Counter-clockwise angles grow with atan2 (Y up).
    double sweep = direction == ArcDirection::counterclockwise ? b - a : a - b;
    if (sweep < 0) {
        sweep += twoPi;
    }
    if (sweep == 0) {
        sweep = twoPi;  // both ends in the same direction: a whole turn
    }
    return sweep;
}

namespace {

constexpr double _twoPi = 2 * std::numbers::pi;

// The angle of the difference (dx, up) growing clockwise, in [0, 2pi).
double _angleOf(double up, double dx) {
    const double phi = std::atan2(up, dx);
    // fmod keeps the dividend's sign; adding 2pi and reducing again gives
    // the divisor's sign, as the range needs.
    double a = std::fmod(phi, _twoPi);
    if (a < 0) {
        a += _twoPi;
    }
    a = std::fmod(a + _twoPi, _twoPi);
    return a;
}

// Angle of q around c growing clockwise (Y up), in [0, 2pi).
double _angle(const Vec2 &q, const Vec2 &c) { return _angleOf(-(double(q.y) - c.y), double(q.x) - c.x); }

// The same for the circle's extreme points, which lie straight above,
// below, left or right of the centre: atan2 of a difference with one exact
// zero part depends only on the other part's sign (and x - x is always +0,
// so the sign of that zero is fixed), so the four answers are computed once
// instead of per arc. Any other difference takes the general path.
double _axisAngle(const Vec2 &q, const Vec2 &c) {
    const double up = -(double(q.y) - c.y);
    const double dx = double(q.x) - c.x;
    if (dx == 0 && !std::signbit(dx) && up != 0 && !std::isnan(up)) {
        static const double above = _angleOf(1.0, +0.0);
        static const double below = _angleOf(-1.0, +0.0);
        return up > 0 ? above : below;
    }
    if (up == 0 && std::signbit(up) && dx != 0 && !std::isnan(dx)) {
        static const double right = _angleOf(-0.0, 1.0);
        static const double left = _angleOf(-0.0, -1.0);
        return dx > 0 ? right : left;
    }
    return _angleOf(up, dx);
}

// Whether p lies on the arc whose start and end angles around c are a and b.
bool _onArc(const Vec2 &p, double a, double b, const Vec2 &c, ArcDirection direction) {
    const double t = _axisAngle(p, c);
    if (direction == ArcDirection::clockwise) {
        return a > b ? (t >= a || t <= b) : (a <= t && t <= b);
    }
    return a < b ? (t <= a || t >= b) : (b <= t && t <= a);
}

}  // namespace

BoundaryBox MathCircle::calculateBoundaryBox(const Vec2 &s, const Vec2 &e, const Vec2 &c, ArcDirection direction,
                                             bool closedIsFull) {
    BoundaryBox box;
    box.left = boxMin(s.x, e.x);
    box.right = boxMax(s.x, e.x);
    box.top = boxMax(s.y, e.y);
    box.bottom = boxMin(s.y, e.y);
    const double rho = s.distanceTo(c);
    const double cx = c.x;
    const double cy = c.y;
    // The end angles once for the four extreme points.
    const double a = _angle(s, c);
    const double b = _angle(e, c);
    if (closedIsFull && a == b) {
        box.bottom = boxMin(box.bottom, cy - rho);
        box.top = boxMax(box.top, cy + rho);
        box.left = boxMin(box.left, cx - rho);
        box.right = boxMax(box.right, cx + rho);
        return box;
    }
    if (_onArc(Vec2(cx, cy - rho), a, b, c, direction)) {
        box.bottom = boxMin(box.bottom, cy - rho);
    }
    if (_onArc(Vec2(cx, cy + rho), a, b, c, direction)) {
        box.top = boxMax(box.top, cy + rho);
    }
    if (_onArc(Vec2(cx - rho, cy), a, b, c, direction)) {
        box.left = boxMin(box.left, cx - rho);
    }
    if (_onArc(Vec2(cx + rho, cy), a, b, c, direction)) {
        box.right = boxMax(box.right, cx + rho);
    }
    return box;
}

}  // namespace gcode
