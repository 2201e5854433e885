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
    // Centre of the arc from p1 to p2 with radius |r|: for r >= 0 the arc of
    // at most 180 degrees (centre right of the chord for clockwise, left for
    // counter-clockwise), for r < 0 the arc of more than 180 degrees (the
    // centre on the other side). Raises ArcArgumentError when half the chord
    // is longer than |r| by more than chordTolerance(r); within it the chord
    // is taken as a diameter. NaN inputs give a NaN centre, no error.
    static Vec2 calculateCircleCenter(const Vec2 &p1, const Vec2 &p2, ArcDirection direction, double r);
    // How far the ends of an arc may lie off its circle: 0.002 mm or 0.1 %
    // of the radius, whichever is larger.
    static double chordTolerance(double r);
    // Length of the arc from start to end with radius |r|, of at most 180
    // degrees for r >= 0 and of more for r < 0.
    static double calculateArcLength(const Vec2 &start, const Vec2 &end, double r);
    // The angle of that arc, radians: in [0, pi] for r >= 0, in [pi, 2pi] for r < 0.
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
