#include "qt_printers.h"
#include "gcode/text_forms.h"
#include "gcode/vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace gcode {
namespace {

TEST(TextFormsTest, NumbersAreShortestRoundTripWithFraction) {
    struct Case {
        double value;
        const char *text;
    } cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {500.0, "500.0"},
        {1250.5, "1250.5"},
        {-3.0, "-3.0"},
        {1000000.0, "1000000.0"},
        {double(0.1f), "0.10000000149011612"},
        {0.1, "0.1"},
        {20.615528128088304, "20.615528128088304"},
        {1e21, "1e+21"},
        {1.5e-7, "1.5e-7"},
        {0.000001, "0.000001"},
        {123456789012345680000.0, "123456789012345680000.0"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {std::nan(""), "NaN"},
        {HUGE_VAL, "Infinity"},
        {-HUGE_VAL, "-Infinity"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(formatNumber(c.value), QString::fromLatin1(c.text)) << c.text;
    }
}

TEST(TextFormsTest, FixedThreeDecimalsAndPoints) {
    EXPECT_EQ(formatFixed3(11.180339887), "11.180");
    EXPECT_EQ(formatFixed3(-2.5), "-2.500");
    EXPECT_EQ(formatFixed3(0.0005), "0.001");  // 0.0005 is slightly above the tie in binary
    EXPECT_EQ(formatFixed3(1e30), "1000000000000000019884624838656.000");
    EXPECT_EQ(str(Vec3(10, -2.5, 0)), "[10.000, -2.500, 0.000]");
    EXPECT_EQ(str(Vec3(HUGE_VAL, std::nan(""), -0.0)), "[Infinity, NaN, -0.000]");
}

TEST(TextFormsTest, Durations) {
    struct Case {
        std::int64_t us;
        const char *text;
    } cases[] = {
        {0, "0:00:00.000000"},
        {111803, "0:00:00.111803"},
        {1500000, "0:00:01.500000"},
        {3'600'000'000LL * 27 + 61'000'001LL, "27:01:01.000001"},
        {-1000000, "-0:00:01.000000"},
        {std::numeric_limits<std::int64_t>::min(), "-2562047788:00:54.775808"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(formatDuration(c.us), QString::fromLatin1(c.text)) << c.text;
    }
}

TEST(TextFormsTest, VectorHelpersKeepMissingComponents) {
    const Vec3 v(1, 2, 3);
    EXPECT_EQ(withAbsolute(v, 5.0, std::nullopt, std::nullopt), Vec3(5, 2, 3));
    EXPECT_EQ(withIncremental(v, 5.0, std::nullopt, -1.0), Vec3(6, 2, 2));
    // Components are rounded to 32-bit floats when stored.
    EXPECT_EQ(withAbsolute(v, 0.1, std::nullopt, std::nullopt).x, 0.1f);
}

}  // namespace
}  // namespace gcode
