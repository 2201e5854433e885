#pragma once

// The machine choice before an export or an import: one drop-down of the
// export machines, preselecting the one used last. Confirming stores the
// choice as the one used last (export and import share it) and saves the
// settings before it answers.
//
// Threading: UI thread.

#include "code_editor/notifier/listener_list.h"
#include "veltra_edit/service/settings/exportnc.h"
#include "veltraui/dialogs/dialogs.h"

#include <QCoroTask>

#include <functional>
#include <optional>

namespace veltra_edit::exportnc {

using veltra_edit::settings::exportnc::ExportNC;
using veltra_edit::settings::exportnc::MachineConfig;

class ExportDialogModel {
public:
    using Save = std::function<QCoro::Task<void>()>;
    // `section` is the shell's one ExportNC; `save` writes the settings.
    ExportDialogModel(ExportNC &section, Save save);

    const std::vector<MachineConfig> &machines() const { return _section.machines; }
    const std::optional<MachineConfig> &selected() const { return _selected; }
    code_editor::ListenerHandle addListener(std::function<void()> l) { return _listeners.add(std::move(l)); }
    void removeListener(code_editor::ListenerHandle h) { _listeners.remove(h); }

    void select(const MachineConfig &machine);
    // Stores the selected machine as the one used last and saves; the
    // machine to answer, or none when none is selected.
    QCoro::Task<std::optional<MachineConfig>> confirm();

private:
    ExportNC &_section;
    Save _save;
    std::optional<MachineConfig> _selected;
    code_editor::ListenerList<> _listeners;
};

// ImportDialogModel has the same content and rules.
using ImportDialogModel = ExportDialogModel;

// The export dialog and, with `import` set, the import dialog: the same
// layout under another title and main button.
class ExportDialog : public veltraui::DialogWidget<MachineConfig> {
public:
    ExportDialog(std::shared_ptr<ExportDialogModel> model, bool import) : _model(std::move(model)), _import(import) {}
    QWidget *build(Cancel cancel, Confirm confirm) override;

private:
    std::shared_ptr<ExportDialogModel> _model;
    bool _import;
};

// Shows the dialog over the shell's settings; the confirmed machine or none.
QCoro::Task<std::optional<MachineConfig>> showMachineChoice(bool import);

}  // namespace veltra_edit::exportnc
