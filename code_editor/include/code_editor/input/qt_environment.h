#pragma once

#include "code_editor/input/qt_keyboard_state.h"

namespace code_editor {

// Makes the process-wide editor environment the running application's: the
// Qt keyboard state (returned, for the view to feed its key events through
// record()), the system clipboard and Qt timers. Call once on the UI thread
// with a QGuiApplication alive, before the first pane is built; later calls
// return the same keyboard state. The services live until the process ends.
QtKeyboardState& installQtEditorEnvironment();

} // namespace code_editor
