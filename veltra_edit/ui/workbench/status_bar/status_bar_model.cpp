/*
 * Answers what the status bar shows by asking the tab manager afresh on each call, so no value can
 * go stale between notifications. The position queries go through caretPane(), which picks the
 * pane for the kind of tab, and filePosition(), which turns a display row into a line of the file.
 * Encoding, line end and file type come from the active editor tab alone. Manager notifications
 * are passed on to the model's own listeners, the first of which is the rebuild callback given at
 * construction.
 */
#include "veltra_edit/ui/workbench/status_bar/status_bar_model.h"

#include "code_editor/controllers/controller.h"
#include "compare/tab/compare_tab.h"
#include "veltra_edit/core/tabs/editor_tab.h"

namespace veltra_edit {

// Position (4, 0) gives "5:1".
QString positionText(const code_editor::Position &p) {
    return QString::number(p.line() + 1) + QLatin1Char(':') + QString::number(p.column() + 1);
}

QString encodingLabel(const code_editor::FileEncoding &e) { return e.label(); }

QString eolShortLabel(const code_editor::EOL &e) {
    switch (e.kind()) {
    case code_editor::EOL::Kind::crlf: return QStringLiteral("CRLF");
    case code_editor::EOL::Kind::lf: return QStringLiteral("LF");
    case code_editor::EOL::Kind::cr: return QStringLiteral("CR");
    case code_editor::EOL::Kind::none: break;
    }
    return QStringLiteral("Unknown");
}

QString eolEntryLabel(const code_editor::EOL &e) {
    switch (e.kind()) {
    case code_editor::EOL::Kind::crlf: return QStringLiteral("CRLF (Windows)");
    case code_editor::EOL::Kind::lf: return QStringLiteral("LF (Unix)");
    case code_editor::EOL::Kind::cr: return QStringLiteral("CR (Mac)");
    case code_editor::EOL::Kind::none: break;
    }
    return QStringLiteral("Unknown");
}

// Example with gutter numbers 1, 2, filler, filler, 3 on rows 0 to 4: row 4, column 6 is file
// position (2, 6). Row 3 is a filler, so the search climbs to row 1, numbered 2, and returns (2,
// 0), the start of the third file line.
code_editor::Position filePosition(const code_editor::Controller &pane, const code_editor::Position &row) {
    if (!pane.fileLineNumbers()) return row;
    // The gutter's numbers: a filler row has none, so the nearest file line
    // above tells where the row stands.
    for (int above = row.line(); above >= 0; --above) {
        if (const std::optional<int> number = pane.gutterNumber(above)) {
            if (above == row.line()) return code_editor::Position(*number - 1, row.column());
            // The 1-based number of the line above is also the 0-based index of the line after it,
            // so nothing is subtracted here.
            return code_editor::Position(*number, 0);
        }
    }
    // Only fillers up to the top: the row stands before the first file line.
    return code_editor::Position(0, 0);
}

StatusBarModel::StatusBarModel(TabManager &manager, std::function<void()> rebuild) : _manager(manager) {
    if (rebuild) _listeners.add(std::move(rebuild));
    // The hook captures `this`, so the destructor has to remove it before the model goes.
    _managerHook = _manager.addListener([this] { _listeners.notify(); });
}

StatusBarModel::~StatusBarModel() { _manager.removeListener(_managerHook); }

// The qualification picks the free function; the bare name would find this member.
EditorTab *StatusBarModel::activeEditorTab() const { return veltra_edit::activeEditorTab(_manager); }

std::optional<QString> StatusBarModel::status() const {
    ATab *tab = _manager.activeTabOrNull();
    return tab ? tab->status() : std::nullopt;
}

std::optional<FileType> StatusBarModel::fileType() const {
    if (EditorTab *tab = activeEditorTab()) return tab->fileType();
    return std::nullopt;
}

std::optional<code_editor::EOL> StatusBarModel::eol() const {
    EditorTab *tab = activeEditorTab();
    if (!tab || !tab->activePane()) return std::nullopt;
    return tab->activePane()->fileService().fileIO().eol;
}

// Empty without an active pane. For an editor tab, positionData() is empty in that same case,
// which is why StatusBar::rebuild() can dereference this and eol() after checking the position.
std::optional<code_editor::FileEncoding> StatusBarModel::encoding() const {
    EditorTab *tab = activeEditorTab();
    if (!tab || !tab->activePane()) return std::nullopt;
    return tab->activePane()->fileService().fileIO().encoding;
}

// An editor tab settles the answer even when its active pane is null. With no active tab both
// casts give null. CaretTab is not derived from ATab, so the last cast works across to a second
// base of the tab object.
code_editor::Controller *StatusBarModel::caretPane() const {
    if (EditorTab *tab = activeEditorTab()) return tab->activePane();
    veltraui::ATab *tab = _manager.activeTabOrNull();
    if (auto *compared = dynamic_cast<compare::CompareTab *>(tab)) return compared->editorController().activeController();
    if (auto *other = dynamic_cast<CaretTab *>(tab)) return other->caretPane();
    return nullptr;
}

std::optional<code_editor::Position> StatusBarModel::cursorPosition() const {
    const code_editor::Controller *pane = caretPane();
    if (!pane) return std::nullopt;
    return filePosition(*pane, pane->cursor().position());
}

bool StatusBarModel::hasSelection() const {
    const code_editor::Controller *pane = caretPane();
    return pane && pane->selection().hasSelection();
}

std::optional<code_editor::Position> StatusBarModel::selectionStart() const {
    if (!hasSelection()) return std::nullopt;
    // Not null here: hasSelection() is false without a caret pane.
    const code_editor::Controller *pane = caretPane();
    return filePosition(*pane, *pane->selection().start());
}

std::optional<code_editor::Position> StatusBarModel::selectionEnd() const {
    if (!hasSelection()) return std::nullopt;
    const code_editor::Controller *pane = caretPane();
    return filePosition(*pane, *pane->selection().end());
}

// A selection from (2, 0) to (4, 7) reads "3:1-5:8"; without one, only the cursor is given.
std::optional<QString> StatusBarModel::positionData() const {
    const auto cursor = cursorPosition();
    if (!cursor) return std::nullopt;
    if (!hasSelection()) return positionText(*cursor);
    return positionText(*selectionStart()) + QLatin1Char('-') + positionText(*selectionEnd());
}

// Each pane's listeners are told inside the loop; the model's own are told once at the end, when
// all panes hold the new value, so the bar rebuilds from a finished change.
void StatusBarModel::changeEncoding(const code_editor::FileEncoding &encoding) {
    EditorTab *tab = activeEditorTab();
    if (!tab) return;
    for (code_editor::Controller *pane : tab->controller().controllers()) {
        pane->fileService().changeEncoding(encoding);
        pane->notifyListeners();
    }
    _listeners.notify();
}

void StatusBarModel::changeEOL(const code_editor::EOL &eol) {
    EditorTab *tab = activeEditorTab();
    if (!tab) return;
    for (code_editor::Controller *pane : tab->controller().controllers()) {
        pane->fileService().changeEOL(eol);
        pane->notifyListeners();
    }
    _listeners.notify();
}

void StatusBarModel::changeFileType(FileType type) {
    if (EditorTab *tab = activeEditorTab()) tab->changeFileType(type);
}

}  // namespace veltra_edit
