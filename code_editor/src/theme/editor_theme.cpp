/*
 * Holds the editor's look settings and derives the text styles for code and line numbers from
 * them, with an optional font size overriding the size in both.
 */
#include "code_editor/theme/editor_theme.h"

#include "code_editor/theme/editor_fonts.h"

#include <algorithm>
#include <utility>

namespace code_editor {

TextStyle EditorTheme::defaultNumberTextStyle()
{
    TextStyle style;
    style.fontFamily = kLigatureFontFamily;
    style.fontSize = 11;
    return style;
}

// A tab size below 1 becomes 1: the view builds its text measurer with this value and takes
// columns modulo the measurer's tab size.
EditorTheme::EditorTheme(Brightness brightness, Argb selectionColor, bool fullLineSelection, bool showLineNumber,
                         bool alwaysShowScrollbar, std::optional<double> fontSize, int tabSize, bool showTabArrow,
                         TextStyle codeTextStyle, TextStyle numberTextStyle)
    : brightness_(brightness)
    , selectionColor_(selectionColor)
    , fullLineSelection_(fullLineSelection)
    , showLineNumber_(showLineNumber)
    , alwaysShowScrollbar_(alwaysShowScrollbar)
    , fontSize_(fontSize)
    , tabSize_(std::max(1, tabSize))
    , showTabArrow_(showTabArrow)
    , codeTextStyle_(std::move(codeTextStyle))
    , numberTextStyle_(std::move(numberTextStyle))
{
}

TextStyle EditorTheme::codeStyle() const
{
    return fontSize_ ? codeTextStyle_.withSize(*fontSize_) : codeTextStyle_;
}

TextStyle EditorTheme::numberStyle() const
{
    if (!fontSize_) {
        return numberTextStyle_;
    }
    const double size = *fontSize_;
    // An override of 14 gives numbers of size 10 and 13 gives 9, while 12 stays 12.
    return numberTextStyle_.withSize(size >= 13 ? size - 4 : size);
}

} // namespace code_editor
