#pragma once

#include "code_editor/file/line_decoration.h"

#include <QFont>
#include <QString>

namespace code_editor {

// The style of a piece of painted text: the font of the code or of the line
// numbers and the attributes a highlighter sets per character. A plain value;
// equality compares every field, which is what merging runs relies on.
struct TextStyle {
    // One of the editor's family names ("packages/code_editor/JetBrains Mono"
    // or its variant without ligatures); see editor_fonts.h for how they map
    // onto the embedded font.
    QString fontFamily;
    // Point size.
    double fontSize = 13;
    Argb color = 0xFF000000;
    Argb backgroundColor = 0x00000000;
    // 400 normal, 700 bold.
    int fontWeight = 400;
    bool italic = false;
    bool underline = false;

    TextStyle withSize(double size) const
    {
        TextStyle copy = *this;
        copy.fontSize = size;
        return copy;
    }

    friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

} // namespace code_editor
