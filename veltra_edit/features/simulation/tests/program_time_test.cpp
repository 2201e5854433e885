// The program time the simulation shows for a lathe program: a feed per
// revolution (from the start, or after G95, G99) is multiplied by the
// spindle speed, under G96 by the speed at the tool's diameter; without one
// the time from that move on cannot be computed and is not shown as a number.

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
        {"per revolution without a mode word", {"G0 X0 Z0", "S500", "G1 X60 F0.3", "G1 Z-10"}, 40.0 / 150 * 60,
         std::nullopt},
        {"per minute", {"G0 X0 Z0", "G98 S500", "G1 X60 F150", "G1 Z-10"}, 40.0 / 150 * 60, std::nullopt},
        // The rapid 20 mm out to X40 (0.2 s), then 10 mm along Z at the
        // diameter 40 under 100 m/min: 1000 * 100 / (pi * 40) rpm, below
        // the limit 2000.
        {"constant surface speed", {"G0 X40 Z0", "G50 S2000", "G96 S100", "G1 Z-10 F0.2"},
         0.2 + 10 / (0.2 * 1000 * 100 / (3.14159265358979 * 40)) * 60, std::nullopt},
        {"G96 without S", {"G0 X40 Z0", "G96", "G1 Z-10 F0.2"}, 0.2, 2},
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
