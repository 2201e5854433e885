// A long program's path is built, and its picture drawn, on several cores:
// the result must not depend on how the work was cut.

#include "veltra_edit/features/simulation/background_run.h"
#include "veltra_edit/features/simulation/drawing.h"
#include "veltra_edit/features/simulation/parallel.h"
#include "veltra_edit/features/simulation/tool_path.h"
#include "veltra_edit/features/simulation/tovel2_controller.h"

#include "gcode/exceptions.h"
#include "gcode/milling_machine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <stdexcept>

using namespace veltra_edit::simulation;

namespace {

// Moves of every kind, with lines that draw nothing between them: blank and
// comment lines, Z-only plunges (which continue the pen in XY), arcs by R
// whose flattened start is not exactly where the pen stands, rapids.
::gcode::Program mixedProgram(unsigned seed, int lines, int leadingBlanks) {
    std::mt19937 random(seed);
    ::gcode::Program p;
    for (int i = 0; i < leadingBlanks; ++i) p.lines << QString();
    p.lines << "G0 X0 Y0 Z5" << "G1 Z-1 F800";
    double x = 0, y = 0;
    while (p.lines.size() < lines) {
        const double nx = double(random() % 2000) / 20 - 50, ny = double(random() % 2000) / 20 - 50;
        switch (random() % 7) {
        case 0: p.lines << QStringLiteral("G0 X%1 Y%2").arg(nx).arg(ny); break;
        case 1: p.lines << QStringLiteral("G2 X%1 Y%2 R%3").arg(nx).arg(ny).arg(std::hypot(nx - x, ny - y)); break;
        case 2: p.lines << QStringLiteral("G3 X%1 Y%2 R%3").arg(nx).arg(ny).arg(std::hypot(nx - x, ny - y)); break;
        case 3: p.lines << QStringLiteral("G1 Z%1").arg(-double(random() % 30) / 10); break;
        case 4: p.lines << QStringLiteral("(comment)"); continue;
        default: p.lines << QStringLiteral("G1 X%1 Y%2").arg(nx).arg(ny); break;
        }
        if (!p.lines.back().startsWith(QLatin1String("G1 Z"))) x = nx, y = ny;
    }
    return p;
}

::testing::AssertionResult sameVertices(const ToolPath &expected, const ToolPath &got) {
    const auto &a = expected.vertices();
    const auto &b = got.vertices();
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << b.size() << " vertices instead of " << a.size();
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].line != b[i].line || a[i].kind != b[i].kind ||
            a[i].penDown != b[i].penDown)
            return ::testing::AssertionFailure() << "vertex " << i << " (line " << b[i].line << ") differs";
    }
    if (expected.bounds() != got.bounds()) return ::testing::AssertionFailure() << "the bounds differ";
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(RunParts, EveryPartRunsOnceAndTheLowestFailingPartIsReported) {
    struct Case {
        int parts;
        std::vector<int> failing;
        int reported;  // -1: none
    };
    const Case cases[] = {{1, {}, -1}, {1, {0}, 0}, {4, {}, -1}, {4, {3}, 3}, {4, {2, 1, 3}, 1}, {7, {6, 0}, 0}};
    for (const Case &c : cases) {
        std::vector<std::atomic<int>> runs(size_t(c.parts));
        int reported = -1;
        try {
            runParts(c.parts, [&](int part) {
                ++runs[size_t(part)];
                if (std::find(c.failing.begin(), c.failing.end(), part) != c.failing.end())
                    throw std::runtime_error(std::to_string(part));
            });
        } catch (const std::runtime_error &e) {
            reported = std::stoi(e.what());
        }
        for (int part = 0; part < c.parts; ++part) EXPECT_EQ(runs[size_t(part)], 1) << c.parts << " parts";
        EXPECT_EQ(reported, c.reported) << c.parts << " parts";
    }
}

TEST(PartedToolPath, GivesTheVerticesOfOneBuild) {
    struct Case {
        unsigned seed;
        int lines;
        int leadingBlanks;  // the first move, never drawn, may lie in a later part
        Plane plane;
    };
    const Case cases[] = {{1, 3000, 0, Plane::xy}, {2, 3001, 2500, Plane::xy}, {3, 2000, 0, Plane::zx},
                          {4, 40, 0, Plane::xy}};
    for (const Case &c : cases) {
        ::gcode::MillingMachine machine(::gcode::MillingParam{});
        const auto map = machine.executeProgramMap(mixedProgram(c.seed, c.lines, c.leadingBlanks));
        const auto whole = ToolPath::build(map, c.plane, {}, 1);
        ASSERT_GT(whole->vertices().size(), size_t(c.lines / 3));
        for (int parts : {2, 3, 7, 64}) {
            EXPECT_TRUE(sameVertices(*whole, *ToolPath::build(map, c.plane, {}, parts)))
                << "seed " << c.seed << ", " << parts << " parts";
        }
    }
}

