#pragma once

// ExportNCFeature: the "Export NC" group of the Tools menu. Export writes
// the program of the active single-pane editor tab into a machine's folder
// in that machine's format, line end and encoding; import opens a program
// of a machine's folder in a tab that is not linked to it, optionally in
// readable format. The feature also gives the settings page of the export
// machines. It keeps no state: the machines live in the shell's settings.
//
// An export copies the lines on the UI thread in slices (restarting when the
// document changes meanwhile), converts and writes them on a worker, and
// shows a progress dialog with a cancel button when that takes a while.
// The file is replaced atomically: a failed write leaves the old one whole,
// and the error dialog says so. The save picker asks before it lets a
// file be replaced; the export never replaces one on its own.
//
// Threading: UI thread; the conversion and the write run on a worker and
// get values only.

#include "code_editor/file/file_service.h"
#include "code_editor/file/file_system.h"
#include "veltra_edit/core/files/file_manager.h"
#include "veltra_edit/features/feature/feature.h"
#include "veltra_edit/service/settings/exportnc.h"

#include <QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace veltra_edit {
class TabManager;
}

namespace veltra_edit::exportnc {

using veltra_edit::settings::exportnc::MachineConfig;

enum class ExportNCDialogType { import, export_, machineConfig };
// "ExportNCDialogType." followed by the value's name.
QString toString(ExportNCDialogType type);

// What became of an export.
enum class ExportResult { written, cancelled, failed };

class ExportNCFeature : public veltra_edit::Feature {
public:
    struct Hooks {
        // The machine dialogs of export and import; the confirmed machine.
        std::function<QCoro::Task<std::optional<MachineConfig>>(ExportNCDialogType)> chooseMachine;
        std::function<QCoro::Task<std::optional<QString>>(veltra_edit::SaveRequest)> savePicker;
        std::function<QCoro::Task<std::optional<QStringList>>(veltra_edit::OpenRequest)> openPicker;
        // Line `line` (1-based, in the editor) holds a character that the
        // machine's encoding cannot hold: true to write the file in UTF-8.
        std::function<QCoro::Task<bool>(int line, QString encoding)> encodingDialog;
        // The error dialog titled `title`.
        std::function<QCoro::Task<void>(QString title, std::exception_ptr error)> showError;
        // Told after a file was written.
        std::function<void(QString path)> exported;
        code_editor::FileSystem *fileSystem = nullptr;  // null: the local disk
        veltra_edit::TabManager *tabs = nullptr;        // null: the process-wide one
        veltra_edit::FileManager *files = nullptr;      // null: the process-wide one; opens imports
        // The progress dialog shows once an export has run this long.
        std::chrono::milliseconds progressDelay{300};
        static Hooks defaults();
    };

    ExportNCFeature();
    explicit ExportNCFeature(Hooks hooks);

    void init() override;
    veltra_edit::MenuList menuTools() const override;
    veltraui::SettingsPage *settingsPage() const override;

    // The export of the active tab; does nothing unless it is an editor tab
    // with one pane.
    QCoro::Task<void> exportnc();
    QCoro::Task<void> importnc();

    // The document as `machine` wants it, written to `path`. The document is
    // only read: its text, history, changed flag and link stay as they are.
    QCoro::Task<ExportResult> exportDocument(MachineConfig machine, std::shared_ptr<code_editor::FileService> document,
                                             QString path);
    QCoro::Task<void> importFile(MachineConfig machine, QString path);

private:
    veltra_edit::TabManager &_tabs() const;
    // The pane controller of the active tab when it is an editor tab with
    // exactly one pane.
    code_editor::Controller *_exportablePane() const;

    Hooks _hooks;
};

}  // namespace veltra_edit::exportnc
