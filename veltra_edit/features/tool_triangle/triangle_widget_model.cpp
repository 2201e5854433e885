/*
 * Keeps the calculator's inputs and solves a right triangle from two given measures. The update
 * methods store one value, recalculate and then notify, so listeners see finished results.
 * Calculated measures are written into the same arrays as the entered ones, and the ticks tell
 * which of them are the givens. The three points are a separate set of inputs that are only
 * checked, and triangle() builds the figure from whichever set the type selects.
 */
#include "veltra_edit/features/tool_triangle/triangle_widget_model.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace veltra_edit::triangle {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kInf = std::numeric_limits<double>::infinity();

double _rad(double degrees)
{
    return degrees * kPi / 180;
}

// Angle in degrees from the ratio of opposite to adjacent leg: 4.0 / 3 gives about 53.13. A ratio
// of 0 / 0 stays NaN and is cleared by the caller.
double _deg(double ratio)
{
    return std::atan(ratio) * 180 / kPi;
}

} // namespace

void TriangleWidgetModel::setType(std::optional<TriangleWidgetType> type)
{
    _type = type.value_or(TriangleWidgetType::sizeAngle);
    notifyListeners();
}

void TriangleWidgetModel::updateSide(int index, std::optional<bool> checked)
{
    // An index out of range is dropped without a notification; the other update methods do the
    // same.
    if (index < 0 || index > 2) {
        return;
    }
    _sideChecked[static_cast<size_t>(index)] = checked.value_or(false);
    _updateTriangleSideAngle();
}

void TriangleWidgetModel::updateSideValue(int index, std::optional<double> value)
{
    if (index < 0 || index > 2) {
        return;
    }
    // An emptied input counts as 0. If the side is not given, the recalculation may overwrite the
    // value at once.
    _sides[static_cast<size_t>(index)] = value.value_or(0);
    _updateTriangleSideAngle();
}

void TriangleWidgetModel::updateAngle(int index, std::optional<bool> checked)
{
    if (index < 0 || index > 1) {
        return;
    }
    _angleChecked[static_cast<size_t>(index)] = checked.value_or(false);
    _updateTriangleSideAngle();
}

void TriangleWidgetModel::updateAngleValue(int index, std::optional<double> value)
{
    if (index < 0 || index > 1) {
        return;
    }
    _angles[static_cast<size_t>(index)] = value.value_or(0);
    _updateTriangleSideAngle();
}

void TriangleWidgetModel::updatePosition(int point, int coordinate, std::optional<double> value)
{
    if (point < 0 || point > 2 || coordinate < 0 || coordinate > 1) {
        return;
    }
    Point &p = _positions[static_cast<size_t>(point)];
    (coordinate == 0 ? p.x : p.y) = value.value_or(0);
    _updateTrianglePositions();
}

int TriangleWidgetModel::_givenSides() const
{
    return int(_sideChecked[0]) + int(_sideChecked[1]) + int(_sideChecked[2]);
}

bool TriangleWidgetModel::canCheckAngle() const
{
    // Two angles would fix the shape but not the size, so one at most may be given, and none once
    // two sides are.
    return !_angleChecked[0] && !_angleChecked[1] && _givenSides() < 2;
}

bool TriangleWidgetModel::canCheckSide() const
{
    // With an angle given there is room for one side, otherwise for two. Two ticked sides also
    // make canCheckAngle false, and 2 < 1 closes the third.
    return _givenSides() < (canCheckAngle() ? 2 : 1);
}

Triangle TriangleWidgetModel::triangle() const
{
    switch (_type) {
    case TriangleWidgetType::position:
        return {_positions[0], _positions[1], _positions[2]};
    case TriangleWidgetType::sizeAngle:
        // The right angle sits at the origin with A along x and B along y; C follows from them.
        return {{0, 0}, {_sides[0], 0}, {0, _sides[1]}};
    }
    throw std::logic_error("Invalid triangle type");
}

