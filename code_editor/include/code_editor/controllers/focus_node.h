#pragma once

#include "code_editor/notifier/listener_list.h"

namespace code_editor {

// A headless focus target: the controllers ask for the focus, the view that
// binds the node (an input of the find bar, the editor surface) gives it.
// The view reports back through setHasFocus. UI thread only.
class FocusNode {
public:
    // Asks the bound view to take the focus; remembered for a view that binds later.
    void requestFocus()
    {
        ++requests_;
        listeners_.notify();
    }
    int focusRequests() const { return requests_; }

    bool hasFocus() const { return hasFocus_; }
    void setHasFocus(bool on) { hasFocus_ = on; }

    ListenerHandle addFocusRequestListener(std::function<void()> listener)
    {
        return listeners_.add(std::move(listener));
    }
    void removeFocusRequestListener(ListenerHandle h) { listeners_.remove(h); }

private:
    int requests_ = 0;
    bool hasFocus_ = false;
    ListenerList<> listeners_;
};

} // namespace code_editor
