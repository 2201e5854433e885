#include "veltra_edit/features/simulation/tool_path.h"

#include "gcode/milling_machine.h"
#include "gcode/turning_machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace veltra_edit::simulation;

namespace {

// The drawn points of an arc lie on its circle and cover its sweep and no
// more: a point in the middle of the arc is near a drawn point, the middle
// of the rest of the circle is not. Circles are given in the drawn plane
// (X, Y on the mill; Z, X on the lathe, X as a radius), angles
// counter-clockwise from the plane's horizontal axis.
struct ArcCase {
    const char *name;
    bool turning;
    QStringList lines;  // the arc on the last line
    double cx, cy, radius;
    double startDeg, turnDeg;
};

QPointF _onCircle(const ArcCase &c, double deg) {
    const double a = deg * std::numbers::pi / 180;
    return {c.cx + c.radius * std::cos(a), c.cy + c.radius * std::sin(a)};
}

double _nearest(const std::vector<PathVertex> &vertices, int line, QPointF p) {
    double best = INFINITY;
    for (const PathVertex &v : vertices)
        if (v.line == line) best = std::min(best, std::hypot(v.x - p.x(), v.y - p.y()));
    return best;
}

}  // namespace

TEST(ArcPath, ArcsAreDrawnOverTheirWholeSweepInTheirPlane) {
    const ArcCase cases[] = {
        {"a quarter counter-clockwise by centre", false, {"G0 X10 Y0", "G3 X0 Y10 I-10 J0 F100"}, 0, 0, 10, 0, 90},
        {"three quarters clockwise by centre", false, {"G0 X10 Y0", "G2 X0 Y10 I-10 J0 F100"}, 0, 0, 10, 0, -270},
        {"a full circle clockwise", false, {"G0 X10 Y0", "G2 X10 Y0 I-10 J0 F100"}, 0, 0, 10, 0, -360},
        {"a full circle counter-clockwise", false, {"G0 X0 Y0", "G3 X0 Y0 I3 J4 F100"}, 3, 4, 5, 233.13, 360},
        // From X20 Z0 (z 0, x 10) to (z -5, x 15): clockwise with Z to the
        // right and X up, around (z 0, x 15), bulging 1.46 mm off the chord.
        {"a lathe arc clockwise by R", true, {"G0 X20 Z0", "G2 X30 Z-5 R5 F0.2"}, 0, 15, 5, -90, -90},
        {"a lathe arc counter-clockwise by I and K", true, {"G0 X20 Z0", "G3 X30 Z-5 I0 K-5 F0.2"}, -5, 10, 5, 0, 90},
        {"a lathe half circle clockwise by I", true, {"G0 X20 Z0", "G2 X40 Z0 I5 K0 F0.2"}, 0, 15, 5, -90, -180},
    };
    for (const ArcCase &c : cases) {
        SCOPED_TRACE(c.name);
        ::gcode::Program program;
        program.lines = QStringList{"G0 X0 Y0 Z0"} + c.lines;
        const int line = int(program.lines.size()) - 1;
        ::gcode::ProgramMap map;
        if (c.turning) {
            ::gcode::TurningMachine machine{::gcode::TurningParam{}};
            map = machine.executeProgramMap(program);
        } else {
            ::gcode::MillingMachine machine{::gcode::MillingParam{}};
            map = machine.executeProgramMap(program);
        }
        const auto path = ToolPath::build(map, c.turning ? Plane::zx : Plane::xy);
        const auto &vertices = path->vertices();
        int drawn = 0;
        for (const PathVertex &v : vertices) {
            if (v.line != line) continue;
            ++drawn;
            EXPECT_NEAR(std::hypot(v.x - c.cx, v.y - c.cy), c.radius, 0.01) << v.x << ", " << v.y;
        }
        EXPECT_GE(drawn, 3);
        const bool full = std::fabs(c.turnDeg) == 360;
        for (double share : {0.25, 0.5, 0.75}) {
            EXPECT_LT(_nearest(vertices, line, _onCircle(c, c.startDeg + c.turnDeg * share)), 0.05 * c.radius)
                << share;
        }
        if (!full) {
            const double restMiddle = c.startDeg + c.turnDeg + (360 - std::fabs(c.turnDeg)) / 2 * (c.turnDeg < 0 ? -1 : 1);
            EXPECT_GT(_nearest(vertices, line, _onCircle(c, restMiddle)), 0.2 * c.radius);
        }
    }
}

