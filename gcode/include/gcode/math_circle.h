#pragma once

// Circle helpers of the arc moves, on 2-vectors of the XY plane (Y up).

#include "gcode/boundary_box.h"
#include "gcode/vector.h"

#include <QString>

#include <stdexcept>

namespace gcode {

enum class ArcDirection { clockwise, counterclockwise };

// "ArcDirection.clockwise" / "ArcDirection.counterclockwise".
QString toString(ArcDirection direction);

// The argument error of an impossible circle; its text form is what the
// arc's line error shows.
class ArcArgumentError : public std::exception {
public:
    explicit ArcArgumentError(QString message) : _message(std::move(message)) {}
    const QString &message() const { return _message; }
    // "Invalid argument(s): " + message.
    QString toString() const;
    const char *what() const noexcept override { return "invalid circle"; }

private:
    QString _message;
};

struct MathCircle {
    // Centre of the arc of at most 180 degrees from p1 to p2 with radius r:
    // right of the chord for clockwise, left for counter-clockwise. Raises
    // ArcArgumentError when the chord is longer than 2r (so a negative r
    // fails unless the chord is 0). NaN inputs give a NaN centre, no error.
    static Vec2 calculateCircleCenter(const Vec2 &p1, const Vec2 &p2, ArcDirection direction, double r);
    // Length of the arc of at most 180 degrees from start to end with radius r.
    static double calculateArcLength(const Vec2 &start, const Vec2 &end, double r);
    // The angle of that arc, radians in [0, pi].
    static double calculateArcAngle(const Vec2 &start, const Vec2 &end, double r);
    // The angle an arc around `center` turns through from start to end in
    // `direction`, radians in (0, 2pi]: 2pi where the two ends lie in the
    // same direction from the centre (a full circle).
    static double calculateSweep(const Vec2 &start, const Vec2 &end, const Vec2 &center, ArcDirection direction);
    // Box of the arc from start to end around centre: the end points plus
    // every extreme point of the circle that lies on the arc. With
    // `closedIsFull` (an arc by centre) two ends at the same angle make a whole
    // circle through start; without, such an arc covers only that angle.
    static BoundaryBox calculateBoundaryBox(const Vec2 &start, const Vec2 &end, const Vec2 &center,
                                            ArcDirection direction, bool closedIsFull = false);
};

}  // namespace gcode
