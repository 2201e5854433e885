#include "gcode/text_forms.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace gcode {

namespace {

QString _nonFinite(double value) {
    if (std::isnan(value)) {
        return QStringLiteral("NaN");
    }
    return value < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
}

}  // namespace

QString formatNumber(double value) {
    if (!std::isfinite(value)) {
        return _nonFinite(value);
    }
    // The shortest round-trip digits come from to_chars in scientific form;
    // the layout (plain decimal inside [1e-6, 1e21), exponent outside) is
    // then chosen here, since to_chars alone would print 1e+06 for a million.
    std::array<char, 64> buf{};
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::scientific);
    std::string sci(buf.data(), res.ptr);
    const bool negative = sci.front() == '-';
    if (negative) {
        sci.erase(0, 1);
    }
    const auto ePos = sci.find('e');
    std::string mantissa = sci.substr(0, ePos);
    const int exponent = std::atoi(sci.c_str() + ePos + 1);
    std::string digits;
    for (char c : mantissa) {
        if (c != '.') {
            digits.push_back(c);
        }
    }
    const double magnitude = std::fabs(value);
    std::string out;
    if (magnitude != 0.0 && (magnitude < 1e-6 || magnitude >= 1e21)) {
        out = digits.substr(0, 1);
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += exponent < 0 ? '-' : '+';
        out += std::to_string(std::abs(exponent));
    } else if (magnitude == 0.0) {
        out = "0.0";
    } else {
        const int pointPos = exponent + 1;  // digits before the decimal point
        if (pointPos <= 0) {
            out = "0.";
            out.append(static_cast<size_t>(-pointPos), '0');
            out += digits;
        } else if (static_cast<size_t>(pointPos) >= digits.size()) {
            out = digits;
            out.append(static_cast<size_t>(pointPos) - digits.size(), '0');
            out += ".0";
        } else {
            out = digits.substr(0, static_cast<size_t>(pointPos));
            out += '.';
            out += digits.substr(static_cast<size_t>(pointPos));
        }
    }
    if (negative) {
        out.insert(out.begin(), '-');
    }
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

QString formatFixed3(double value) {
    if (!std::isfinite(value)) {
        return _nonFinite(value);
    }
    // printf rounds the exact binary value, which is what a fixed-point
    // conversion of the double must do.
    std::array<char, 400> buf{};
    const int n = std::snprintf(buf.data(), buf.size(), "%.3f", value);
    return QString::fromLatin1(buf.data(), n);
}

QString formatDuration(std::int64_t microseconds) {
    const bool negative = microseconds < 0;
    // Work on the unsigned magnitude so that the most negative value has one.
    std::uint64_t us = negative ? (~static_cast<std::uint64_t>(microseconds) + 1) : static_cast<std::uint64_t>(microseconds);
    const std::uint64_t hours = us / 3'600'000'000ULL;
    us %= 3'600'000'000ULL;
    const std::uint64_t minutes = us / 60'000'000ULL;
    us %= 60'000'000ULL;
    const std::uint64_t seconds = us / 1'000'000ULL;
    us %= 1'000'000ULL;
    std::array<char, 64> buf{};
    const int n = std::snprintf(buf.data(), buf.size(), "%s%llu:%02llu:%02llu.%06llu", negative ? "-" : "",
                                static_cast<unsigned long long>(hours), static_cast<unsigned long long>(minutes),
                                static_cast<unsigned long long>(seconds), static_cast<unsigned long long>(us));
    return QString::fromLatin1(buf.data(), n);
}

}  // namespace gcode
