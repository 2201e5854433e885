#pragma once

#include "code_editor/highlight/highlight_data.h"

#include <QHash>
#include <QChar>

#include <utility>

namespace code_editor {

// A fully set style, as every entry of the colour sets is: transparent
// background unless given, weight 400 or 700, normal or italic.
constexpr HighlightData fixedStyle(Argb foreground, Argb background = 0x00000000, bool bold = false,
                                   bool italic = false, bool underline = false)
{
    return HighlightData{foreground, background, bold ? 700 : 400,
                         italic ? FontStyle::italic : FontStyle::normal, underline};
}

// Address letter -> (style of the letter, style of its value). Keys are
// upper-case letters only; lookups use the matched letter unchanged.
using LetterStyles = QHash<QChar, std::pair<HighlightData, HighlightData>>;

// Fills `map` with one pair for every letter of `letters`.
inline void addLetters(LetterStyles& map, const char* letters, Argb letter, Argb value)
{
    for (const char* c = letters; *c; ++c) {
        map.insert(QChar::fromLatin1(*c), {fixedStyle(letter), fixedStyle(value)});
    }
}

} // namespace code_editor
