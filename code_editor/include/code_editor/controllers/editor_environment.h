#pragma once

#include "code_editor/controllers/clipboard.h"
#include "code_editor/controllers/clock.h"
#include "code_editor/controllers/key_input.h"
#include "code_editor/notifier/timer.h"

namespace code_editor {

// The platform services a pane needs beyond its document: which keys are
// down, the clipboard, the timers of scroll animations and the clock of
// click counting. Panes take them
// when they are built and keep the pointers, so what they point to must
// outlive every pane built with them.
//
// The process-wide default (editorEnvironment()) starts headless: a keyboard
// with nothing pressed, an in-memory clipboard, Qt timers and the steady clock. The application
// installs its Qt-backed services with setEditorEnvironment() before it makes
// its first pane; tests and the script driver pass their fakes explicitly.
struct EditorEnvironment {
    const KeyboardState* keyboard = nullptr;
    Clipboard* clipboard = nullptr;
    // nullptr: Qt timers.
    TimerFactory* timers = nullptr;
    // nullptr: the steady clock.
    const Clock* clock = nullptr;
};

// UI thread only.
const EditorEnvironment& editorEnvironment();
void setEditorEnvironment(const EditorEnvironment& environment);

} // namespace code_editor