// A pocket under G41 with a tool of diameter 4: the drawn path is the tool
// centre's, 2 mm inside the programmed 40 x 30 rectangle with corners of
// radius 5 (so radius 3 inside), continuous from move to move, and never
// on the programmed contour.
TEST(ArcPath, CompensatedPocketIsDrawnAlongTheToolCentre) {
    ::gcode::MillingParam param;
    param.tools = {::gcode::Tool{"T1", 4, 0, 0}};
    ::gcode::MillingMachine machine(param);
    ::gcode::Program program;
    program.lines = QStringList{"T1 M6",          "G0 X20 Y5",       "G41 G1 X20 Y0 F300", "G1 X35 Y0",
                                "G3 X40 Y5 R5",   "G1 X40 Y25",      "G3 X35 Y30 R5",      "G1 X5 Y30",
                                "G3 X0 Y25 R5",   "G1 X0 Y5",        "G3 X5 Y0 R5",        "G1 X20 Y0",
                                "G40 G1 X20 Y5"};
    const ::gcode::ProgramMap map = machine.executeProgramMap(program);
    const auto path = ToolPath::build(map, Plane::xy);
    // Distance of a point from the offset contour: the rectangle 2..38 x
    // 2..28 with corners of radius 3 around (35, 5), (35, 25), (5, 25), (5, 5).
    auto offContour = [](double x, double y) {
        const double cx = std::clamp(x, 5.0, 35.0), cy = std::clamp(y, 5.0, 25.0);
        if (cx != x && cy != y) return std::fabs(std::hypot(x - cx, y - cy) - 3);
        return std::min({std::fabs(x - 2), std::fabs(x - 38), std::fabs(y - 2), std::fabs(y - 28)});
    };
    int onContour = 0;
    for (size_t i = 0; i < path->vertices().size(); ++i) {
        const PathVertex &v = path->vertices()[i];
        if (v.line < 3 || v.line > 11) continue;  // between the lead-in and the lead-out
        ++onContour;
        EXPECT_LT(offContour(v.x, v.y), 0.01) << v.line << ": " << v.x << ", " << v.y;
        if (i > 0 && path->vertices()[i - 1].line >= 3) {
            const PathVertex &p = path->vertices()[i - 1];
            EXPECT_LT(std::hypot(v.x - p.x, v.y - p.y), 1.5 + (v.kind != MoveKind::arc) * 40) << v.line;
        }
    }
    EXPECT_GT(onContour, 20);
    // Every corner's middle is drawn, 2 mm inside the programmed one.
    for (const QPointF corner : {QPointF(35, 5), QPointF(35, 25), QPointF(5, 25), QPointF(5, 5)}) {
        const double dx = corner.x() < 20 ? -1 : 1, dy = corner.y() < 15 ? -1 : 1;
        const QPointF middle = corner + QPointF(dx, dy) * (3 / std::sqrt(2.0));
        double best = INFINITY;
        for (const PathVertex &v : path->vertices()) best = std::min(best, std::hypot(v.x - middle.x(), v.y - middle.y()));
        EXPECT_LT(best, 0.05) << corner.x() << ", " << corner.y();
    }
}

// An outside corner is drawn round: the tool turns on an arc of its own
// radius round the programmed corner.
TEST(ArcPath, OutsideCornerIsDrawnAsAnArcOfTheToolRadius) {
    ::gcode::MillingParam param;
    param.tools = {::gcode::Tool{"T1", 4, 0, 0}};
    ::gcode::MillingMachine machine(param);
    ::gcode::Program program;
    program.lines = QStringList{"T1 M6", "G0 X0 Y-10", "G41 G1 X0 Y0 F100", "G1 X10 Y0", "G1 X10 Y-10",
                                "G40 G1 X20 Y-20"};
    const auto path = ToolPath::build(machine.executeProgramMap(program), Plane::xy);
    int round = 0;
    for (const PathVertex &v : path->vertices()) {
        if (v.line != 4) continue;
        const double r = std::hypot(v.x - 10, v.y);
        if (v.y > 1e-3) {
            ++round;
            EXPECT_NEAR(r, 2, 0.01) << v.x << ", " << v.y;
        }
    }
    EXPECT_GE(round, 2);
    const double a = 45 * std::numbers::pi / 180;
    EXPECT_LT(_nearest(path->vertices(), 4, QPointF(10 + 2 * std::cos(a), 2 * std::sin(a))), 0.02);
}
