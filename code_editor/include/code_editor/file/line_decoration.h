#pragma once

#include <QHashFunctions>

#include <cstddef>
#include <cstdint>

namespace code_editor {

// Colours are 32-bit ARGB values (same layout as QRgb).
using Argb = std::uint32_t;

enum class LineDecorationType { background };

// A coloured range of characters on one line. Both ends are inclusive:
// every column c with start <= c <= end is painted, and end equal to the
// line's length covers the blank cell after the last character.
struct LineDecoration {
    LineDecorationType type = LineDecorationType::background;
    Argb color = 0;
    int start = 0;
    int end = 0;

    friend constexpr bool operator==(const LineDecoration&, const LineDecoration&) = default;
};

inline std::size_t qHash(const LineDecoration& d, std::size_t seed = 0) noexcept
{
    return qHashMulti(seed, static_cast<int>(d.type), d.color, d.start, d.end);
}

} // namespace code_editor

template <>
struct std::hash<code_editor::LineDecoration> {
    std::size_t operator()(const code_editor::LineDecoration& d) const noexcept { return code_editor::qHash(d); }
};