void TriangleWidgetModel::_updateTriangleSideAngle()
{
    _dataMissing = false;
    _dataInvalid = false;
    // These are references, so the assignments below change the stored measures directly.
    double &A = _sides[0];
    double &B = _sides[1];
    double &C = _sides[2];
    double &alpha = _angles[0];
    double &beta = _angles[1];
    const auto &s = _sideChecked;
    const auto &a = _angleChecked;
    if (s[0] && s[1]) {
        C = std::sqrt(A * A + B * B);
        alpha = _deg(B / A);
        beta = 90 - alpha;
    } else if (s[0] && s[2]) {
        // A hypotenuse shorter than the leg would put a negative number under the root. A = 6 with
        // C = 5 raises C to 6, which gives B = 0 and is then marked invalid.
        if (C < A) {
            C = A;
        }
        B = std::sqrt(C * C - A * A);
        alpha = _deg(B / A);
        beta = 90 - alpha;
    } else if (s[1] && s[2]) {
        if (C < B) {
            C = B;
        }
        A = std::sqrt(C * C - B * B);
        beta = _deg(A / B);
        alpha = 90 - beta;
    } else if (s[0] && a[0]) {
        beta = 90 - alpha;
        // The ends are handled apart because tan of the rounded π/2 is a huge finite number, not
        // infinity.
        B = alpha >= 90 ? kInf : alpha > 0 ? A * std::tan(_rad(alpha)) : 0;
        C = std::sqrt(A * A + B * B);
    } else if (s[1] && a[0]) {
        beta = 90 - alpha;
        A = alpha >= 90 ? 0 : alpha > 0 ? B / std::tan(_rad(alpha)) : kInf;
        C = std::sqrt(A * A + B * B);
    } else if (s[2] && a[0]) {
        beta = 90 - alpha;
        // For C = 10 and α = 30, A is about 8.66 and B is 5.
        A = C * std::cos(_rad(alpha));
        B = std::sqrt(C * C - A * A);
    } else if (s[0] && a[1]) {
        alpha = 90 - beta;
        B = alpha >= 90 ? kInf : alpha > 0 ? A * std::tan(_rad(alpha)) : 0;
        C = std::sqrt(A * A + B * B);
    } else if (s[1] && a[1]) {
        alpha = 90 - beta;
        // Solved through α, the complement: B = 4 with β = 45 gives A = 4. The outer cases avoid
        // dividing by tan(0) when β is 90.
        A = beta >= 90 ? kInf : beta > 0 ? B / std::tan(_rad(alpha)) : 0;
        C = std::sqrt(A * A + B * B);
    } else if (s[2] && a[1]) {
        alpha = 90 - beta;
        B = C * std::sin(_rad(alpha));
        A = std::sqrt(C * C - B * B);
    } else {
        _dataMissing = true;
    }
    // Degenerate input (both legs 0, or a rounding step that leaves C² - A²
    // just below 0) would put NaN into the inputs; such a triangle is invalid
    // anyway, so the value becomes 0 and the invalid flag below catches it.
    for (double *value : {&A, &B, &C, &alpha, &beta}) {
        if (std::isnan(*value)) {
            *value = 0;
        }
    }
    // A leg set to kInf above needs no test of its own: one of the angles is then 0 or less.
    if (alpha <= 0 || beta <= 0 || C == 0 || A == 0 || B == 0) {
        _dataInvalid = true;
    }
    notifyListeners();
}

void TriangleWidgetModel::_updateTrianglePositions()
{
    // Two coinciding points leave a side of length 0. _dataMissing is left alone, as it concerns
    // the measures only.
    _dataInvalid = distanceTo(_positions[0], _positions[1]) == 0 || distanceTo(_positions[2], _positions[0]) == 0
        || distanceTo(_positions[1], _positions[2]) == 0;
    notifyListeners();
}

} // namespace veltra_edit::triangle
