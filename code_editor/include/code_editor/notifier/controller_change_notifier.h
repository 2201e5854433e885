#pragma once

#include "code_editor/notifier/listener_list.h"

namespace code_editor {

// A plain ordered list of callbacks without arguments: a document's
// line-count listeners, a tab controller's active-pane listeners.
// Callbacks may add or remove callbacks while they run (see ListenerList).
class ControllerChangeNotifier {
public:
    ListenerHandle addControllerChangeListener(std::function<void()> callback)
    {
        return controllerChangeListeners_.add(std::move(callback));
    }
    void removeControllerChangeListener(ListenerHandle handle) { controllerChangeListeners_.remove(handle); }
    void notifyControllerChangeListener() const { controllerChangeListeners_.notify(); }

protected:
    ~ControllerChangeNotifier() = default;

private:
    ListenerList<> controllerChangeListeners_;
};

} // namespace code_editor
