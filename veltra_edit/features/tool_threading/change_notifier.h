#pragma once

#include <functional>
#include <vector>

namespace veltra_edit::threading {

// Listener list of the calculator view models. Single-threaded (event loop);
// listeners are called synchronously in the order they were added. A listener
// may add or remove listeners (itself included) while it is called: one that
// is removed is not called again, one that is added is first called on the
// next notification.
class ChangeNotifier {
public:
    using Listener = std::function<void()>;
    using ListenerId = int;

    ListenerId addListener(Listener listener);
    void removeListener(ListenerId id);

protected:
    void notifyListeners() const;

private:
    std::vector<std::pair<ListenerId, Listener>> _listeners;
    ListenerId _nextId = 1;
};

} // namespace veltra_edit::threading
