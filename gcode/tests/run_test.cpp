#include "machine_fixture.h"

#include "gcode/tools/dump.h"

#include <gtest/gtest.h>

#include <random>
#include <stop_token>

namespace gcode {
namespace {

using testing::program;

Program _repeated(int n) {
    Program p;
    p.lines.reserve(n);
    for (int i = 0; i < n; ++i) {
        p.lines << QStringLiteral("G1 X%1 Y%2 F800").arg(i % 100).arg(i % 37);
    }
    return p;
}

TEST(RunTest, ProgressStartsAtZeroEndsAtOneAndNeverGoesBack) {
    std::vector<double> reports;
    MillingMachine machine{MillingParam{}};
    const int n = 2000;
    const ProgramMap map = machine.executeProgramMap(_repeated(n), [&](double v) { reports.push_back(v); });
    EXPECT_EQ(map.size(), n);
    ASSERT_GE(reports.size(), 2u);
    EXPECT_EQ(reports.front(), 0.0);
    EXPECT_EQ(reports.back(), 1.0);
    for (size_t i = 1; i < reports.size(); ++i) {
        EXPECT_GE(reports[i], reports[i - 1]);
    }
    // Throttled: far fewer reports than lines.
    EXPECT_LT(reports.size(), static_cast<size_t>(n));
}

TEST(RunTest, StopTokenEndsTheRunAndTheLookAhead) {
    std::stop_source stop;
    MillingMachine machine{MillingParam{}};
    EXPECT_THROW(machine.executeProgramMap(_repeated(100), [&](double) { stop.request_stop(); }, stop.get_token()),
                 RunCancelled);
    // The scan over a long tail without X or Y polls too.
    Program tail = program({"G1 X1 F1"});
    for (int i = 0; i < 1000; ++i) {
        tail.lines << QStringLiteral("F100");
    }
    LookAhead lookAhead(tail, stop.get_token());
    EXPECT_THROW(lookAhead.next(0), RunCancelled);
    // A machine stays usable after a cancelled run.
    EXPECT_EQ(machine.executeProgramMap(_repeated(3)).size(), 3);
}

TEST(RunTest, LookAheadFindsTheNextXYLineInAnyQueryOrder) {
    const Program p = program({"G1 X1", "F100", "Y7 X3 X4", "S5", "", "Z2", "X9"});
    struct Case {
        int line;
        std::optional<double> x, y;
    } cases[] = {{0, 4, 7}, {1, 4, 7}, {2, 9, {}}, {3, 9, {}}, {5, 9, {}}, {6, {}, {}}, {0, 4, 7}, {4, 9, {}}};
    LookAhead lookAhead(p);
    for (const Case &c : cases) {
        const NextPoint next = lookAhead.next(c.line);
        EXPECT_EQ(next.x, c.x) << c.line;
        EXPECT_EQ(next.y, c.y) << c.line;
    }
}

// A long tail of lines without X or Y after each motion: a look-ahead that
// rescanned the tail for every line would need over a billion line parses
// here and run into the test time-out; the remembered scan parses each once.
// The tail's lines move nothing; the compensated move before it finds no
// next move within reach, so it ends beside its programmed end.
TEST(RunTest, LongTailWithoutXYIsScannedOnce) {
    Program p = program({"T1 M6", "G41 G1 X1 F1"});
    for (int i = 0; i < 50000; ++i) {
        p.lines << QStringLiteral("F100");
    }
    p.lines << QStringLiteral("X7 Y3");
    MillingParam param;
    param.tools = {testing::tool("T1", 2)};
    MillingMachine machine(param);
    const ProgramMap map = machine.executeProgramMap(p);
    EXPECT_EQ(map.at(25000).type(), InstructionType::none);
    EXPECT_EQ(map.at(1).asPositional()->to(), Vec3(1, 1, 0));  // 1 mm left of the +X move's end
    EXPECT_EQ(map.at(map.size() - 1).asPositional()->from(), Vec3(1, 1, 0));
}

TEST(RunTest, RunsAreIndependentAndRepeatable) {
    const Program p = program({"G91", "G1 X5 F100", "X5", "T1 M6", "G41 X1"});
    MillingParam param;
    param.tools = {testing::tool("T1", 2)};
    MillingMachine a(param);
    MillingMachine b(param);
    const ProgramMap first = a.executeProgramMap(p);
    const ProgramMap interleaved = b.executeProgramMap(program({"G1 X100 F1"}));
    const ProgramMap second = a.executeProgramMap(p);  // reset: absolute mode, no tool, origin
    ASSERT_EQ(first.size(), second.size());
    for (int i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first.at(i).explain(), second.at(i).explain()) << i;
    }
    EXPECT_EQ(interleaved.at(0).asPositional()->to(), Vec3(100, 0, 0));
}

TEST(RunTest, ResultOutlivesTheMachineAndLongResultsDestroyFlat) {
    ProgramMap map;
    {
        MillingParam param;
        param.tools = {testing::tool("T7", 6)};
        MillingMachine machine(param);
        map = machine.executeProgramMap(program({"T7", "G1 X1 F10"}));
    }
    // The tool record lives on with the result.
    EXPECT_EQ(map.at(1).explain().back(), "    Tool: T7");
    MillingMachine machine{MillingParam{}};
    auto big = std::make_unique<ProgramMap>(machine.executeProgramMap(_repeated(100000)));
    EXPECT_EQ(big->size(), 100000);
    big.reset();  // must not recurse through a chain of snapshots
}

// Whatever the input, a run either succeeds or raises InstructionException,
// and every value of every instruction can be asked for without any other
// failure: no crash, no hang, no undefined behaviour under the sanitizers.
TEST(RunTest, GarbageNeverCrashes) {
    std::mt19937 rng(12345);
    const QString alphabet = QStringLiteral("GXYZIJRFSTMN0123456789.-+ ()#\t\x01é");
    std::vector<Program> programs;
    for (int k = 0; k < 300; ++k) {
        Program p;
        for (int l = 0; l < 8; ++l) {
            QString line;
            const int len = static_cast<int>(rng() % 24);
            for (int c = 0; c < len; ++c) {
                line += alphabet.at(static_cast<qsizetype>(rng() % alphabet.size()));
            }
            p.lines << line;
        }
        programs.push_back(p);
    }
    QString binary;
    for (int c = 0; c < 512; ++c) {
        binary += QChar(static_cast<char16_t>(rng() % 0x10000));
    }
    programs.push_back(program({}));
    programs.push_back(Program{{binary}});
    programs.push_back(Program{{QStringLiteral("G1 X") + QString(1 << 20, u'7') + QStringLiteral(" F1")}});
    programs.push_back(Program{{QStringLiteral("G1 ") + QString(1 << 20, u'(')}});
    programs.push_back(program({"G1 X1e5"}));
    programs.push_back(program({"G2 X99999999999999999999999999999999999999999 Y1 R1 F1"}));
    programs.push_back(program({"G2 X1 Y1 R99999999999999999999999999999999999999999 F1"}));
    programs.push_back(program({"G1 X99999999999999999999999999999999999999999 F1", "G2 X0 Y0 I1 F1"}));
    programs.push_back(program({"G3 X0 Y0 R0 F1", "G2 X0 Y0 I0.0 F0.000000001", "G1 X1 F-1"}));
    programs.push_back(program({"T1 M6", "G42 G1 X0 Y0 F1", "G2 X0 Y0 R-1"}));
    for (bool turning : {false, true}) {
        for (const Program &p : programs) {
            tools::RunSetup setup;
            setup.turning = turning;
            setup.milling.tools = {testing::tool("T1", 4)};
            try {
                (void)tools::dumpProgram(p, setup, true);
            } catch (const std::exception &e) {
                ADD_FAILURE() << "escaped: " << e.what();
            }
            std::unique_ptr<VM> machine = setup.createMachine();
            try {
                machine->executeProgramMap(p);
            } catch (const InstructionException &) {
            } catch (const std::exception &e) {
                ADD_FAILURE() << "not an InstructionException: " << e.what();
            }
        }
    }
}

}  // namespace
}  // namespace gcode
