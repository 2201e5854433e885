#include "veltra_edit/features/simulation/background_run.h"

#include "veltra_edit/features/simulation/tovel2_controller.h"

#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

using namespace veltra_edit::simulation;

namespace {

::gcode::Program movesProgram(const QString &first, int moves) {
    ::gcode::Program program;
    program.lines.reserve(moves + 1);
    program.lines.append(first);
    for (int i = 0; i < moves; ++i) program.lines.append(QStringLiteral("G1 X%1 Y%2 F1000").arg(i % 100).arg(i / 100));
    return program;
}

std::unique_ptr<::gcode::VM> milling() { return makeMachine(MachineType::milling, {}, {}); }

}  // namespace

// Each run of a long program holds a copy of its lines and the instructions
// made so far; a run that supersedes a cancelled one must not add its copy
// to those, so it reads its program only once the cancelled run's worker
// has let go of every line (the instructions hold them too).
TEST(BackgroundRun, ARunAfterACancelledOneCopiesOnlyOnceThatOneHasFreedItsProgram) {
    // A string of its own (a literal's is never freed): the cancelled run's
    // program and instructions share it, and it is ours alone once they are
    // gone.
    const QString probe = QStringLiteral("G0 X%1 Y0").arg(0);
    std::atomic<bool> progressed = false;
    auto first = BackgroundRun::start(milling(), movesProgram(probe, 400000), Plane::xy,
                                      [&](double fraction) { progressed = progressed || fraction > 0; }, {});
    // Cancelled well into the run, with many instructions to free.
    ASSERT_TRUE(QTest::qWaitFor([&] { return progressed.load(); }, 60000));
    first->cancel();

    std::atomic<bool> heldAtCopy = true;
    std::optional<RunOutcome> outcome;
    auto second = BackgroundRun::start(
        milling(),
        [&](std::stop_token) {
            heldAtCopy = !probe.isDetached();
            return movesProgram(QStringLiteral("G0 X0 Y0"), 10);
        },
        Plane::xy, {}, [&](RunOutcome o) { outcome = std::move(o); }, first->ended());
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 60000));
    EXPECT_FALSE(heldAtCopy.load());
    ASSERT_TRUE(outcome->result);
    EXPECT_EQ(outcome->result->instructions.size(), 11);
    EXPECT_TRUE(probe.isDetached());
}
