#pragma once

// The serial send dialog: choose a machine, start, follow the progress,
// cancel at any time. Answers confirmed (without data) once the server has
// taken the bytes; not confirmed on Cancel.

#include "veltra_edit/features/directcomm/dialogs/send_dialog_model.h"
#include "veltraui/dialogs/dialogs.h"

#include <memory>

namespace veltra_edit::directcomm {

class SendDialog : public veltraui::DialogWidget<std::monostate> {
public:
    explicit SendDialog(std::shared_ptr<SendDialogModel> model) : _model(std::move(model)) {}
    QWidget *build(Cancel cancel, Confirm confirm) override;
    const std::shared_ptr<SendDialogModel> &model() const { return _model; }

private:
    std::shared_ptr<SendDialogModel> _model;
};

QCoro::Task<veltraui::DialogResponse<std::monostate>> showSendDialog(QByteArray data);

}  // namespace veltra_edit::directcomm
