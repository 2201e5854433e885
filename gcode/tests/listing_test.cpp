// The listing as gcode_run writes it: one text line at a time, each
// instruction's explanation right after its own line, nothing of a run
// that failed.

#include "qt_printers.h"

#include "gcode/tools/dump.h"

#include <gtest/gtest.h>

namespace gcode {
namespace {

TEST(ListingTest, LinesGoOutOneAtATimeWithTheirExplanationAfterThem) {
    const Program program{{"G0 X10 Y5", "", "G1 X20 F500"}};
    QStringList written;
    const std::optional<QString> failure =
        tools::dumpProgram(program, tools::RunSetup{}, true, [&](const QString &line) { written << line; });
    ASSERT_FALSE(failure);
    // The same text as the listing made in one piece.
    EXPECT_EQ(written.join(u'\n') + u'\n', tools::dumpProgram(program, tools::RunSetup{}, true).text);
    for (const QString &line : written) EXPECT_FALSE(line.contains(u'\n')) << line.toStdString();
    ASSERT_GE(written.size(), 14);
    EXPECT_TRUE(written[0].startsWith(QStringLiteral("L1 G0Instruction")));
    EXPECT_EQ(written[1], QStringLiteral("    | ") + QString(33, u'='));
    EXPECT_EQ(written[2], QStringLiteral("    | GCODE: line 1: G0 X10 Y5"));
    // The empty line has no explanation of its own in the listing.
    EXPECT_TRUE(written[13].startsWith(QStringLiteral("L2 NoneInstruction")));
    EXPECT_TRUE(written[14].startsWith(QStringLiteral("L3 G1Instruction")));
    EXPECT_TRUE(written.back().startsWith(QStringLiteral("box ")));
}

TEST(ListingTest, AFailedRunWritesNothingAndReturnsItsError) {
    const Program program{{"G0 X10", "G1 X20 F500", "G999"}};
    bool wrote = false;
    const std::optional<QString> failure =
        tools::dumpProgram(program, tools::RunSetup{}, true, [&](const QString &) { wrote = true; });
    ASSERT_TRUE(failure);
    EXPECT_FALSE(wrote);
    EXPECT_TRUE(failure->startsWith(QStringLiteral("line 3: "))) << failure->toStdString();
    EXPECT_EQ(failure, tools::dumpProgram(program, tools::RunSetup{}, true).error);
}

}  // namespace
}  // namespace gcode