TEST(PartedToolPath, ReportsTheFirstBadArcOfTheProgram) {
    // A counter-clockwise arc by I/J has no radius: the path cannot be made.
    ::gcode::Program program = mixedProgram(5, 4000, 0);
    program.lines[300] = QStringLiteral("G3 X1 Y1 I2 J0");
    program.lines[3500] = QStringLiteral("G3 X2 Y2 I2 J0");
    ::gcode::MillingMachine machine(::gcode::MillingParam{});
    const auto map = machine.executeProgramMap(program);
    for (int parts : {1, 4}) {
        try {
            ToolPath::build(map, Plane::xy, {}, parts);
            ADD_FAILURE() << parts << " parts: no error";
        } catch (const ::gcode::InstructionException &e) {
            EXPECT_EQ(e.info().line, 300) << parts << " parts";
        }
    }
}

TEST(BandedRender, PaintsWhatOnePainterPaints) {
    ::gcode::MillingMachine machine(::gcode::MillingParam{});
    const auto map = machine.executeProgramMap(mixedProgram(6, 20000, 0));
    DrawSettings s;
    s.path = ToolPath::build(map);
    s.filters = defaultFilters();
    const QSize size(301, 203);  // rows that do not share out evenly
    s.view = ViewTransform{QPointF(150, 100), 0.18, false, false};
    const QImage one = Drawing::renderPath(s, size, 1);
    int painted = 0;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) painted += qAlpha(one.pixel(x, y)) > 0;
    ASSERT_GT(painted, size.width() * size.height() / 4);
    for (int bands : {2, 3, 4}) {
        const QImage banded = Drawing::renderPath(s, size, bands);
        int differing = 0;
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                const QRgb a = one.pixel(x, y), b = banded.pixel(x, y);
                // The same strokes per pixel: only the anti-aliased edge of a
                // stroke may blend a little differently where a band broke it.
                ASSERT_EQ(qAlpha(a) == 0, qAlpha(b) == 0) << bands << " bands, pixel " << x << ", " << y;
                differing += std::abs(qAlpha(a) - qAlpha(b)) > 16;
            }
        }
        EXPECT_LT(differing, painted / 200) << bands << " bands";
    }
}

TEST(PathWhileRunning, TheSlicesARunHandsOverGiveThePathOfItsResult) {
    const ::gcode::Program program = mixedProgram(7, 2 * ::gcode::VM::linesSlice + 5000, 3);
    ::gcode::MillingMachine machine(::gcode::MillingParam{});
    ToolPathBuilder builder(Plane::xy);
    int slices = 0;
    const auto map = machine.executeProgramMap(program, {}, {}, [&](std::span<const ::gcode::Instruction *const> s) {
        ++slices;
        builder.add(s);
    });
    EXPECT_EQ(slices, 3);
    EXPECT_TRUE(sameVertices(*ToolPath::build(map, Plane::xy, {}, 1), *builder.finish()));
}

TEST(PathWhileRunning, AFailedOrStoppedRunEndsWithItsSlicesDone) {
    // The run fails, or is stopped, after it handed over slices that are
    // still being flattened; their instructions (kept by the machine) must
    // outlive that work, and the machine goes as soon as the run returns.
    ::gcode::Program failing = mixedProgram(8, 2 * ::gcode::VM::linesSlice + 100, 0);
    failing.lines.back() = QStringLiteral("G999");
    auto vm = makeMachine(MachineType::milling, {}, {});
    const RunOutcome failed = interpret(*vm, failing, Plane::xy);
    vm.reset();
    ASSERT_TRUE(failed.failure);
    EXPECT_EQ(failed.failure->line, failing.lines.size() - 1);

    vm = makeMachine(MachineType::milling, {}, {});
    std::stop_source stop;
    const RunOutcome stopped = interpret(
        *vm, mixedProgram(9, 3 * ::gcode::VM::linesSlice, 0), Plane::xy,
        [&](double fraction) {
            if (fraction > 0.5) stop.request_stop();
        },
        stop.get_token());
    vm.reset();
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_FALSE(stopped.result);
}
