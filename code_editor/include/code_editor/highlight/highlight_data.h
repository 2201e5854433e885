#pragma once

#include "code_editor/file/line_decoration.h"

#include <optional>
#include <vector>

namespace code_editor {

enum class FontStyle { normal, italic };

// The style of one highlighted range. An absent attribute leaves what the
// run already has. A small value: colour sets build each once and rules copy
// them around freely (cheaper than sharing by pointer at this size).
struct HighlightData {
    std::optional<Argb> foreground;
    std::optional<Argb> background;
    // 400 (normal) or 700 (bold).
    std::optional<int> weight;
    std::optional<FontStyle> style;
    bool underline = false;

    // Foreground from `argb`, transparent background, weight 400, normal, no
    // underline.
    static constexpr HighlightData intForeground(Argb argb)
    {
        return HighlightData{argb, Argb{0x00000000}, 400, FontStyle::normal, false};
    }

    friend bool operator==(const HighlightData&, const HighlightData&) = default;
};

// A styled range of one line. Both columns are inclusive and count UTF-16
// code units; a range whose last column is below its first covers nothing.
struct HighlighterLineDecoration {
    int first = 0;
    int last = -1;
    HighlightData data;

    friend bool operator==(const HighlighterLineDecoration&, const HighlighterLineDecoration&) = default;
};

// What a rule's style function returns: element i styles capture group i + 1
// (or the whole match for an expression without groups). An absent element
// styles its group with the caller's default style.
using StyleList = std::vector<std::optional<HighlightData>>;

} // namespace code_editor
