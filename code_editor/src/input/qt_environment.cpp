#include "code_editor/input/qt_environment.h"

#include "code_editor/controllers/editor_environment.h"
#include "code_editor/src/input/qt_clipboard.h"

namespace code_editor {

QtKeyboardState& installQtEditorEnvironment()
{
    // Leaked on purpose: panes may outlive static destruction order.
    static auto* keyboard = new QtKeyboardState();
    static auto* clipboard = new QtClipboard();
    static const bool installed = [] {
        setEditorEnvironment(EditorEnvironment{keyboard, clipboard, nullptr, nullptr});
        return true;
    }();
    (void)installed;
    return *keyboard;
}

} // namespace code_editor
