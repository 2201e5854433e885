/*
 * Gives callers one shared list of editor actions, built on first use.
 */
#include "code_editor/editor_actions.h"

namespace code_editor {

const std::array<EditorActions, 31>& EditorActions::all()
{
    // The size is part of the return type too, so a new action needs both changed along with the
    // list.
    static const std::array<EditorActions, 31> actions = {
        cancel, moveStartDoc, moveStartLine, moveEndDoc, moveEndLine, moveLeft, moveLeftWord, moveRight,
        moveRightWord, moveUp, moveDown, movePageUp, movePageDown, moveOneLineUp, moveOneLineDown, selectAll,
        tab, newLine, deleteLeft, deleteWordLeft, deleteRight, deleteWordRight, deleteLine, cut, copy, paste,
        find, replace, onFindNext, onFindPrevious, removeTab,
    };
    return actions;
}

} // namespace code_editor
