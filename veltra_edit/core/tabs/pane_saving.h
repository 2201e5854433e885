#pragma once

// How a tab saves one of its panes, so that every tab that writes documents
// (the editor tab, the compare tab) meets a refusal the same way: a
// character the encoding cannot hold asks "Save as UTF-8?" before anything
// is written, and any failure shows the error dialog with its reason. The
// document is never half-changed by a refused save: the encoding changes
// only when the user agreed, the path only when the write succeeded.
//
// Threading: UI thread; every step after a dialog first asks `present`.

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace code_editor {
class Controller;
}

namespace veltra_edit {

struct EditorTabEnvironment;

struct PaneSaving {
    // The dialogs, the save picker and the recent files.
    std::shared_ptr<const EditorTabEnvironment> env;
    // Whether the pane is still there after a dialog (its tab may have gone
    // or shown another pane meanwhile).
    std::function<bool()> present;
    // Told when the pane's encoding became UTF-8 (may be empty).
    std::function<void()> changed;
};

// Saves the pane to its linked path (which it must have) and records it
// among the recent files. True when written and recorded.
QCoro::Task<bool> savePaneToPath(code_editor::Controller *pane, PaneSaving saving);

struct PaneSavedAs {
    // Where the document was written; none when nothing was written.
    std::optional<QString> path;
    // Written and recorded among the recent files.
    bool saved = false;
};

// Asks for a path (`suggested` as the name, the pane's folder as the start)
// and saves the pane there.
QCoro::Task<PaneSavedAs> savePaneAs(code_editor::Controller *pane, QString suggested, PaneSaving saving);

}  // namespace veltra_edit
