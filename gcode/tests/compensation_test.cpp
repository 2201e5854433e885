// Cutter radius compensation as the tool centre runs it: half the tool's
// diameter to the left (G41) or right (G42) of the programmed path, arcs
// concentric, tangent joins without a corner, inside corners cut where the
// offset paths cross, outside corners turned around on an arc of the tool
// radius. Every expected point is worked out by hand from the programmed
// path and the tool radius 2 (tool T1, diameter 4), as the comments say; the
// code under test computes none of them.

#include "machine_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

namespace gcode {
namespace {

constexpr double _pi = std::numbers::pi;

struct ExpectedArc {
    double cx, cy, radius;
};

struct ExpectedLead {
    bool arc;
    double cx = 0, cy = 0, sweep = 0;  // a corner arc around (cx, cy)
};

struct Case {
    const char *name;
    std::vector<const char *> lines;  // after "T1 M6"
    int line;                         // 0-based, of the move checked (counting "T1 M6")
    double fx, fy, tx, ty;            // its tool start and end
    std::optional<ExpectedArc> arc;
    std::optional<ExpectedLead> lead;
    double length;
};

TEST(CompensationTest, ToolCentrePathsOfEveryJoin) {
    const Case cases[] = {
        // A line up x = 10 into a counter-clockwise quarter around (0, 0) of
        // radius 10, tangent at (10, 0). Left of both is the inside: the
        // tool runs up x = 8 and round radius 8.
        {"line to G3, tangent, G41: inside",
         {"G0 X10 Y-20", "G41 G1 X10 Y-10 F100", "G1 X10 Y0", "G3 X0 Y10 I-10 J0", "G40 G1 X0 Y30"},
         4, 8, 0, 0, 8, ExpectedArc{0, 0, 8}, std::nullopt, 8 * _pi / 2},
        {"line to G3, tangent, G42: outside",
         {"G0 X10 Y-20", "G42 G1 X10 Y-10 F100", "G1 X10 Y0", "G3 X0 Y10 I-10 J0", "G40 G1 X0 Y30"},
         4, 12, 0, 0, 12, ExpectedArc{0, 0, 12}, std::nullopt, 12 * _pi / 2},
        // A line up x = -10 into a clockwise quarter around (0, 0): left of
        // a clockwise arc is its outside.
        {"line to G2, tangent, G41: outside",
         {"G0 X-10 Y-20", "G41 G1 X-10 Y-10 F100", "G1 X-10 Y0", "G2 X0 Y10 I10 J0", "G40 G1 X0 Y30"},
         4, -12, 0, 0, 12, ExpectedArc{0, 0, 12}, std::nullopt, 12 * _pi / 2},
        {"line to G2, tangent, G42: inside",
         {"G0 X-10 Y-20", "G42 G1 X-10 Y-10 F100", "G1 X-10 Y0", "G2 X0 Y10 I10 J0", "G40 G1 X0 Y30"},
         4, -8, 0, 0, 8, ExpectedArc{0, 0, 8}, std::nullopt, 8 * _pi / 2},
        // The quarter of the first case, then a line along -X at y = 10,
        // tangent at (0, 10); the line's end waits for the lead-out, so it
        // ends beside its programmed end.
        {"G3 to line, tangent, G41",
         {"G0 X10 Y-10", "G41 G1 X10 Y0 F100", "G3 X0 Y10 I-10 J0", "G1 X-20 Y10", "G40 G1 X-30 Y30"},
         4, 0, 8, -20, 8, std::nullopt, std::nullopt, 20},
        {"G3 to line, tangent, G42",
         {"G0 X10 Y-10", "G42 G1 X10 Y0 F100", "G3 X0 Y10 I-10 J0", "G1 X-20 Y10", "G40 G1 X-30 Y30"},
         4, 0, 12, -20, 12, std::nullopt, std::nullopt, 20},
        // An S: counter-clockwise round (0, 0) to (0, 10), then clockwise
        // round (0, 20) to (-10, 20), both heading -X at (0, 10). G41 is
        // inside the first (radius 8) and outside the second (radius 12),
        // which ends 12 left of its end heading +Y.
        {"G3 to G2, tangent, G41",
         {"G0 X10 Y-10", "G41 G1 X10 Y0 F100", "G3 X0 Y10 I-10 J0", "G2 X-10 Y20 I0 J10", "G40 G1 X-30 Y30"},
         4, 0, 8, -12, 20, ExpectedArc{0, 20, 12}, std::nullopt, 12 * _pi / 2},
        {"G3 to G2, tangent, G42",
         {"G0 X10 Y-10", "G42 G1 X10 Y0 F100", "G3 X0 Y10 I-10 J0", "G2 X-10 Y20 I0 J10", "G40 G1 X-30 Y30"},
         4, 0, 12, -8, 20, ExpectedArc{0, 20, 8}, std::nullopt, 8 * _pi / 2},
        // +X to (10, 0), then down to (10, -10): a right turn. On the left
        // it is outside: the tool leaves the first line at (10, 2) and turns
        // clockwise round the corner to (12, 0), a quarter of radius 2.
        {"line to line, outside corner, G41",
         {"G0 X0 Y-10", "G41 G1 X0 Y0 F100", "G1 X10 Y0", "G1 X10 Y-10", "G40 G1 X20 Y-20"},
         4, 10, 2, 12, -10, std::nullopt, ExpectedLead{true, 10, 0, _pi / 2}, _pi + 10},
        // The same on the right is the inside: both offset lines, y = -2 and
        // x = 8, cross at (8, -2).
        {"line to line, inside corner, G42",
         {"G0 X0 Y10", "G42 G1 X0 Y0 F100", "G1 X10 Y0", "G1 X10 Y-10", "G40 G1 X20 Y-20"},
         4, 8, -2, 8, -10, std::nullopt, std::nullopt, 8},
        // +X to (10, 0), then clockwise round (15, 0) over the top to
        // (20, 0), starting up +Y: a left turn, outside on the right. The
        // tool turns counter-clockwise round (10, 0) from (10, -2) to
        // (12, 0), then runs the half circle inside at radius 3 to (18, 0).
        {"line to G2, outside corner, G42",
         {"G0 X0 Y10", "G42 G1 X0 Y0 F100", "G1 X10 Y0", "G2 X20 Y0 I5 J0", "G40 G1 X20 Y-20"},
         4, 10, -2, 18, 0, ExpectedArc{15, 0, 3}, ExpectedLead{true, 10, 0, _pi / 2}, _pi + 3 * _pi},
        // The same half circle, then +X from (20, 0): it ends heading -Y, a
        // left turn, inside on the left. Outside it at radius 7, the tool
        // meets the line y = 2 at x = 15 + sqrt(49 - 4).
        {"G2 to line, inside corner, G41",
         {"G0 X10 Y-10", "G41 G1 X10 Y0 F100", "G2 X20 Y0 I5 J0", "G1 X30 Y0", "G40 G1 X40 Y-20"},
         4, 15 + std::sqrt(45.0), 2, 30, 2, std::nullopt, std::nullopt, 30 - (15 + std::sqrt(45.0))},
        // Clockwise round (15, 0) to (20, 0), ending heading -Y, then
        // counter-clockwise round (25, 0) under it, starting heading -Y. On
        // the right the first is inside (radius 3, ending at (18, 0)), the
        // second outside (radius 7), ending 2 right of (30, 0) heading +Y.
        {"G2 to G3, tangent, G42",
         {"G0 X10 Y10", "G42 G1 X10 Y0 F100", "G2 X20 Y0 I5 J0", "G3 X30 Y0 I5 J0", "G40 G1 X40 Y20"},
         4, 18, 0, 32, 0, ExpectedArc{25, 0, 7}, std::nullopt, 7 * _pi},
        // Clockwise round (15, 0) to (20, 0), ending heading -Y, then
        // counter-clockwise round (20, -5) to (15, -5), starting heading -X:
        // a right turn, outside on the left. The tool leaves the first arc
        // (outside, radius 7) at (22, 0), turns a clockwise quarter round
        // (20, 0) to (20, -2), and runs the second arc inside (radius 3) a
        // quarter to (17, -5): pi + 3 pi / 2 in all.
        {"G2 to G3, outside corner, G41",
         {"G0 X10 Y-10", "G41 G1 X10 Y0 F100", "G2 X20 Y0 I5 J0", "G3 X15 Y-5 I0 J-5", "G40 G1 X0 Y-20"},
         4, 22, 0, 17, -5, ExpectedArc{20, -5, 3}, ExpectedLead{true, 20, 0, _pi / 2}, 2.5 * _pi},
        // A lead-in that turns straight back: the tool leaves the first
        // line 2 left of (10, 0) and turns half a circle round it.
        {"reversal after the lead-in, G41",
         {"G0 X0 Y-10", "G41 G1 X0 Y0 F100", "G1 X10 Y0", "G1 X0 Y0", "G40 G1 X-10 Y-10"},
         4, 10, 2, 0, -2, std::nullopt, ExpectedLead{true, 10, 0, _pi}, 2 * _pi + 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Program p = testing::program({"T1 M6"});
        for (const char *line : c.lines) {
            p.lines << QString::fromLatin1(line);
        }
        MillingParam param;
        param.tools = {testing::tool("T1", 4)};
        MillingMachine machine(param);
        const ProgramMap map = machine.executeProgramMap(p);
        const PositionalInstruction *move = map.at(c.line).asPositional();
        ASSERT_TRUE(move);
        EXPECT_NEAR(move->from().x, c.fx, 1e-4);
        EXPECT_NEAR(move->from().y, c.fy, 1e-4);
        EXPECT_NEAR(move->to().x, c.tx, 1e-4);
        EXPECT_NEAR(move->to().y, c.ty, 1e-4);
        // The path is continuous: every move starts where the one before ended.
        for (int line = 2; line < map.size(); ++line) {
            const PositionalInstruction *before = map.at(line - 1).asPositional();
            const PositionalInstruction *now = map.at(line).asPositional();
            if (before && now) {
                EXPECT_EQ(now->from(), before->to()) << line;
            }
        }
        const ArcInstruction *arc = map.at(c.line).asArc();
        EXPECT_EQ(arc != nullptr, c.arc.has_value());
        if (arc && c.arc) {
            EXPECT_NEAR(arc->center().x, c.arc->cx, 1e-4);
            EXPECT_NEAR(arc->center().y, c.arc->cy, 1e-4);
            EXPECT_NEAR(arc->radius(), c.arc->radius, 1e-4);
            // Both ends of the tool's arc lie on its circle.
            const Vec2 start = move->lead() ? move->lead()->end : move->from().xy();
            EXPECT_NEAR(start.distanceTo(arc->center()), c.arc->radius, 1e-4);
            EXPECT_NEAR(move->to().xy().distanceTo(arc->center()), c.arc->radius, 1e-4);
        }
        const std::optional<MoveLead> lead = move->lead();
        EXPECT_EQ(lead.has_value(), c.lead.has_value());
        if (lead && c.lead) {
            EXPECT_EQ(lead->arc, c.lead->arc);
            EXPECT_NEAR(lead->center.x, c.lead->cx, 1e-4);
            EXPECT_NEAR(lead->center.y, c.lead->cy, 1e-4);
            EXPECT_NEAR(lead->sweep, c.lead->sweep, 1e-4);
            EXPECT_NEAR(lead->radius, 2, 1e-9);
        }
        EXPECT_NEAR(move->distance(), c.length, 1e-4);
        EXPECT_NO_THROW(VM::boundaryBox(map));
    }
}

// The case of a tool of diameter 4 entering on a slant, running up x = 10,
// round the quarter and along y = 10: the tool centre runs the quarter from
// (8, 0) to (0, 8) round (0, 0) with radius 8, 4 pi long; the entry ends
// where its offset line meets x = 8. LinuxCNC's rs274 gives the same points.
TEST(CompensationTest, EntryOnASlantAndTheQuarterInside) {
    MillingParam param;
    param.tools = {testing::tool("T1", 4)};
    MillingMachine machine(param);
    const ProgramMap map = machine.executeProgramMap(testing::program(
        {"T1 M6", "G41 D1 G1 X10 Y-20 F100", "G1 X10 Y0", "G3 X0 Y10 I-10 J0", "G1 X-20 Y10", "G40 G1 X-40 Y20"}));
    // The entry's offset line is 2 left of the line from (0, 0) to
    // (10, -20), whose direction is (1, -2) / sqrt 5: it passes (4, 2) / sqrt 5
    // and meets x = 8 at y = 2 / sqrt 5 - 2 (8 - 4 / sqrt 5).
    const double s5 = std::sqrt(5.0);
    const PositionalInstruction *entry = map.at(1).asPositional();
    EXPECT_NEAR(entry->to().x, 8, 1e-4);
    EXPECT_NEAR(entry->to().y, 2 / s5 - 2 * (8 - 4 / s5), 1e-4);
    const ArcInstruction *arc = map.at(3).asArc();
    EXPECT_EQ(arc->center(), Vec2(0, 0));
    EXPECT_EQ(arc->radius(), 8);
    EXPECT_NEAR(map.at(3).asPositional()->from().x, 8, 1e-5);
    EXPECT_NEAR(map.at(3).asPositional()->from().y, 0, 1e-5);
    EXPECT_NEAR(map.at(3).asPositional()->to().x, 0, 1e-5);
    EXPECT_NEAR(map.at(3).asPositional()->to().y, 8, 1e-5);
    EXPECT_NEAR(map.at(3).asPositional()->distance(), 4 * _pi, 1e-5);
    EXPECT_EQ(map.at(4).asPositional()->to(), Vec3(-20, 8, 0));
    EXPECT_EQ(map.at(5).asPositional()->to(), Vec3(-40, 20, 0));
    // 100 mm/min: the quarter takes 4 pi / 100 minutes.
    EXPECT_NEAR(double(map.at(3).asPositional()->duration()), 4 * _pi / 100 * 60e6, 1);
}

// Under compensation an arc's centre is the programmed one: I and J count
// from the programmed start, and the centre is checked against the
// programmed ends, so a centre on the circle is accepted and one off it is
// refused as without compensation.
TEST(CompensationTest, ArcByCentreIsCheckedOnTheProgrammedCircle) {
    MillingParam param;
    param.tools = {testing::tool("T1", 4)};
    for (const char *side : {"G41", "G42"}) {
        SCOPED_TRACE(side);
        MillingMachine machine(param);
        const ProgramMap on = machine.executeProgramMap(testing::program(
            {"T1 M6", "G0 X20 Y-10", (QByteArray(side) + " G1 X20 Y0 F100").constData(), "G3 X0 Y20 I-20 J0",
             "G40 G1 X-10 Y30"}));
        EXPECT_EQ(on.at(3).asArc()->center(), Vec2(0, 0));
        EXPECT_NO_THROW(VM::boundaryBox(on));
        const ProgramMap off = machine.executeProgramMap(testing::program(
            {"T1 M6", "G0 X20 Y-10", (QByteArray(side) + " G1 X20 Y0 F100").constData(), "G3 X0 Y20 I-18 J0",
             "G40 G1 X-10 Y30"}));
        try {
            off.at(3).asArc()->center();
            ADD_FAILURE() << "accepted";
        } catch (const InstructionException &e) {
            EXPECT_TRUE(e.message().startsWith("The center is not on the arc")) << e.message().toStdString();
            EXPECT_EQ(e.info().line, 3);
        }
    }
}

// A tool that does not fit inside an arc is an error of the arc's line,
// not a circle of negative radius.
TEST(CompensationTest, ToolLargerThanTheArcIsAnError) {
    MillingParam param;
    param.tools = {testing::tool("T1", 30)};
    MillingMachine machine(param);
    const ProgramMap map = machine.executeProgramMap(
        testing::program({"T1 M6", "G0 X10 Y-10", "G41 G1 X10 Y0 F100", "G3 X0 Y10 I-10 J0", "G40 G1 X0 Y30"}));
    EXPECT_THROW(map.at(3).asArc()->radius(), InstructionException);
}

}  // namespace
}  // namespace gcode
