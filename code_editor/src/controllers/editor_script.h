#pragma once

#include <QString>

namespace code_editor {

// A headless script driver over one editor tab (an EditorController): applies
// keys, typing, pointer gestures and commands and prints the documents,
// cursors, selections, find state, scroll offsets and undo state. The
// visible proof of the controllers' behaviour and a fuzzing entry: no input
// makes it throw or stop (errors are printed and the script goes on).
//
// One command per line ('#' starts a comment); TEXT takes "\n", "\t" and
// "\s" (a space, also at the end of a line):
//   open TEXT            one document in a single-pane synchronised tab
//   doc TEXT             adds a document (documents are numbered from 0)
//   multi D... [vsync] [nohsync]   a tab with one pane per listed document
//   panes N              N panes over the first pane's document
//   duplicate            the tab is replaced by its duplicate
//   pane I               make pane I active
//   deny on|off          the denySearchLoop option
//   dragging on|off      the enableSelectionDragging option
//   key [ctrl+|lctrl+|rctrl+][shift+][alt+]NAME   press and release a key
//                        (home, end, left, right, up, down, pageup, pagedown,
//                        tab, backspace, delete, enter, escape, a, x, c, v,
//                        f, r, f3, num0-num9)
//   type TEXT            type each character
//   altcode DIGITS       Alt + keypad digits, then release of the left Alt
//   moveto LINE COL | select L1 C1 L2 C2
//   undo | redo | copy | cut | paste | selectall
//   press X Y [secondary] [shift] [lctrl] | drag X Y | release X Y | click X Y
//                        pointer in the editor area (800 x 400 px; rows of
//                        20 px, characters 10 px wide, a 30 px number column)
//   wait MS              time passes (click counting, timers)
//   scroll OFFSET        the active pane's text jumps to a vertical offset
//   find [TEXT [regex] [word] [case]]   opens the find bar (Ctrl+F), then
//                        searches TEXT when given
//   replacebar           opens the bar for replacing (Ctrl+R)
//   next | prev          find next / previous (F3, Shift+F3)
//   replace TEXT | replaceall TEXT      replacement text as written
//   flush                runs due timers
//   print [scroll]       the state of every document and pane
// `failedCommands`, when given, receives the number of commands that could
// not run (each one is an "error: " line of the output).
QString runEditorScript(const QString& script, int* failedCommands = nullptr);

} // namespace code_editor
