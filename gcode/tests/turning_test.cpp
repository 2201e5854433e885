#include "machine_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <numbers>

namespace gcode {
namespace {

using testing::program;
using testing::runError;

TEST(TurningMachineTest, DiameterXAbsoluteAndRepeats) {
    TurningMachine machine{TurningParam{}};
    const ProgramMap map = machine.executeProgramMap(program({"G0 X40 Z2", "G1 X20 Z-10 F0.2", "X30", "G2 X20 Y0 R5"}));
    struct Step {
        int line;
        const char *cls;
        Vec3 from, to;
    } steps[] = {
        {0, "TG0Instruction", {0, 0, 0}, {20, 0, 2}},
        {1, "TG1Instruction", {20, 0, 2}, {10, 0, -10}},
        {2, "TG1Instruction", {10, 0, -10}, {15, 0, -10}},
        {3, "TG2Instruction", {15, 0, -10}, {10, 0, -10}},
    };
    for (const Step &s : steps) {
        EXPECT_EQ(map.at(s.line).className(), QString::fromLatin1(s.cls));
        EXPECT_EQ(map.at(s.line).info().line, s.line);  // a repeat belongs to its own line
        EXPECT_EQ(map.at(s.line).asPositional()->from(), s.from) << s.line;
        EXPECT_EQ(map.at(s.line).asPositional()->to(), s.to) << s.line;
    }
    EXPECT_EQ(dynamic_cast<const TurningInstruction &>(map.at(2)).context().modal->feed, 0.2);
}

TEST(TurningMachineTest, ArcsLieInTheZXPlane) {
    TurningMachine machine{TurningParam{}};
    const ProgramMap map = machine.executeProgramMap(program(
        {"G2 X20 Y4 Z10 R10 F100", "G0 X0 Y0 Z0", "G2 X20 Z10 I10 K0", "G0 X0 Y0 Z0", "G2 X20 Z10 I0 K5"}));
    // From (z 0, x 0) to (z 10, x 10): the clockwise centre by R lies right
    // of the chord, at (z 10, x 0); by I it is (z 0, x 10).
    const ArcInstruction *r = map.at(0).asArc();
    EXPECT_EQ(r->center(), Vec2(10, 0));
    EXPECT_EQ(r->radius(), 10);
    EXPECT_EQ(r->to(), Vec3(10, 4, 10));
    EXPECT_EQ(r->boundaryBox(BoundaryBox()).toString(), "BoundingBox(L:0.0, T:10.0, R:10.0, B:0.0)");
    EXPECT_EQ(map.at(2).asArc()->center(), Vec2(0, 10));
    EXPECT_EQ(map.at(2).asArc()->radius(), 10);
    try {
        map.at(4).asArc()->radius();  // 5 from the start, 11.180 from the end
        ADD_FAILURE();
    } catch (const InstructionException &e) {
        EXPECT_EQ(e.info().line, 4);
    }
}

// A lathe program gives its feed per revolution from its start, or after
// G95 or G99: the time of a move is its length over feed times spindle
// speed; without a spindle speed it cannot be computed. G94 and G98 switch
// to per minute.
TEST(TurningMachineTest, FeedPerRevolutionTimesTheSpindleSpeed) {
    struct Case {
        std::initializer_list<const char *> lines;  // the last one moves 30 mm (X60 from X0 is 30 as a radius)
        double mmPerMinute;                          // 0: the time cannot be computed
    } cases[] = {
        {{"G99", "S500", "G1 X60 F0.3"}, 0.3 * 500},
        {{"G95 S800", "G1 X60 F0.25"}, 0.25 * 800},
        {{"G99 S500 F0.2", "G98 F100", "G1 X60"}, 100},
        {{"G95 S500", "G94", "G1 X60 F120"}, 120},
        {{"S500", "G1 X60 F0.3"}, 0.3 * 500},  // per revolution until the program says otherwise
        {{"G98", "S500", "G1 X60 F150"}, 150},
        {{"G1 X60 F0.3"}, 0},
        {{"G99", "G1 X60 F0.3"}, 0},
        {{"G99 S500", "G2 X60 R15 F0.3"}, 0.3 * 500},  // half a circle of r 15: 15 pi mm
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(*c.lines.begin());
        TurningMachine machine{TurningParam{}};
        const ProgramMap map = machine.executeProgramMap(program(c.lines));
        const PositionalInstruction *move = map.at(int(c.lines.size()) - 1).asPositional();
        ASSERT_TRUE(move);
        if (c.mmPerMinute == 0) {
            EXPECT_THROW(move->duration(), SpindleSpeedUnknown);
            continue;
        }
        const double mm = dynamic_cast<const ArcInstruction *>(move) ? 15 * std::numbers::pi : 30;
        EXPECT_NEAR(double(move->duration()), mm / c.mmPerMinute * 60e6, 1);
    }
    // A zero feed stays the error it is per minute.
    TurningMachine machine{TurningParam{}};
    const ProgramMap map = machine.executeProgramMap(program({"G99 S500", "G1 X60"}));
    try {
        map.at(1).asPositional()->duration();
        ADD_FAILURE();
    } catch (const InstructionException &e) {
        EXPECT_EQ(e.message(), "Feedrate cannot be 0");
    }
}

TEST(TurningMachineTest, LineErrorsAndOptions) {
    struct Case {
        std::initializer_list<const char *> lines;
        const char *error;
        bool ignoreParams = false, ignoreG = false, ignoreM = false;
    } cases[] = {
        {{"M3 S800"}, "line 1: InstructionError: Unknown M code M3"},
        {{"M6 T1"}, "line 1: InstructionError: Unknown M code M6"},
        {{"M3 S800"}, "", false, false, true},
        {{"T0101"}, "line 1: InstructionError: Param T not consumed"},
        {{"T0101"}, "", true},
        {{"G91"}, "line 1: InstructionError: Unknown G code G91"},
        {{"G41 G1 X1"}, "line 1: InstructionError: Unknown G code G41"},
        {{"G0 G1 X2"}, "line 1: InstructionError: Too many actions"},
        {{"G3 X10 Y0"}, "line 1: InvalidParameterError: line 1: G3 X10 Y0"},
        {{"G2 X10 Y0"}, "line 1: InvalidParameterError: line 1: G2 X10 Y0"},
        {{"G1 X1 F100", "(", "G1 X)"}, "line 3: InstructionError: unmatched word"},
    };
    for (const Case &c : cases) {
        TurningParam param;
        param.ignoreParamNotConsumed = c.ignoreParams;
        param.ignoreUnknownGCode = c.ignoreG;
        param.ignoreUnknownMCode = c.ignoreM;
        TurningMachine machine(param);
        EXPECT_EQ(runError(machine, program(c.lines)), QString::fromLatin1(c.error)) << *c.lines.begin();
    }
    TurningParam ignoring;
    ignoring.ignoreUnknownGCode = true;
    TurningMachine machine(ignoring);
    const ProgramMap map = machine.executeProgramMap(program({"G0 X10", "G91", "G0 X10"}));
    EXPECT_EQ(map.at(2).asPositional()->to(), Vec3(5, 0, 0));  // G91 skipped: still absolute
}

// The two machines share one interpreter: the mill's own codes must stay
// unknown on the lathe, and the motions known on both.
TEST(TurningMachineTest, KnowsOnlyTheMotionsOfTheMillsCodes) {
    struct Case {
        const char *line;
        const char *turningError;  // "" where the lathe accepts the line too
    } cases[] = {
        {"G17", "Unknown G code G17"}, {"G40", "Unknown G code G40"}, {"G42", "Unknown G code G42"},
        {"G49", "Unknown G code G49"}, {"G54", "Unknown G code G54"}, {"G80", "Unknown G code G80"},
        {"G90", "Unknown G code G90"}, {"M6 T1", "Unknown M code M6"}, {"M06 T1", "Unknown M code M06"},
        {"G00 X1", ""},                {"G01 X1 F1", ""},             {"G02 X2 Y0 R1 F1", ""},
        {"G03 X2 Y0 R1 F1", ""},
    };
    for (const Case &c : cases) {
        MillingMachine mill{MillingParam{}};
        EXPECT_EQ(runError(mill, program({c.line})), QString()) << c.line;
        TurningMachine lathe{TurningParam{}};
        const QString expected =
            *c.turningError ? QStringLiteral("line 1: InstructionError: ") + c.turningError : QString();
        EXPECT_EQ(runError(lathe, program({c.line})), expected) << c.line;
    }
}

TEST(TurningMachineTest, Explanation) {
    TurningMachine machine{TurningParam{}};
    const ProgramMap map = machine.executeProgramMap(program({"G1 X20 F100 S800", "G3 X0 Z10 K10"}));
    const QStringList first = map.at(0).explain();
    EXPECT_EQ(first.at(2), "  Move to [10.000, 0.000, 0.000] at 100.0 mm/min");
    EXPECT_EQ(first.at(8), "    Spindle speed: null rpm -> 800.0 rpm");
    EXPECT_EQ(first.at(9), "    Corrector: null -> CorrectorMode.none");
    EXPECT_EQ(first.at(11), "    Tool: null");
    EXPECT_EQ(map.at(1).className(), "TG3Instruction");
    EXPECT_EQ(map.at(1).explain().at(2),
              "  Milling in an anticlockwise direction to [0.000, 0.000, 10.000] with a center at X10.0 Z10.0");
}

// Under G96 S is the cutting speed in m/min: at the diameter D the spindle
// turns 1000 S / (pi D), at most the G50 limit. The expected times are
// sums over 200 000 steps along the move, not the code's formula.
TEST(TurningMachineTest, ConstantSurfaceSpeedAndSpindleLimit) {
    auto stepped = [](double d0, double d1, double length, double cutting, double feed, double limit) {
        constexpr int steps = 200000;
        double minutes = 0;
        for (int k = 0; k < steps; ++k) {
            const double d = d0 + (d1 - d0) * (k + 0.5) / steps;
            double rpm = d > 0 ? 1000 * cutting / (std::numbers::pi * d) : 1e300;
            if (limit > 0) rpm = std::min(rpm, limit);
            minutes += length / steps / (feed * rpm);
        }
        return minutes * 60e6;
    };
    TurningMachine machine{TurningParam{}};
    const ProgramMap map = machine.executeProgramMap(program({
        "G50 S3000",               // 0: the limit, not the speed
        "G96 S200",                // 1
        "G0 X50 Z2",               // 2
        "G1 Z-30 F0.2",            // 3: along D 50
        "X0",                      // 4: facing to the axis, through the limit
        "G97 S1000",               // 5
        "G1 X40 F0.2",             // 6: at 1000 rpm
    }));
    const auto &first = dynamic_cast<const TurningInstruction &>(map.at(3));
    EXPECT_EQ(first.context().modal->spindleLimit, 3000);
    EXPECT_TRUE(first.context().modal->constantSurfaceSpeed);
    EXPECT_NEAR(double(map.at(3).asPositional()->duration()), stepped(50, 50, 32, 200, 0.2, 3000), 50);
    EXPECT_NEAR(double(map.at(4).asPositional()->duration()), stepped(50, 0, 25, 200, 0.2, 3000), 50);
    EXPECT_NEAR(double(map.at(6).asPositional()->duration()), 20 / (0.2 * 1000) * 60e6, 1);

    // A G50 S alone gives no speed to feed by.
    TurningMachine lone{TurningParam{}};
    const ProgramMap limitOnly = lone.executeProgramMap(program({"G50 S3000", "G1 X40 F0.2"}));
    EXPECT_EQ(dynamic_cast<const TurningInstruction &>(limitOnly.at(1)).context().modal->spindleSpeed, 0);
    EXPECT_THROW(limitOnly.at(1).asPositional()->duration(), SpindleSpeedUnknown);
    // G96 without a cutting speed, or on the axis without a limit: unknown.
    for (const Program &p : {program({"G96", "G1 X40 F0.2"}), program({"G96 S200", "G1 Z-10 F0.2"})}) {
        TurningMachine m{TurningParam{}};
        const ProgramMap result = m.executeProgramMap(p);
        EXPECT_THROW(result.at(1).asPositional()->duration(), SpindleSpeedUnknown) << p.lines.join(' ').toStdString();
    }
    // Without a limit the speed keeps rising towards the axis.
    TurningMachine open{TurningParam{}};
    const ProgramMap unlimited = open.executeProgramMap(program({"G96 S200", "G0 X50 Z0", "G1 X10 F0.2"}));
    EXPECT_NEAR(double(unlimited.at(2).asPositional()->duration()), stepped(50, 10, 20, 200, 0.2, 0), 50);
    // Per minute (G98) the cutting speed does not enter.
    TurningMachine perMinute{TurningParam{}};
    const ProgramMap g98 = perMinute.executeProgramMap(program({"G98 G96 S200", "G0 X50 Z0", "G1 X10 F100"}));
    EXPECT_NEAR(double(g98.at(2).asPositional()->duration()), 20.0 / 100 * 60e6, 1);
}

}  // namespace
}  // namespace gcode
