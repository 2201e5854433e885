#pragma once

// The serial configuration dialog: name, COM port among those the server
// reports, baud rate and, behind "Advanced configuration", the other line
// parameters. Answers confirmed with the edited configuration.

#include "veltra_edit/features/directcomm/dialogs/machine_config_dialog_model.h"
#include "veltraui/dialogs/dialogs.h"

#include <memory>

namespace veltra_edit::directcomm {

class MachineConfigDialog : public veltraui::DialogWidget<MachineConfig> {
public:
    explicit MachineConfigDialog(std::shared_ptr<MachineConfigDialogModel> model) : _model(std::move(model)) {}
    QWidget *build(Cancel cancel, Confirm confirm) override;

private:
    std::shared_ptr<MachineConfigDialogModel> _model;
};

// A click beside the dialog closes it without an answer.
QCoro::Task<veltraui::DialogResponse<MachineConfig>> showMachineConfigDialog(
    std::optional<MachineConfig> config, DirectCommService &service = DirectCommService::instance());

}  // namespace veltra_edit::directcomm
