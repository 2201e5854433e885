#pragma once

// The serial receive dialog: choose a machine, start listening, follow the
// count of bytes, cancel at any time. Answers confirmed with the received
// bytes; not confirmed on Cancel.

#include "veltra_edit/features/directcomm/dialogs/receive_dialog_model.h"
#include "veltraui/dialogs/dialogs.h"

#include <memory>

namespace veltra_edit::directcomm {

class ReceiveDialog : public veltraui::DialogWidget<QByteArray> {
public:
    explicit ReceiveDialog(std::shared_ptr<ReceiveDialogModel> model) : _model(std::move(model)) {}
    QWidget *build(Cancel cancel, Confirm confirm) override;
    const std::shared_ptr<ReceiveDialogModel> &model() const { return _model; }

private:
    std::shared_ptr<ReceiveDialogModel> _model;
};

QCoro::Task<veltraui::DialogResponse<QByteArray>> showReceiveDialog();

}  // namespace veltra_edit::directcomm
