#pragma once

#include <QString>

namespace code_editor {

// The state of a pane's find bar. The bar takes its height (logical pixels)
// above the text; the pane shifts its text offset by the difference of the
// heights when the mode changes, so the text stays where it was on screen.
enum class SearchMode { none, find, replace };

constexpr int searchModeHeight(SearchMode mode)
{
    switch (mode) {
    case SearchMode::find: return 40;
    case SearchMode::replace: return 80;
    case SearchMode::none: break;
    }
    return 0;
}

// "none", "find", "replace".
QString searchModeLabel(SearchMode mode);
// "SearchMode{find}".
QString toString(SearchMode mode);

} // namespace code_editor
