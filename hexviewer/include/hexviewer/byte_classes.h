#pragma once

// The byte classes of the hex viewer, which the shell also uses to decide
// whether a file is text: a file is opened in the editor only when every byte
// is readable. Values outside 0..255 are neither printable nor readable, so a
// caller that passes a signed char widened to int gets the same answer as for
// the unsigned byte only after masking it (callers pass bytes as unsigned).

#include <QString>

#include <map>
#include <optional>

namespace hexviewer {

// 32 <= value <= 255, except 127 (DEL). Bytes 128..255 read as Latin-1.
constexpr bool isPrintable(int value) { return value >= 32 && value <= 255 && value != 127; }

// Printable, or tab, line feed or carriage return.
constexpr bool isReadable(int value) { return isPrintable(value) || value == 9 || value == 10 || value == 13; }

// Whether the character column draws the byte as its Latin-1 character:
// printable, except 128..159, the C1 control codes, which have no glyph
// in any font and would show as boxes. They read as text for the shell all
// the same (isPrintable), and are drawn as "." like the other controls.
constexpr bool hasGlyph(int value) { return isPrintable(value) && !(value >= 128 && value < 160); }

// Descriptive names of the control characters, DEL, NBSP and SHY (35
// entries); the names are the same in every language.
const std::map<int, QString> &characterNames();

// The name of a byte, or none when it has none.
std::optional<QString> characterName(int value);

}  // namespace hexviewer
