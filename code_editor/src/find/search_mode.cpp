/*
 * Gives a search mode's name, bare or wrapped in "SearchMode{...}"; a value outside the
 * enumerators also reads as "none".
 */
#include "code_editor/find/search_mode.h"

namespace code_editor {

QString searchModeLabel(SearchMode mode)
{
    switch (mode) {
    case SearchMode::find: return QStringLiteral("find");
    case SearchMode::replace: return QStringLiteral("replace");
    case SearchMode::none: break;
    }
    return QStringLiteral("none");
}

QString toString(SearchMode mode)
{
    return QStringLiteral("SearchMode{") + searchModeLabel(mode) + u'}';
}

} // namespace code_editor
