#pragma once

// The view model of the status bar: the active tab's status text and, when
// an editor tab is active, its active pane's position, encoding, line end and
// file type, with the three changes of the drop-downs. It keeps no state of
// its own; every tab-manager notification rebuilds the bar.

#include "code_editor/controllers/position.h"
#include "code_editor/file/eol.h"
#include "code_editor/file/file_encoding.h"
#include "veltra_edit/core/files/file_type.h"
#include "veltra_edit/core/tabs/tab_manager.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace veltra_edit {

class EditorTab;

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
    std::optional<QString> status() const;
    std::optional<FileType> fileType() const;
    std::optional<code_editor::EOL> eol() const;
    std::optional<code_editor::FileEncoding> encoding() const;
    std::optional<QString> positionData() const;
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
