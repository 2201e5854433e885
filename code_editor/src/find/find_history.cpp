/*
 * Keeps recent search texts, newest first, capped at maxEntries; instance() hands out one shared
 * object.
 */
#include "code_editor/find/find_history.h"

namespace code_editor {

FindHistory& FindHistory::instance()
{
    static FindHistory history;
    return history;
}

std::optional<QString> FindHistory::lastSearch() const
{
    if (entries_.isEmpty())
        return std::nullopt;
    return entries_.first();
}

void FindHistory::addToHistory(const QString& text)
{
    if (text.isEmpty())
        return;
    // Removing the old copy first makes a repeated search move to the front instead of appearing
    // twice.
    entries_.removeOne(text);
    entries_.prepend(text);
    while (entries_.size() > maxEntries)
        entries_.removeLast();
}

void FindHistory::deleteEntry(const QString& text)
{
    entries_.removeOne(text);
}

} // namespace code_editor
