#include "qt_printers.h"

#include "gcode/line_parser.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <random>
#include <string>

namespace gcode {
namespace {

// The reference: the full correctly rounded conversion of the same text.
double _reference(const std::string &text) {
    std::string digits = text;
    if (!digits.empty() && digits[0] == '+') {
        digits.erase(0, 1);
    }
    double value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value;
}

void _expectSame(const std::string &text) {
    const double got = parseNumber(QString::fromStdString(text), LineInfo{0, QStringLiteral("X")});
    const double want = _reference(text);
    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << text << ": " << got << " vs " << want;
}

// Short numbers take a quick exact path; it must give the very same double
// as the full conversion, also at its limits (19 significant digits, 2^53,
// 22 decimals) and just past them.
TEST(NumberTest, QuickPathGivesTheFullConversionsValue) {
    for (const char *text : {"9007199254740992", "9007199254740993", "900719925474099.3", "9999999999999999999",
                             "99999999999999999999", "1.0000000000000000000000", "0.0000000000000000000001",
                             "0.00000000000000000000001", "123456789.0123456789", "-0.0", "-000.000", "0.1", "0.3",
                             "-1.7976931348623157", "1234567890123456789.5", "4.35", "-2.675", "+.5"}) {
        _expectSame(text);
    }
    std::mt19937_64 rng(7);
    for (int k = 0; k < 20000; ++k) {
        const int intDigits = static_cast<int>(rng() % 12);
        const int fracDigits = static_cast<int>(rng() % 14);
        std::string text = rng() % 2 ? "-" : "";
        for (int d = 0; d < intDigits; ++d) {
            text += static_cast<char>('0' + rng() % 10);
        }
        if (fracDigits > 0 || intDigits == 0) {
            text += '.';
            for (int d = 0; d < std::max(fracDigits, intDigits == 0 ? 1 : 0); ++d) {
                text += static_cast<char>('0' + rng() % 10);
            }
        }
        _expectSame(text);
    }
}

}  // namespace
}  // namespace gcode
