#pragma once

#include <functional>

namespace code_editor {

// The pane options that come from the editor settings. Never stored by a
// pane: readers call the provider at each use, so a settings change takes
// effect at once.
struct ControllerParams {
    // Find next/previous stop at the ends of the document instead of wrapping.
    bool denySearchLoop = false;
    // Dragging a selection with the pointer moves the selected text.
    bool enableSelectionDragging = true;

    // The options where no settings apply.
    static ControllerParams def() { return ControllerParams{}; }

    friend bool operator==(const ControllerParams&, const ControllerParams&) = default;
};

// Called afresh at each use; must be callable on the UI thread at any time
// during the life of the panes it is handed to.
using ControllerParamsProvider = std::function<ControllerParams()>;

} // namespace code_editor
