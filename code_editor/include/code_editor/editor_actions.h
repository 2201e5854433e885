/*
 * Defines the fixed set of actions an editor command can name, each carrying four flags that
 * callers can read instead of switching over codes. The constants are declared inside the struct
 * but get their values below it, because the type is incomplete within its own body. Being inline
 * constexpr, they can be included from many source files and are ready before any dynamic
 * initialization. A new action needs a declaration, a definition with an unused code, and a larger
 * array in all().
 */
#pragma once

#include <QString>

#include <array>

namespace code_editor {

// One editor action: a constant identified by its code (0 to 31; there is
// no 15). Compared by code.
struct EditorActions {
    // Not an index into all(): the gap at 15 shifts the later entries, so selectAll has code 16 at
    // index 15 and removeTab code 31 at index 30.
    int code;
    // False on tab, newLine, the deletes, cut, paste, replace and removeTab; true on the others.
    bool nonEditing;
    bool clearSelection;
    bool shiftSelection;
    bool inFindBar;
    // Points at a string literal in the constants below, so copies of an action can share it
    // without owning it. toString reads it as Latin-1.
    const char* name;

    // Flags and name take no part, so codes must stay unique: two entries with the same code would
    // be equal whatever else they hold.
    friend constexpr bool operator==(const EditorActions& a, const EditorActions& b) { return a.code == b.code; }

    QString toString() const { return QStringLiteral("EditorActions.") + QLatin1String(name); }

    static const EditorActions cancel, moveStartDoc, moveStartLine, moveEndDoc, moveEndLine, moveLeft,
        moveLeftWord, moveRight, moveRightWord, moveUp, moveDown, movePageUp, movePageDown, moveOneLineUp,
        moveOneLineDown, selectAll, tab, newLine, deleteLeft, deleteWordLeft, deleteRight, deleteWordRight,
        deleteLine, cut, copy, paste, find, replace, onFindNext, onFindPrevious, removeTab;

    // Every action, in code order.
    static const std::array<EditorActions, 31>& all();
};

// code, nonEditing, clearSelection, shiftSelection, inFindBar
inline constexpr EditorActions EditorActions::cancel{0, true, false, true, true, "cancel"};
// The four bools are positional, so swapping two of them still compiles.
inline constexpr EditorActions EditorActions::moveStartDoc{1, true, true, true, false, "moveStartDoc"};
inline constexpr EditorActions EditorActions::moveStartLine{2, true, true, true, false, "moveStartLine"};
inline constexpr EditorActions EditorActions::moveEndDoc{3, true, true, true, false, "moveEndDoc"};
inline constexpr EditorActions EditorActions::moveEndLine{4, true, true, true, false, "moveEndLine"};
inline constexpr EditorActions EditorActions::moveLeft{5, true, true, true, false, "moveLeft"};
inline constexpr EditorActions EditorActions::moveLeftWord{6, true, true, true, false, "moveLeftWord"};
inline constexpr EditorActions EditorActions::moveRight{7, true, true, true, false, "moveRight"};
inline constexpr EditorActions EditorActions::moveRightWord{8, true, true, true, false, "moveRightWord"};
inline constexpr EditorActions EditorActions::moveUp{9, true, true, true, false, "moveUp"};
inline constexpr EditorActions EditorActions::moveDown{10, true, true, true, false, "moveDown"};
// Unlike the moves above, codes 11 to 14 leave clearSelection and shiftSelection false.
inline constexpr EditorActions EditorActions::movePageUp{11, true, false, false, false, "movePageUp"};
inline constexpr EditorActions EditorActions::movePageDown{12, true, false, false, false, "movePageDown"};
inline constexpr EditorActions EditorActions::moveOneLineUp{13, true, false, false, false, "moveOneLineUp"};
inline constexpr EditorActions EditorActions::moveOneLineDown{14, true, false, false, false, "moveOneLineDown"};
inline constexpr EditorActions EditorActions::selectAll{16, true, false, false, false, "selectAll"};
inline constexpr EditorActions EditorActions::tab{17, false, false, false, false, "tab"};
inline constexpr EditorActions EditorActions::newLine{18, false, true, false, false, "newLine"};
inline constexpr EditorActions EditorActions::deleteLeft{19, false, true, false, false, "deleteLeft"};
inline constexpr EditorActions EditorActions::deleteWordLeft{20, false, true, false, false, "deleteWordLeft"};
inline constexpr EditorActions EditorActions::deleteRight{21, false, true, false, false, "deleteRight"};
inline constexpr EditorActions EditorActions::deleteWordRight{22, false, true, false, false, "deleteWordRight"};
inline constexpr EditorActions EditorActions::deleteLine{23, false, true, false, false, "deleteLine"};
inline constexpr EditorActions EditorActions::cut{24, false, true, false, false, "cut"};
inline constexpr EditorActions EditorActions::copy{25, true, false, false, false, "copy"};
inline constexpr EditorActions EditorActions::paste{26, false, true, false, false, "paste"};
inline constexpr EditorActions EditorActions::find{27, true, false, true, true, "find"};
// The one action with inFindBar set whose nonEditing is false.
inline constexpr EditorActions EditorActions::replace{28, false, false, true, true, "replace"};
inline constexpr EditorActions EditorActions::onFindNext{29, true, false, true, true, "onFindNext"};
inline constexpr EditorActions EditorActions::onFindPrevious{30, true, false, true, true, "onFindPrevious"};
inline constexpr EditorActions EditorActions::removeTab{31, false, false, false, false, "removeTab"};

} // namespace code_editor
