#include "machine_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace gcode {
namespace {

using testing::program;
using testing::runError;

const PositionalInstruction &motion(const ProgramMap &map, int line) {
    const PositionalInstruction *m = map.at(line).asPositional();
    if (!m) {
        throw std::runtime_error("no motion on that line");
    }
    return *m;
}

TEST(MillingMachineTest, MotionsModesAndRepeats) {
    MillingMachine machine{MillingParam{}};
    const ProgramMap map = machine.executeProgramMap(program({
        "X10",           // 1: no motion yet, moves the programmed position only
        "G1 X10 Y5 F500",  // 2
        "X20",           // 3: repeated G1
        "G91",           // 4: modes only, no move
        "G1 X5",         // 5
        "X5",            // 6
        "G90 X5",        // 7
        "",              // 8
        "N10 G0 X1 X2",  // 9
        "T2",            // 10: a tool change alone moves nothing
    }));
    ASSERT_EQ(map.size(), 10);
    EXPECT_EQ(map.at(0).className(), "NoneInstruction");
    EXPECT_EQ(map.at(0).type(), InstructionType::none);
    struct Step {
        int line;
        const char *cls;
        Vec3 from, to;
    } steps[] = {
        {1, "G1Instruction", {0, 0, 0}, {10, 5, 0}},   {2, "G1Instruction", {10, 5, 0}, {20, 5, 0}},
        {4, "G1Instruction", {20, 5, 0}, {25, 5, 0}},
        {5, "G1Instruction", {25, 5, 0}, {30, 5, 0}},  {6, "G1Instruction", {30, 5, 0}, {5, 5, 0}},
        {8, "G0Instruction", {5, 5, 0}, {2, 5, 0}},
    };
    for (const Step &s : steps) {
        EXPECT_EQ(map.at(s.line).className(), QString::fromLatin1(s.cls)) << s.line;
        EXPECT_EQ(map.at(s.line).info().line, s.line);
        EXPECT_EQ(motion(map, s.line).from(), s.from) << s.line;
        EXPECT_EQ(motion(map, s.line).to(), s.to) << s.line;
    }
    for (int line : {3, 7, 9}) {
        EXPECT_EQ(map.at(line).className(), "NoneInstruction") << line;
    }
    EXPECT_EQ(dynamic_cast<const MillingInstruction &>(map.at(2)).context().modal->feed, 500);
    EXPECT_EQ(motion(map, 1).duration(), std::llround(std::hypot(10, 5) / 500 * 60e6));
}

TEST(MillingMachineTest, LineErrors) {
    struct Case {
        std::initializer_list<const char *> lines;
        const char *error;
        bool ignoreParams = false, ignoreG = false, ignoreM = false;
    } cases[] = {
        {{"G0 G1 X1"}, "line 1: InstructionError: Too many actions"},
        {{"G1 X1 K5"}, "line 1: InvalidParameterError: Param K not consumed"},
        {{"G1 X1 K5 Q2 I1"}, "line 1: InvalidParameterError: Param I, K, Q not consumed"},
        {{"G1 X1 K5"}, "", true},
        {{"M6"}, "line 1: InvalidParameterError: no T parameter found"},
        {{"G001 X1"}, "line 1: InstructionError: Unknown G code G001"},
        {{"G1.0 X1"}, "line 1: InstructionError: Unknown G code G1.0"},
        {{"M3 S100"}, "line 1: InstructionError: Unknown M code M3"},
        {{"M3 S100"}, "", false, false, true},
        {{"GOTO10"}, "line 1: InstructionError: Unknown code: GOTO"},
        {{"G1 A5"}, "line 1: InstructionError: Unknown code: A"},
        {{"G99 G2 X10 Y0 R5"}, "line 1: InvalidParameterError: A parameter R, I or J is required", false, true},
        {{"G2 X10 Y0 R5 G99"}, "", false, true},
        {{"G2 X10 Y0 I5 J0 R5"}, "line 1: InvalidParameterError: A parameter R, I or J is required"},
        {{"G3 X10 Y0"}, "line 1: InvalidParameterError: line 1: G3 X10 Y0"},
        {{"G2 X10 Y0 R5", "X20"}, "line 2: InvalidParameterError: A parameter R, I or J is required"},
        {{"G1 X1.2.3"}, "line 1: InstructionError: Invalid number \"1.2.3\""},
        {{"G41", "G1 X10"},
         "line 2: InstructionError: Exception: Tool is not defined and is required to calculate the corrector"},
        {{"G41", "G2 X10 R20"},
         "line 2: InstructionError: Exception: Tool is not defined and is required to calculate the corrector"},
        // the look-ahead meets a bad later line while line 1 is interpreted
        {{"G1 X1", "F100", "G1 X#"}, "line 3: InstructionError: Unknown character \"#\""},
    };
    for (const Case &c : cases) {
        MillingParam param;
        param.ignoreParamNotConsumed = c.ignoreParams;
        param.ignoreUnknownGCode = c.ignoreG;
        param.ignoreUnknownMCode = c.ignoreM;
        MillingMachine machine(param);
        EXPECT_EQ(runError(machine, program(c.lines)), QString::fromLatin1(c.error)) << *c.lines.begin();
    }
}

TEST(MillingMachineTest, ToolsAndCompensation) {
    MillingParam param;
    param.tools = {testing::tool("T1", 10), testing::tool("T3", 4)};
    MillingMachine machine(param);
    {
        // Left compensation pulls the corner of a left turn back inside.
        const ProgramMap map = machine.executeProgramMap(program({"T1 M6", "G41", "G1 X10 Y0 F100", "G1 X10 Y10"}));
        EXPECT_EQ(motion(map, 2).to(), Vec3(5, 5, 0));
        const auto &mi = dynamic_cast<const MillingInstruction &>(map.at(2));
        EXPECT_EQ(mi.context().end, Vec3(10, 0, 0));
        ASSERT_TRUE(mi.context().modal->tool);
        EXPECT_EQ(mi.context().modal->tool->name, "T1");
        // The last move, followed by nothing, ends 5 left of its end.
        EXPECT_EQ(motion(map, 3).from(), Vec3(5, 5, 0));
        EXPECT_EQ(motion(map, 3).to(), Vec3(5, 10, 0));
    }
    {
        const ProgramMap map = machine.executeProgramMap(
            program({"T1", "G41 G2 X10 Y0 R20 F100", "G42 G2 X20 Y0 R20", "T9 G40 G1 X30"}));
        EXPECT_DOUBLE_EQ(map.at(1).asArc()->radius(), 25);
        EXPECT_DOUBLE_EQ(map.at(2).asArc()->radius(), 15);
        EXPECT_EQ(dynamic_cast<const MillingInstruction &>(map.at(3)).context().modal->tool, nullptr);  // unknown tool
    }
    EXPECT_EQ(Tool({"T5", 10, 0, 0}).toString(), "Tool{name: T5, diameter: 10.0, angle: 0.0, height: 0.0}");
}

TEST(MillingMachineTest, ArcGeometry) {
    MillingMachine machine{MillingParam{}};
    const ProgramMap map = machine.executeProgramMap(program({
        "G2 X10 Y0 R5 F1000",  // 1: semicircle over the chord
        "G0 X0 Y0",
        "G3 X10 Y0 R5",        // 3: below it
        "G0 X0 Y0",
        "G2 X10 Y0 I5 J0",     // 5
        "G0 X0 Y0",
        "G3 X10 Y0 I5 J0",     // 7
        "G0 X0 Y0",
        "G2 X20 Y0 R5",        // 9: impossible
    }));
    const ArcInstruction *g2 = map.at(0).asArc();
    ASSERT_TRUE(g2);
    EXPECT_EQ(g2->center(), Vec2(5, 0));
    EXPECT_EQ(g2->radius(), 5);
    EXPECT_EQ(g2->direction(), ArcDirection::clockwise);
    EXPECT_NEAR(g2->distance(), 5 * std::numbers::pi, 1e-9);
    EXPECT_EQ(g2->duration(), 942478);
    EXPECT_EQ(g2->boundaryBox(BoundaryBox()).toString(), "BoundingBox(L:0.0, T:5.0, R:10.0, B:0.0)");
    const ArcInstruction *g3 = map.at(2).asArc();
    EXPECT_EQ(g3->center(), Vec2(5, 0));
    EXPECT_EQ(g3->boundaryBox(BoundaryBox()).toString(), "BoundingBox(L:0.0, T:0.0, R:10.0, B:-5.0)");
    EXPECT_EQ(g3->duration(), 942478);  // computed like the clockwise arc
    EXPECT_EQ(map.at(4).asArc()->center(), Vec2(5, 0));
    EXPECT_EQ(map.at(4).asArc()->radius(), 5);
    EXPECT_EQ(map.at(6).asArc()->center(), Vec2(5, 0));
    EXPECT_EQ(map.at(6).asArc()->radius(), 5);  // by centre in both directions
    try {
        map.at(8).asArc()->center();
        ADD_FAILURE();
    } catch (const InstructionException &e) {
        EXPECT_EQ(e.toString(), "InstructionError: Invalid argument(s): No valid circle can be created with the "
                                "given radius and points : 20.0 > 10.0");
        EXPECT_EQ(e.info().line, 8);
    }
    // The run's box raises the same error.
    EXPECT_THROW(VM::boundaryBox(map), InstructionException);
}

TEST(MillingMachineTest, ZeroFeedFailsOnlyWhenTheDurationIsAsked) {
    MillingMachine machine{MillingParam{}};
    const ProgramMap map = machine.executeProgramMap(program({"G0 X100", "G1 X50", "G2 X40 R5"}));
    EXPECT_EQ(motion(map, 0).duration(), 1'000'000);
    for (int line : {1, 2}) {
        try {
            motion(map, line).duration();
            ADD_FAILURE() << line;
        } catch (const InstructionException &e) {
            EXPECT_EQ(e.message(), "Feedrate cannot be 0");
            EXPECT_EQ(e.info().line, line);
        }
    }
}

TEST(MillingMachineTest, BoundaryBoxLeavesOutTheFirstMoveFromTheOrigin) {
    MillingMachine machine{MillingParam{}};
    const ProgramMap map = machine.executeProgramMap(program({"G0 X-50 Y-50", "G1 X10 Y5 F100", "G0 X40.5 Y25"}));
    EXPECT_EQ(VM::boundaryBox(map).toString(), "BoundingBox(L:-50.0, T:25.0, R:40.5, B:-50.0)");
    MillingMachine other{MillingParam{}};
    EXPECT_EQ(VM::boundaryBox(other.executeProgramMap(program({"G0 X5 Y5"}))).toString(),
              "BoundingBox(L:0.0, T:0.0, R:0.0, B:0.0)");
}

TEST(MillingMachineTest, Explanations) {
    MillingMachine machine{MillingParam{}};
    const ProgramMap map = machine.executeProgramMap(
        program({"G0 X10 Y5", "G1 X20 F500", "X30", "G0 X0 Y0", "G2 X10 Y0 R5", "G0 X0 Y0", "G3 X0 Y10 I0 J5", ""}));
    const QStringList first = map.at(0).explain();
    const QStringList expected = {
        QString(33, u'='),
        "GCODE: line 1: G0 X10 Y5",
        "  Move to [10.000, 5.000, 0.000] at the maximal speed",
        "  Distance: 11.180mm",
        "  Context: (modal action)",
        "    Start position: [0.000, 0.000, 0.000]",
        "    End position: [10.000, 5.000, 0.000]",
        "    Feedrate: null mm/m -> 0.0 mm/m",
        "    Spindle speed: null rpm -> 0.0 rpm",
        "    Corrector: null -> CorrectorMode.none",
        "    Estimated duration: 0:00:00.111803",
        "    Tool: null",
    };
    EXPECT_EQ(first, expected);
    const QStringList second = map.at(1).explain();
    EXPECT_EQ(second.at(2), "  Move to [20.000, 5.000, 0.000] at 500.0 mm/min");
    EXPECT_EQ(second.at(7), "    Feedrate: 0.0 mm/m -> 500.0 mm/m");
    EXPECT_EQ(second.at(9), "    Corrector: CorrectorMode.none");
    EXPECT_EQ(map.at(2).explain().at(7), "    Feedrate: 500.0 mm/m");
    EXPECT_EQ(map.at(4).explain().at(2),
              "  Milling in a clockwise direction to [10.000, 0.000, 0.000] with a radius of 5.0mm");
    EXPECT_EQ(map.at(6).explain().at(2),
              "  Milling in an anticlockwise direction to [0.000, 10.000, 0.000] with a center at X0.0 Y5.0");
    EXPECT_EQ(map.at(7).explain(), QStringList{"No instruction found on this line"});
    EXPECT_EQ(map.at(1).toString(), "Instruction{type: InstructionType.action, line: 1 code: G1 X20 F500}");
    EXPECT_TRUE(map.at(1).equals(map.at(1)));
    EXPECT_FALSE(map.at(1).equals(map.at(2)));
}

TEST(MillingMachineTest, CentreTextShowsTheFloatExpansion) {
    MillingMachine machine{MillingParam{}};
    const ProgramMap map = machine.executeProgramMap(program({"G0 X0.1", "G3 X0.1 Y2 I0 J1 F10"}));
    EXPECT_EQ(map.at(1).explain().at(2), "  Milling in an anticlockwise direction to [0.100, 2.000, 0.000] with a "
                                         "center at X0.10000000149011612 Y1.0");
}

// After an arc, a line without words of a motion (M5, G40, a tool change,
// a speed, a feed) changes the modes and moves nothing; a line with axis
// words repeats the arc, and then needs its own R, I or J.
TEST(MillingMachineTest, LinesWithoutMotionWordsAfterAnArcMoveNothing) {
    MillingParam param;
    param.ignoreUnknownMCode = true;
    param.tools = {testing::tool("T1", 4), testing::tool("T2", 6)};
    MillingMachine machine(param);
    const ProgramMap map = machine.executeProgramMap(program({
        "T1 M6", "G0 X5 Y0", "G2 X-5 Y0 I-5 J0 F100",  // 0-2
        "M5", "G40", "T2 M6", "S2000", "F300",         // 3-7: modes only
        "G2 X5 Y0 I5 J0",                              // 8: the arc again
        "Y0 I5 J0",                                    // 9: repeated by its words
    }));
    for (int line = 3; line <= 7; ++line) {
        EXPECT_EQ(map.at(line).type(), InstructionType::none) << line;
    }
    const auto &next = dynamic_cast<const MillingInstruction &>(map.at(8));
    EXPECT_EQ(next.context().modal->tool->name, "T2");
    EXPECT_EQ(next.context().modal->spindleSpeed, 2000);
    EXPECT_EQ(next.context().modal->feed, 300);
    EXPECT_EQ(map.at(8).asPositional()->from(), Vec3(-5, 0, 0));
    EXPECT_EQ(map.at(9).className(), "G2Instruction");
    EXPECT_EQ(map.at(9).asArc()->center(), Vec2(10, 0));
    EXPECT_EQ(runError(machine, program({"G2 X10 Y0 R5 F100", "X20"})),
              "line 2: InvalidParameterError: A parameter R, I or J is required");
}

}  // namespace
}  // namespace gcode
