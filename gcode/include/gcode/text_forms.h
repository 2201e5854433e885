#pragma once

// The text forms every visible number, duration and enumeration of the
// interpreter uses. One module so that explanations, box texts, the CLI and
// the golden files can never drift apart.

#include <QString>

#include <cstdint>

namespace gcode {

// Shortest decimal text that reads back as the same double, always with a
// fractional part: "500.0", "1250.5", "0.10000000149011612", "-0.0".
// Magnitudes below 1e-6 or from 1e21 up use an exponent ("1e+21", "1.5e-7");
// non-finite values read "NaN", "Infinity" and "-Infinity".
QString formatNumber(double value);

// Exactly three decimals, correctly rounded from the exact binary value
// ("12.500", "-2.500"); non-finite values as formatNumber.
QString formatFixed3(double value);

// Whole microseconds as "h:mm:ss.uuuuuu" (hours unpadded, "0:00:01.500000");
// a negative duration is the positive form preceded by "-".
QString formatDuration(std::int64_t microseconds);

}  // namespace gcode
