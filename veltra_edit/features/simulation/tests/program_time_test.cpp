// The program time the simulation shows for a lathe program: a feed per
// revolution (G95, G99) is multiplied by the spindle speed; without one the
// time from that move on cannot be computed and is not shown as a number.

#include "veltra_edit/features/simulation/background_run.h"

#include "gcode/turning_machine.h"

#include <gtest/gtest.h>

using namespace veltra_edit::simulation;

TEST(ProgramTime, ALatheFeedPerRevolutionTurnsWithTheSpindle) {
    struct Case {
        const char *name;
        QStringList lines;
        double seconds;                    // at the end of the program
        std::optional<int> unknownFrom;    // first line whose time cannot be computed
    } cases[] = {
        // 30 mm (X60 as a diameter from the axis) at 0.3 mm x 500 rpm, then
        // 10 mm along Z: 40 / 150 minutes.
        {"G99 with S", {"G0 X0 Z0", "G99 S500", "G1 X60 F0.3", "G1 Z-10"}, 40.0 / 150 * 60, std::nullopt},
        {"G95 with S", {"G0 X0 Z0", "G95 S500", "G1 X60 F0.3", "G1 Z-10"}, 40.0 / 150 * 60, std::nullopt},
        {"per minute", {"G0 X0 Z0", "S500", "G1 X60 F150", "G1 Z-10"}, 40.0 / 150 * 60, std::nullopt},
        {"G99 without S", {"G0 X0 Z0", "G99", "G1 X60 F0.3", "G1 Z-10"}, 0, 2},
        {"S only after the first cut", {"G0 X0 Z0", "G99", "G1 X60 F0.3", "S500", "G1 Z-10"}, 10.0 / 150 * 60, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ::gcode::TurningMachine machine{::gcode::TurningParam{}};
        ::gcode::Program program;
        program.lines = c.lines;
        const RunOutcome outcome = interpret(machine, program, Plane::zx);
        ASSERT_TRUE(outcome.result);
        EXPECT_NEAR(outcome.result->elapsed.back(), c.seconds, 1e-3);
        EXPECT_EQ(outcome.result->timeUnknownFrom, c.unknownFrom);
    }
}
