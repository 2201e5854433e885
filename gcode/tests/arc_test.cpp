// Arcs as programs write them: by centre in both directions over any part of
// a circle, by R up to half a circle, centres off the circle, and lathe arcs
// in the Z-X plane. Every expected value comes from the circle the case
// describes (centre, radius, start angle, signed turn), not from the code:
// the end point from cos/sin, the length as radius times angle, the box from
// points sampled along the arc.

#include "machine_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace gcode {
namespace {

using testing::program;

constexpr double _pi = std::numbers::pi;

struct Circle {
    double cx, cy;      // centre in the drawn plane (x, y) or (z, x)
    double radius;
    double startDeg;    // angle of the start point, counter-clockwise from +horizontal
    double turnDeg;     // positive: counter-clockwise
};

struct Expected {
    double sx, sy, ex, ey;
    double length;
    double left, right, bottom, top;
};

Expected _expected(const Circle &c) {
    Expected e{};
    const double a0 = c.startDeg * _pi / 180;
    const double a1 = (c.startDeg + c.turnDeg) * _pi / 180;
    e.sx = c.cx + c.radius * std::cos(a0);
    e.sy = c.cy + c.radius * std::sin(a0);
    e.ex = c.cx + c.radius * std::cos(a1);
    e.ey = c.cy + c.radius * std::sin(a1);
    e.length = c.radius * std::fabs(c.turnDeg) * _pi / 180;
    e.left = e.right = e.sx;
    e.bottom = e.top = e.sy;
    constexpr int samples = 20000;
    for (int k = 0; k <= samples; ++k) {
        const double a = a0 + (a1 - a0) * k / samples;
        const double x = c.cx + c.radius * std::cos(a);
        const double y = c.cy + c.radius * std::sin(a);
        e.left = std::min(e.left, x);
        e.right = std::max(e.right, x);
        e.bottom = std::min(e.bottom, y);
        e.top = std::max(e.top, y);
    }
    return e;
}

QString _n(double v) { return QString::number(v, 'f', 6); }

// Compares one arc with its circle; `to` is the end point as the machine
// keeps it (x, y, z).
void _expectArc(const Instruction &instruction, const Circle &c, ArcDirection direction, const Vec3 &to) {
    const ArcInstruction *arc = instruction.asArc();
    ASSERT_TRUE(arc);
    const Expected e = _expected(c);
    constexpr double point = 1e-4;
    EXPECT_EQ(arc->direction(), direction);
    EXPECT_NEAR(arc->to().x, to.x, point);
    EXPECT_NEAR(arc->to().y, to.y, point);
    EXPECT_NEAR(arc->to().z, to.z, point);
    const Vec2 centre = arc->center();
    EXPECT_NEAR(centre.x, c.cx, point);
    EXPECT_NEAR(centre.y, c.cy, point);
    EXPECT_NEAR(arc->radius(), c.radius, point);
    EXPECT_NEAR(arc->sweep(), std::fabs(c.turnDeg) * _pi / 180, 1e-5);
    EXPECT_NEAR(arc->distance(), e.length, 1e-3);
    const BoundaryBox box = arc->boundaryBox(BoundaryBox());
    // Sampling finds an extreme to within r (1 - cos(step / 2)).
    constexpr double sampled = 1e-4;
    EXPECT_NEAR(box.left, e.left, sampled);
    EXPECT_NEAR(box.right, e.right, sampled);
    EXPECT_NEAR(box.bottom, e.bottom, sampled);
    EXPECT_NEAR(box.top, e.top, sampled);
    // F600: 10 mm a second.
    EXPECT_NEAR(double(arc->duration()), e.length / 10 * 1e6, 2);
}

struct MillCase {
    const char *name;
    Circle circle;
    bool byRadius;
};

TEST(ArcTest, MillingArcsByCentreAndByRadius) {
    const MillCase cases[] = {
        {"quarter counter-clockwise", {10, 5, 10, 30, 90}, false},
        {"quarter clockwise", {10, 5, 10, 30, -90}, false},
        {"half counter-clockwise", {10, 5, 10, 30, 180}, false},
        {"half clockwise", {10, 5, 10, 30, -180}, false},
        {"three quarters counter-clockwise", {10, 5, 10, 30, 270}, false},
        {"three quarters clockwise", {10, 5, 10, 30, -270}, false},
        {"full circle counter-clockwise", {-4, 2.5, 6, 0, 360}, false},
        {"full circle clockwise", {-4, 2.5, 6, 45, -360}, false},
        {"a tenth counter-clockwise", {3, -7, 25, 100, 36}, false},
        {"nearly all clockwise", {3, -7, 25, 100, -350}, false},
        // By R, where the rule of at most half a circle allows it.
        {"quarter counter-clockwise by R", {10, 5, 10, 30, 90}, true},
        {"quarter clockwise by R", {10, 5, 10, 30, -90}, true},
        {"half counter-clockwise by R", {10, 5, 10, 0, 180}, true},
        {"half clockwise by R", {10, 5, 10, 90, -180}, true},
    };
    for (const MillCase &m : cases) {
        SCOPED_TRACE(m.name);
        const Circle &c = m.circle;
        const Expected e = _expected(c);
        const bool full = std::fabs(c.turnDeg) == 360;
        const QString ex = full ? _n(e.sx) : _n(e.ex);
        const QString ey = full ? _n(e.sy) : _n(e.ey);
        QString arc = QString::fromLatin1(c.turnDeg < 0 ? "G2" : "G3") + QStringLiteral(" X") + ex + QStringLiteral(" Y") +
                      ey + QStringLiteral(" Z-1");
        arc += m.byRadius ? QStringLiteral(" R") + _n(c.radius)
                          : QStringLiteral(" I") + _n(c.cx - e.sx) + QStringLiteral(" J") + _n(c.cy - e.sy);
        Program p;
        p.lines << QStringLiteral("G0 X") + _n(e.sx) + QStringLiteral(" Y") + _n(e.sy) << arc + QStringLiteral(" F600");
        MillingMachine machine{MillingParam{}};
        const ProgramMap map = machine.executeProgramMap(p);
        _expectArc(map.at(1), c, c.turnDeg < 0 ? ArcDirection::clockwise : ArcDirection::counterclockwise,
                   Vec3(ex.toDouble(), ey.toDouble(), -1));
        EXPECT_NO_THROW(map.at(1).explain());
    }
}

// The distances of start and end from the centre may differ by 0.002 mm or
// 0.1 % of the radius, whichever is larger; beyond, the arc's line fails
// with both distances in its message, wherever its geometry is asked for.
TEST(ArcTest, CentreOffTheCircleRaisesItsLine) {
    struct Case {
        double radius;
        double endFurther;  // end distance minus start distance
        bool accepted;
    } cases[] = {
        {1, 0.0015, true},   {1, -0.0015, true},  {1, 0.003, false},   {1, -0.003, false},
        {100, 0.09, true},   {100, -0.09, true},  {100, 0.11, false},  {100, -0.11, false},
        {5, 0.2, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.radius);
        SCOPED_TRACE(c.endFurther);
        for (const char *code : {"G2", "G3"}) {
            // From (0, 0) around (r, 0) to the far side, moved by the offset.
            Program p = program({"G1 X0 Y0 F600"});
            p.lines << QString::fromLatin1(code) + QStringLiteral(" X") + _n(2 * c.radius + c.endFurther) +
                           QStringLiteral(" Y0 I") + _n(c.radius) + QStringLiteral(" J0");
            MillingMachine machine{MillingParam{}};
            const ProgramMap map = machine.executeProgramMap(p);
            const ArcInstruction *arc = map.at(1).asArc();
            if (c.accepted) {
                EXPECT_NEAR(arc->radius(), c.radius, 1e-4);
                EXPECT_NO_THROW(VM::boundaryBox(map));
                continue;
            }
            const QString message = QStringLiteral("The center is not on the arc: it lies ") +
                                    QString::number(c.radius, 'f', 3) + QStringLiteral("mm from the start and ") +
                                    QString::number(c.radius + c.endFurther, 'f', 3) +
                                    QStringLiteral("mm from the end");
            for (auto ask : {+[](const ArcInstruction *a) { a->center(); }, +[](const ArcInstruction *a) { a->radius(); },
                             +[](const ArcInstruction *a) { a->distance(); },
                             +[](const ArcInstruction *a) { a->boundaryBox(BoundaryBox()); }}) {
                try {
                    ask(arc);
                    ADD_FAILURE() << code << " accepted";
                } catch (const InstructionException &e) {
                    EXPECT_EQ(e.message(), message);
                    EXPECT_EQ(e.info().line, 1);
                }
            }
            EXPECT_THROW(VM::boundaryBox(map), InstructionException);
        }
    }
}

// The lathe's arcs lie in the Z-X plane as the view draws it, Z to the
// right and X (the radius) up: G2 turns clockwise there. X is written as a
// diameter, I is the centre's offset along X as a radius, K along Z.
TEST(ArcTest, LatheArcsInTheZXPlane) {
    struct Case {
        const char *name;
        Circle circle;  // (z, x) of the centre, x as a radius
        bool byRadius;
    } cases[] = {
        {"quarter clockwise by R", {-10, 15, 5, 90, -90}, true},
        {"quarter counter-clockwise by R", {-10, 15, 5, 180, 90}, true},
        {"half clockwise by R", {-20, 10, 4, 90, -180}, true},
        {"quarter clockwise by I/K", {-10, 15, 5, 90, -90}, false},
        {"quarter counter-clockwise by I/K", {-10, 15, 5, 180, 90}, false},
        {"three quarters clockwise by I/K", {-30, 20, 8, 45, -270}, false},
        {"half counter-clockwise by I/K", {-30, 20, 8, -90, 180}, false},
    };
    for (const Case &l : cases) {
        SCOPED_TRACE(l.name);
        const Circle &c = l.circle;
        const Expected e = _expected(c);  // x = z, y = the radius x
        QString arc = QString::fromLatin1(c.turnDeg < 0 ? "G2" : "G3") + QStringLiteral(" X") + _n(2 * e.ey) +
                      QStringLiteral(" Y3 Z") + _n(e.ex);
        arc += l.byRadius ? QStringLiteral(" R") + _n(c.radius)
                          : QStringLiteral(" I") + _n(c.cy - e.sy) + QStringLiteral(" K") + _n(c.cx - e.sx);
        Program p;
        p.lines << QStringLiteral("G94 G1 X") + _n(2 * e.sy) + QStringLiteral(" Z") + _n(e.sx) + QStringLiteral(" F600")
                << arc;
        TurningMachine machine{TurningParam{}};
        const ProgramMap map = machine.executeProgramMap(p);
        EXPECT_EQ(map.at(1).asArc()->plane(), ArcPlane::zx);
        // The Y word moves the position but stays out of the arc.
        _expectArc(map.at(1), c, c.turnDeg < 0 ? ArcDirection::clockwise : ArcDirection::counterclockwise,
                   Vec3(e.ey, 3, e.ex));
    }
}

TEST(ArcTest, LatheArcWordsAndExplanation) {
    TurningMachine machine{TurningParam{}};
    // From X30 Z-10 (radius 15) around the point 5 lower in X to X20 Z-5.
    const ProgramMap map = machine.executeProgramMap(program({"G94 G1 X30 Z-10 F100", "G2 X20 Z-5 I-5 K0"}));
    EXPECT_EQ(map.at(1).explain().at(2),
              "  Milling in a clockwise direction to [10.000, 0.000, -5.000] with a center at X10.0 Z-10.0");
    // The mill's J names no axis of a lathe's arc: taken and ignored.
    const ProgramMap withJ = machine.executeProgramMap(program({"G94 G1 X30 Z-10 F100", "G2 X20 Z-15 I-5 J7"}));
    EXPECT_EQ(withJ.at(1).asArc()->center(), Vec2(-10, 10));
    EXPECT_EQ(withJ.at(1).asArc()->radius(), 5);
    // A lathe's box spans Z (left to right) and X as a radius (bottom to top).
    const ProgramMap line = machine.executeProgramMap(program({"G0 X10 Z5", "G1 X40 Z-20 F100"}));
    EXPECT_EQ(line.at(1).asPositional()->boundaryBox(BoundaryBox()).toString(),
              "BoundingBox(L:-20.0, T:20.0, R:5.0, B:5.0)");
}

// A negative R asks for the arc of more than half a circle through both
// ends: from (0, -5) clockwise to (5, 0) with R-5 the centre is (0, 0) and
// the arc turns 270 degrees through (-5, 0) and (0, 5); with R5 it is the
// quarter round (5, -5).
TEST(ArcTest, NegativeRadiusIsTheLongArc) {
    MillingMachine machine{MillingParam{}};
    const ProgramMap map = machine.executeProgramMap(
        program({"G0 X5 Y0", "G2 X0 Y-5 I-5 J0 F100", "G2 X5 Y0 R-5", "G0 X0 Y-5", "G2 X5 Y0 R5"}));
    const ArcInstruction *longArc = map.at(2).asArc();
    EXPECT_NEAR(longArc->center().x, 0, 1e-5);
    EXPECT_NEAR(longArc->center().y, 0, 1e-5);
    EXPECT_EQ(longArc->radius(), 5);
    EXPECT_NEAR(longArc->sweep(), 1.5 * _pi, 1e-5);
    EXPECT_NEAR(longArc->distance(), 5 * 1.5 * _pi, 1e-4);
    EXPECT_NEAR(double(longArc->duration()), 5 * 1.5 * _pi / 100 * 60e6, 10);
    EXPECT_EQ(longArc->boundaryBox(BoundaryBox()).toString(), "BoundingBox(L:-5.0, T:5.0, R:5.0, B:-5.0)");
    const ArcInstruction *shortArc = map.at(4).asArc();
    EXPECT_NEAR(shortArc->center().x, 5, 1e-5);
    EXPECT_NEAR(shortArc->center().y, -5, 1e-5);
    EXPECT_NEAR(shortArc->distance(), 5 * _pi / 2, 1e-4);
    // A counter-clockwise long arc lies on the other side.
    MillingMachine other{MillingParam{}};
    const ProgramMap ccw = other.executeProgramMap(program({"G0 X0 Y-5", "G3 X5 Y0 R-5 F100"}));
    EXPECT_NEAR(ccw.at(1).asArc()->center().x, 5, 1e-5);
    EXPECT_NEAR(ccw.at(1).asArc()->center().y, -5, 1e-5);
    EXPECT_NEAR(ccw.at(1).asArc()->distance(), 5 * 1.5 * _pi, 1e-4);
}

// Four-decimal words put the ends of a half circle of R8 16.0000198 apart:
// the chord is taken as the diameter, the centre is its middle.
TEST(ArcTest, HalfCircleWhoseChordExceedsTheDiameterByRounding) {
    MillingMachine machine{MillingParam{}};
    const ProgramMap map = machine.executeProgramMap(program({"G0 X1.2638 Y-3.5175", "G3 X6.7493 Y11.5128 R8 F100"}));
    const ArcInstruction *arc = map.at(1).asArc();
    EXPECT_NEAR(arc->center().x, (1.2638 + 6.7493) / 2, 1e-4);
    EXPECT_NEAR(arc->center().y, (-3.5175 + 11.5128) / 2, 1e-4);
    EXPECT_NEAR(arc->distance(), 8 * _pi, 1e-3);
    EXPECT_NO_THROW(VM::boundaryBox(map));
    // Beyond the tolerance the circle is still impossible.
    MillingMachine other{MillingParam{}};
    const ProgramMap far = other.executeProgramMap(program({"G0 X0 Y0", "G3 X16.02 Y0 R8 F100"}));
    EXPECT_THROW(far.at(1).asArc()->center(), InstructionException);
}

// The length of an arc by centre is its sweep times its radius, also just
// short of half a circle, where the chord gives the centre badly: from
// (5, 0) clockwise round (0, 0) to (-4.9955, -0.0087).
TEST(ArcTest, LengthByCentreIsSweepTimesRadius) {
    MillingMachine machine{MillingParam{}};
    const ProgramMap map = machine.executeProgramMap(program({"G0 X5 Y0", "G2 X-4.9955 Y-0.0087 I-5 J0 F100"}));
    // Clockwise from angle 0 down to the end's angle, just above -pi.
    const double sweep = -std::atan2(-0.0087, -4.9955);
    EXPECT_GT(sweep, 0.99 * _pi);
    EXPECT_NEAR(map.at(1).asArc()->distance(), sweep * 5, 1e-4);
    EXPECT_NEAR(double(map.at(1).asArc()->duration()), sweep * 5 / 100 * 60e6, 100);
}

}  // namespace
}  // namespace gcode
