/*
 * Keeps callbacks under ever-increasing ids and calls them from a copy of the list, so that
 * listeners may change the list during a notification.
 */
#include "veltra_edit/features/tool_threading/change_notifier.h"

#include <algorithm>

namespace veltra_edit::threading {

ChangeNotifier::ListenerId ChangeNotifier::addListener(Listener listener)
{
    const ListenerId id = _nextId++;
    _listeners.emplace_back(id, std::move(listener));
    return id;
}

void ChangeNotifier::removeListener(ListenerId id)
{
    std::erase_if(_listeners, [id](const auto &entry) { return entry.first == id; });
}

void ChangeNotifier::notifyListeners() const
{
    // Iterating _listeners itself would break when a callback adds or removes entries; the id
    // lookup skips those removed since the copy.
    const auto snapshot = _listeners;
    for (const auto &entry : snapshot) {
        const bool stillListening = std::any_of(_listeners.begin(), _listeners.end(),
                                                [&entry](const auto &current) { return current.first == entry.first; });
        if (stillListening) {
            entry.second();
        }
    }
}

} // namespace veltra_edit::threading
