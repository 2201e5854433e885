#include "veltra_edit/features/simulation/lathe_details.h"

#include "gcode/turning_machine.h"
#include "veltra_edit/i18n/strings.g.h"

#include <gtest/gtest.h>

using namespace veltra_edit::simulation;

namespace {

::gcode::ProgramMap _run(const QStringList &lines) {
    ::gcode::TurningMachine machine{::gcode::TurningParam{}};
    ::gcode::Program program;
    program.lines = lines;
    return machine.executeProgramMap(program);
}

}  // namespace

// The lathe's details name the feed per revolution, the turning moves and
// the cutting speed with its limit in the language's words, X as a
// diameter, and no cutter compensation or enumeration names.
TEST(LatheDetails, TextsFromTheTablesWithXAsADiameter) {
    const ::gcode::ProgramMap map =
        _run({"G50 S3000", "G96 S200", "G0 X50 Z2", "G1 Z-30 F0.2", "G2 X40 Z-35 R5", "G97 S1000", "G98 G1 X60 F150"});
    const auto &t = veltra_edit::i18n::t().features.tovel2.lathe;
    const QStringList feed = latheDetails(map.at(3));
    EXPECT_EQ(feed.at(0), t.line("4", "G1 Z-30 F0.2"));
    EXPECT_EQ(feed.at(1), t.feedMove("50.000", "-30.000"));
    EXPECT_TRUE(feed.contains(t.start("50.000", "2.000")));
    EXPECT_TRUE(feed.contains(t.feedPerRevolution("0.2")));
    EXPECT_TRUE(feed.contains(t.cuttingSpeed("200")));
    EXPECT_TRUE(feed.contains(t.spindleLimit("3000")));
    EXPECT_TRUE(feed.filter(QStringLiteral("0:00:")).size() == 1) << feed.join('\n').toStdString();
    const QStringList arc = latheDetails(map.at(4));
    EXPECT_EQ(arc.at(1), t.clockwise("40.000", "-35.000"));
    EXPECT_TRUE(arc.contains(t.radius("5.000")));
    EXPECT_TRUE(latheDetails(map.at(6)).contains(t.feedPerMinute("150")));
    EXPECT_TRUE(latheDetails(map.at(2)).contains(t.rapidFeed));
    for (int line : {2, 3, 4, 6}) {
        const QString all = latheDetails(map.at(line)).join('\n');
        EXPECT_FALSE(all.contains(QStringLiteral("CorrectorMode"))) << line;
        EXPECT_FALSE(all.contains(QStringLiteral("Milling"))) << line;
        EXPECT_FALSE(all.contains(QStringLiteral("mm/m\n"))) << line;
    }
    EXPECT_EQ(latheDetails(map.at(0)), QStringList{t.none});
    // Without a spindle speed the time is said to be unknown.
    const QStringList unknown = latheDetails(_run({"G1 X40 F0.2"}).at(0));
    EXPECT_TRUE(unknown.contains(veltra_edit::i18n::t().features.tovel2.play.timeUnknown));
}
