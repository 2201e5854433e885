/*
 * Keeps the state a transfer shares with its dialog: the chosen machine, the stream and the two
 * flags. A derived model brackets its work with beginTransfer and endTransfer, which notify the
 * view. cancel and dispose set the cancelled flag before they end the stream, so the failure this
 * causes is recognised as expected.
 */
#include "veltra_edit/features/directcomm/dialogs/transfer_dialog_model.h"

#include "dncsdk/shared/exceptions.h"
#include "veltraui/dialogs/dialogs.h"

#include <spdlog/spdlog.h>

namespace veltra_edit::directcomm {

TransferDialogModel::TransferDialogModel(const DirectComm &section, DirectCommService &service)
    : _service(service), _section(section) {
    if (const MachineConfig *first = section.initialSelection()) _selected = *first;
}

void TransferDialogModel::select(const MachineConfig &config) {
    _selected = config;
    notify();
}

void TransferDialogModel::beginTransfer() {
    _transferring = true;
    _cancelled = false;
    notify();
}

void TransferDialogModel::endTransfer() {
    _transferring = false;
    notify();
}

void TransferDialogModel::transferFailed(const std::exception_ptr &error, const char *what) {
    // UNAVAILABLE after a cancel is still reported, and so is a CANCELLED that the user did not
    // ask for.
    if (_cancelled && dncsdk::statusCodeOf(error) == int(grpc::StatusCode::CANCELLED)) return;
    setError(error, FailureStage::transfer);
    spdlog::error("{}: {}", what, errorLogText(error));
}

QCoro::Task<void> TransferDialogModel::cancel(std::function<void()> answer) {
    _cancelled = true;
    if (auto stream = _stream) {
        auto cancelling = stream->cancel();
        co_await std::move(cancelling);
    }
    answer();
}

void TransferDialogModel::dispose() {
    // Comes first, so that the ending transfer no longer notifies.
    DialogViewModel::dispose();
    _cancelled = true;
    if (auto stream = _stream) veltraui::runDetached(stream->cancel(), "serial transfer cancel");
}

}  // namespace veltra_edit::directcomm
