#pragma once

// The export machine dialog: every field of one MachineConfig, answered
// with the machine when saved. The model is a plain class so that its rules
// are tested without a window; the view draws it and follows its listeners.
//
// Threading: UI thread.

#include "code_editor/notifier/listener_list.h"
#include "veltra_edit/service/settings/exportnc.h"
#include "veltraui/dialogs/dialogs.h"

#include <QCoroTask>

#include <functional>
#include <optional>

namespace veltra_edit::exportnc {

using veltra_edit::settings::exportnc::ExtensionType;
using veltra_edit::settings::exportnc::MachineConfig;

class MachineConfigDialogModel {
public:
    // The folder picker; none when cancelled.
    using PickFolder = std::function<QCoro::Task<std::optional<QString>>()>;

    // Edits `machine` (a new one when none); callers that may throw the edit
    // away pass a copy.
    MachineConfigDialogModel(std::optional<MachineConfig> machine, PickFolder pickFolder);

    const MachineConfig &machine() const { return _machine; }
    code_editor::ListenerHandle addListener(std::function<void()> l) { return _listeners.add(std::move(l)); }
    void removeListener(code_editor::ListenerHandle h) { _listeners.remove(h); }

    // The two text boxes write through these on every edit.
    void nameChanged(const QString &text);
    void extensionChanged(const QString &text);
    // What the extension box shows ("" for none).
    QString extensionText() const { return _machine.extension.value_or(QString()); }

    void updateExtensionType(std::optional<ExtensionType> type);
    void updateEncoding(std::optional<code_editor::FileEncoding> encoding);
    // EOL::none is "Do not change": stored as none.
    void updateEol(std::optional<code_editor::EOL> eol);
    void updateExportFormat(std::optional<bool> on);
    void updateExportRemoveComments(std::optional<bool> on);
    void updateExportRemoveEmptyLine(std::optional<bool> on);
    void updateImportFormat(std::optional<bool> on);
    // A cancelled picker clears the folder: the only way to clear it.
    QCoro::Task<void> browseDefaultFolder();

    bool canSave() const;
    // The machine to answer, or none while canSave is false.
    std::optional<MachineConfig> save();

private:
    void _notify() { _listeners.notify(); }

    MachineConfig _machine;
    PickFolder _pickFolder;
    code_editor::ListenerList<> _listeners;
};

class MachineConfigDialog : public veltraui::DialogWidget<MachineConfig> {
public:
    explicit MachineConfigDialog(std::shared_ptr<MachineConfigDialogModel> model) : _model(std::move(model)) {}
    QWidget *build(Cancel cancel, Confirm confirm) override;
    const std::shared_ptr<MachineConfigDialogModel> &model() const { return _model; }

private:
    std::shared_ptr<MachineConfigDialogModel> _model;
};

// Shows the dialog (dismissible by a click outside it) over `machine`, or
// over a new machine; the saved machine, or none.
QCoro::Task<std::optional<MachineConfig>> showMachineConfigDialog(std::optional<MachineConfig> machine);

}  // namespace veltra_edit::exportnc
