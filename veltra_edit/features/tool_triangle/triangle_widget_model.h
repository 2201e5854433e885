#pragma once

#include "veltra_edit/features/tool_threading/change_notifier.h"
#include "veltra_edit/features/tool_triangle/triangle.h"

#include <array>
#include <optional>

namespace veltra_edit::triangle {

enum class TriangleWidgetType { position, sizeAngle };

// Model of the triangle calculator. Right triangle (sizeAngle): side A is the
// horizontal leg, B the vertical one, C the hypotenuse; α faces B, β faces A;
// angles in degrees. Free triangle (position): three points. Every update
// notifies once. Event-loop only.
class TriangleWidgetModel : public threading::ChangeNotifier {
public:
    TriangleWidgetType type() const { return _type; }
    bool dataMissing() const { return _dataMissing; }
    bool dataInvalid() const { return _dataInvalid; }
    const std::array<Point, 3> &positions() const { return _positions; }
    const std::array<bool, 3> &sideChecked() const { return _sideChecked; }
    const std::array<bool, 2> &angleChecked() const { return _angleChecked; }
    const std::array<double, 3> &sides() const { return _sides; }
    const std::array<double, 2> &angles() const { return _angles; }

    // Absent arguments stand for sizeAngle, false and 0. Out-of-range indexes
    // are ignored (nothing changes, nothing is notified).
    void setType(std::optional<TriangleWidgetType> type);
    void updateSide(int index, std::optional<bool> checked);
    void updateSideValue(int index, std::optional<double> value);
    void updateAngle(int index, std::optional<bool> checked);
    void updateAngleValue(int index, std::optional<double> value);
    void updatePosition(int point, int coordinate, std::optional<double> value);

    bool canCheckAngle() const;
    bool canCheckSide() const;
    // Throws std::logic_error("Invalid triangle type") for a type outside
    // the enumeration (unreachable with the two values).
    Triangle triangle() const;

private:
    void _updateTriangleSideAngle();
    void _updateTrianglePositions();
    int _givenSides() const;

    TriangleWidgetType _type = TriangleWidgetType::sizeAngle;
    bool _dataMissing = true;
    bool _dataInvalid = true;
    std::array<Point, 3> _positions{Point{0, 0}, Point{20, 0}, Point{0, 5}};
    std::array<bool, 3> _sideChecked{false, false, false};
    std::array<bool, 2> _angleChecked{false, false};
    std::array<double, 3> _sides{20, 20, 20};
    std::array<double, 2> _angles{45, 45};
};

} // namespace veltra_edit::triangle
