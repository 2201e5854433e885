#pragma once

// The view model of the status bar: the active tab's status text and, when
// an editor tab is active, its active pane's position, encoding, line end and
// file type, with the three changes of the drop-downs. A compare tab or a
// synchronised tab shows the position of its focused pane only, counted in
// that pane's own file: its filler rows take no line number. It keeps no
// state of its own; every tab-manager notification rebuilds the bar.

#include "code_editor/controllers/position.h"
#include "code_editor/file/eol.h"
#include "code_editor/file/file_encoding.h"
#include "veltra_edit/core/files/file_type.h"
#include "veltra_edit/core/tabs/tab_manager.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace code_editor {
class Controller;
}

namespace veltra_edit {

class EditorTab;

// A tab that is no editor tab but shows files in panes with a caret, aligned
// row by row with filler lines between their lines (the synchronised
// display): the pane whose caret the bar follows. The compare tab is known
// to the bar directly (the compare library cannot see this one).
class CaretTab {
public:
    virtual code_editor::Controller *caretPane() const = 0;

protected:
    ~CaretTab() = default;
};

// The 0-based position in its own file of a row and column of `pane`: with
// file line numbers on (aligned panes), the filler rows above it do not
// count, and a filler row stands where its next file line would be
// (column 0); otherwise the position itself.
code_editor::Position filePosition(const code_editor::Controller &pane, const code_editor::Position &row);

// "line:column" counted from 1.
QString positionText(const code_editor::Position &p);
// The label of an encoding in the bar and its list.
QString encodingLabel(const code_editor::FileEncoding &e);
// "CRLF", "LF", "CR", "Unknown" (the current-value label).
QString eolShortLabel(const code_editor::EOL &e);
// "CRLF (Windows)", "LF (Unix)", "CR (Mac)" (the list entries).
QString eolEntryLabel(const code_editor::EOL &e);

class StatusBarModel {
public:
    explicit StatusBarModel(TabManager &manager, std::function<void()> rebuild = {});
    ~StatusBarModel();
    StatusBarModel(const StatusBarModel &) = delete;
    StatusBarModel &operator=(const StatusBarModel &) = delete;

    EditorTab *activeEditorTab() const;
    // The pane whose caret the position field shows: the active pane of an
    // editor tab, the focused side of a compare or synchronised tab.
    code_editor::Controller *caretPane() const;
    std::optional<QString> status() const;
    std::optional<FileType> fileType() const;
    std::optional<code_editor::EOL> eol() const;
    std::optional<code_editor::FileEncoding> encoding() const;
    std::optional<QString> positionData() const;
    // Positions in the caret pane's file (see filePosition).
    std::optional<code_editor::Position> cursorPosition() const;
    bool hasSelection() const;
    std::optional<code_editor::Position> selectionStart() const;
    std::optional<code_editor::Position> selectionEnd() const;

    // Applied to every pane of the active editor tab; nothing is written to
    // disk (the next save uses it).
    void changeEncoding(const code_editor::FileEncoding &encoding);
    void changeEOL(const code_editor::EOL &eol);
    void changeFileType(FileType type);

    code_editor::ListenerHandle addListener(std::function<void()> listener) { return _listeners.add(std::move(listener)); }
    void removeListener(code_editor::ListenerHandle h) { _listeners.remove(h); }

private:
    TabManager &_manager;
    code_editor::ListenerHandle _managerHook;
    code_editor::ListenerList<> _listeners;
};

}  // namespace veltra_edit
