/*
 * Holds the editor's key bindings: each key maps to rows that pair a modifier state with an
 * action. The table is built on the first call and shared by reference afterwards, so callers must
 * not expect a copy of their own.
 */
#include "code_editor/src/default_shortcuts.h"

namespace code_editor {

const EditorKeyTable& defaultShortcuts()
{
    using S = ShortcutModiferState;
    using A = EditorActions;
    // Every row: Alt up, Meta up, key state any.
    auto row = [](S ctrl, S shift, const A& action) {
        return EditorShortcut<EditorActions>{ctrl, shift, S::up, S::up, ShortcutState::any, action};
    };
    // The rows of one key exclude each other by Control or Shift, so their order does not matter;
    // keep it that way when adding one. For Delete, Control alone, Shift alone and neither have a
    // row each, while Control with Shift has none. Likewise Page Up and Tab have no row with
    // Control down.
    static const EditorKeyTable table = {
        {Key::home, {row(S::down, S::any, A::moveStartDoc), row(S::up, S::any, A::moveStartLine)}},
        {Key::end, {row(S::down, S::any, A::moveEndDoc), row(S::up, S::any, A::moveEndLine)}},
        {Key::left, {row(S::down, S::any, A::moveLeftWord), row(S::up, S::any, A::moveLeft)}},
        {Key::right, {row(S::down, S::any, A::moveRightWord), row(S::up, S::any, A::moveRight)}},
        {Key::up, {row(S::down, S::any, A::moveOneLineUp), row(S::up, S::any, A::moveUp)}},
        {Key::down, {row(S::down, S::any, A::moveOneLineDown), row(S::up, S::any, A::moveDown)}},
        {Key::pageUp, {row(S::up, S::any, A::movePageUp)}},
        {Key::pageDown, {row(S::up, S::any, A::movePageDown)}},
        {Key::tab, {row(S::up, S::up, A::tab), row(S::up, S::down, A::removeTab)}},
        {Key::backspace, {row(S::down, S::any, A::deleteWordLeft), row(S::up, S::any, A::deleteLeft)}},
        {Key::del,
         {row(S::down, S::up, A::deleteWordRight), row(S::up, S::down, A::deleteLine),
          row(S::up, S::up, A::deleteRight)}},
        {Key::enter, {row(S::up, S::any, A::newLine)}},
        {Key::escape, {row(S::up, S::any, A::cancel)}},
        {Key::a, {row(S::down, S::any, A::selectAll)}},
        {Key::x, {row(S::down, S::any, A::cut)}},
        {Key::c, {row(S::down, S::any, A::copy)}},
        {Key::v, {row(S::down, S::any, A::paste)}},
        {Key::f, {row(S::down, S::any, A::find)}},
        {Key::r, {row(S::down, S::up, A::replace)}},
        {Key::f3, {row(S::up, S::down, A::onFindPrevious), row(S::up, S::up, A::onFindNext)}},
    };
    return table;
}

} // namespace code_editor
