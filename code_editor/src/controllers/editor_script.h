#pragma once

#include <QString>

namespace code_editor {

// A headless script driver over panes of one shared document: applies keys,
// typing and commands and prints the document, cursor, selection and undo
// state. The visible proof of the pane behaviour and a fuzzing entry.
//
// One command per line ('#' starts a comment):
//   open TEXT          a new document from TEXT ("\n" and "\t" escapes)
//   panes N            N panes over the same document (pane 0 active)
//   pane I             make pane I active
//   key [ctrl+][shift+][alt+]NAME   press and release a key (home, end, left,
//                      right, up, down, pageup, pagedown, tab, backspace,
//                      delete, enter, escape, a, x, c, v, f, r, f3, num0-num9)
//   type TEXT          type each character
//   altcode DIGITS     Alt + keypad digits, then release of the left Alt key
//   moveto LINE COL    move the cursor
//   select L1 C1 L2 C2 select a range
//   undo | redo | copy | cut | paste | flush (run due timers)
//   print              the state of every pane
// Returns the printed output; an unknown command prints "error: ..." and
// the script goes on.
QString runEditorScript(const QString& script);

} // namespace code_editor
