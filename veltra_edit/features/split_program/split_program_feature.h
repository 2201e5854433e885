#pragma once

// SplitProgram: cuts the document of the active editor tab into the
// programs its analysis found, and either opens each in a new unsaved tab
// or writes each to a file of its own (named after its program number) in
// a chosen folder. Existing files are never replaced without the user's
// "Rewrite"; a write that fails leaves the files written before and after
// it, and the error bar names every file that failed.

#include "veltra_edit/core/files/file_manager.h"
#include "veltra_edit/core/tabs/tab_manager.h"
#include "veltra_edit/features/feature/feature.h"
#include "gtools/gcode_analyse.h"

#include <QCoroTask>

#include <functional>
#include <optional>

namespace veltra_edit {

class EditorTab;

struct SplitProgramHooks {
    TabManager *tabs = nullptr;  // null: the process-wide one
    // Default: the file manager's.
    std::function<QCoro::Task<ATab *>(NewEditorOptions)> newEditorTab;
    std::function<QCoro::Task<bool>(QString path)> openFile;
    // The folder picker; none when cancelled.
    std::function<QCoro::Task<std::optional<QString>>(QString start)> pickFolder;
    // Asks whether the listed files may be rewritten; default: the dialog.
    std::function<QCoro::Task<bool>(QStringList paths)> confirmOverwrite;
    // The settings' working directory, or empty.
    std::function<QString()> workingDir;
    // Shows the split dialog over the model; default: the kit's dialog.
    std::function<QCoro::Task<void>(class SplitProgramsViewModel &model)> showDialog;
};

// The model of the split dialog, made when it opens.
class SplitProgramsViewModel {
public:
    explicit SplitProgramsViewModel(SplitProgramHooks hooks);

    bool autoSave() const { return _autoSave; }
    bool openSaved() const { return _openSaved; }
    const QString &folder() const { return _folder; }
    const std::optional<QString> &error() const { return _error; }
    bool busy() const { return _busy; }

    void init();
    void setAutoSave(bool on);
    void setOpenSaved(bool on);
    void setFolder(QString folder);
    QCoro::Task<void> pickFolder();
    bool canSubmit() const { return !_busy && !(_autoSave && _folder.isEmpty()); }
    // True when the split is done and the dialog may close.
    QCoro::Task<bool> onSplit();

    // Told after every change (the dialog redraws).
    std::function<void()> onChanged;

private:
    void _notify() const {
        if (onChanged) onChanged();
    }
    QString _initialDir() const;
    EditorTab *_tab() const;
    QString _targetPath(const gtools::GCodeProgram &p) const;
    QCoro::Task<bool> _savePrograms();
    void _openProgramsInEditor();

    SplitProgramHooks _hooks;
    bool _autoSave = false;
    bool _openSaved = false;
    QString _folder;
    std::optional<QString> _error;
    bool _busy = false;
};

class SplitProgram : public Feature {
public:
    SplitProgram();
    explicit SplitProgram(SplitProgramHooks hooks);

    MenuList menuNC() const override;
    QCoro::Task<void> openSplitProgramDialog();
    bool dialogOpen() const { return _dialogOpen; }
    const SplitProgramHooks &hooks() const { return _hooks; }

private:
    TabManager &_tabs() const;

    SplitProgramHooks _hooks;
    bool _dialogOpen = false;
};

// The lines of [start, end) joined by line feeds, without a line end after
// the last one (a filler line gives an empty text), as UTF-8.
QByteArray programFileBytes(const std::vector<code_editor::FileLine> &lines);

}  // namespace veltra_edit
