/*
 * Writes a pane's document to its own path or to one the user picks, and turns each refusal into a
 * dialog. Both entry points share _acceptUtf8 for text the current encoding cannot hold, but they
 * meet that case differently: savePaneToPath tries the write and retries after consent, while
 * savePaneAs scans the text before writing. Errors are caught into an exception_ptr and shown at
 * the end, since C++ does not allow co_await in a catch handler.
 */
#include "veltra_edit/core/tabs/pane_saving.h"

#include "code_editor/controllers/controller.h"
#include "code_editor/file/unencodable_text.h"
#include "veltra_edit/core/tabs/editor_tab.h"

#include <QFileInfo>

#include <exception>

namespace veltra_edit {

namespace {

// Line `line` (0-based) holds a character the pane's encoding cannot hold:
// true when the user chose UTF-8 (the document now has it), false to keep
// editing.
QCoro::Task<bool> _acceptUtf8(code_editor::Controller *pane, int line, const PaneSaving &saving) {
    const QString encoding = pane->fileService().fileIO().encoding.label();
    // Without an encoding dialog there is nobody to ask, so the save counts as declined.
    if (!saving.env->encodingDialog) co_return false;
    // The dialog is given a 1-based line: index 0 is passed as 1.
    auto ask = saving.env->encodingDialog(line + 1, encoding);
    const bool asUtf8 = co_await ask;
    // present is asked after the dialog and before the pane is touched again, because the pane may
    // have gone while the user was deciding.
    if (!asUtf8 || !saving.present()) co_return false;
    pane->fileService().changeEncoding(code_editor::FileEncoding::utf8);
    if (saving.changed) saving.changed();
    co_return true;
}

}  // namespace

QCoro::Task<bool> savePaneToPath(code_editor::Controller *pane, PaneSaving saving) {
    auto &fs = pane->fileService();
    std::exception_ptr failure;
    std::optional<int> unencodable;
    try {
        pane->save();
    } catch (const code_editor::UnencodableTextError &e) {
        unencodable = e.line();
    } catch (...) {
        failure = std::current_exception();
    }
    // Only the first save leads here; the retry below runs once, and whatever it throws, even a
    // second encoding refusal, goes to the error dialog.
    if (unencodable) {
        auto accept = _acceptUtf8(pane, *unencodable, saving);
        const bool accepted = co_await accept;
        if (!accepted) co_return false;
        try {
            pane->save();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (!failure) {
        const QString path = *fs.linkedPath();
        if (saving.env->recentSave) {
            auto recent = saving.env->recentSave(path);
            co_await recent;
        }
        co_return true;
    }
    auto shown = saving.env->errorDialog(failure);
    co_await shown;
    co_return false;
}

QCoro::Task<PaneSavedAs> savePaneAs(code_editor::Controller *pane, QString suggested, PaneSaving saving) {
    PaneSavedAs out;
    std::optional<QString> folder;
    // For a pane without a path the folder stays empty and the picker gets no starting place.
    if (const auto &p = pane->path()) folder = QFileInfo(*p).absolutePath();

    std::exception_ptr failure;
    std::optional<QString> chosen;
    try {
        auto pick = saving.env->saveRequest(suggested, folder);
        chosen = co_await pick;
    } catch (...) {
        failure = std::current_exception();
    }
    // A cancelled picker returns quietly with no path, whereas a picker that threw carries on to
    // the error dialog at the end.
    if (!failure && !chosen) co_return out;
    if (!failure && !saving.present()) co_return out;
    // Asked before the path is taken, so that cancelling leaves the
    // document as it was.
    std::optional<int> unencodable;
    if (!failure) {
        const auto &fs = pane->fileService();
        unencodable = code_editor::firstUnencodableLine(fs.textManager(), fs.fileIO().encoding);
    }
    if (unencodable) {
        auto accept = _acceptUtf8(pane, *unencodable, saving);
        const bool accepted = co_await accept;
        if (!accepted) co_return out;
    }
    if (!failure) {
        try {
            pane->saveAs(*chosen);
            // Set only after saveAs returned. If recording the file then fails, the caller gets a
            // path together with saved == false and can tell that the document was written.
            out.path = *chosen;
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // A pane whose file service reports a temp file is not recorded, yet still counts as saved.
    if (!failure && !pane->fileService().tempFile() && saving.env->recentSave) {
        try {
            auto recent = saving.env->recentSave(*chosen);
            co_await recent;
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (!failure) {
        out.saved = true;
        co_return out;
    }
    auto shown = saving.env->errorDialog(failure);
    co_await shown;
    co_return out;
}

}  // namespace veltra_edit
