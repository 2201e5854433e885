/*
 * Runs one serial reception against the server and hands its bytes to the dialog. onStart opens
 * the connection; listen then subscribes to the stream, whose callbacks update the count and keep
 * the data, and waits on a Completion. Success and failure both end in endTransfer, so the view
 * leaves its running state.
 */
#include "veltra_edit/features/directcomm/dialogs/receive_dialog_model.h"

#include "dncsdk/shared/completion.h"
#include "veltra_edit/features/directcomm/connection.h"
#include "veltra_edit/features/directcomm/dialogs/serial_parameters.h"

namespace veltra_edit::directcomm {

ReceiveDialogModel::ReceiveDialogModel(const DirectComm &section, DirectCommService &service)
    : TransferDialogModel(section, service) {}

QCoro::Task<void> ReceiveDialogModel::onStart() {
    auto connecting = ensureDirectCommConnection(_service);
    co_await std::move(connecting);
}

QCoro::Task<void> ReceiveDialogModel::listen(std::function<void(QByteArray)> answer) {
    beginTransfer();
    std::exception_ptr failure;
    try {
        if (!selected()) throw DirectCommException("No machine selected");
        auto stream = _service.sdk().directComm()->listenSerialStream(protocolSerial(*selected()));
        _stream = stream;
        dncsdk::Completion done;
        auto error = std::make_shared<std::exception_ptr>();
        // The server sends the whole reception in each data message: the
        // last one is the result.
        auto held = std::make_shared<std::optional<std::string>>();
        // The callbacks hold a bare this, so the caller must keep the model alive until the stream
        // ends.
        stream->listen(
            [this, held](::veltradnc::directcomm::ListenSerialResponse &&r) {
                if (r.has_data()) {
                    *held = std::move(*r.mutable_data());
                } else if (r.has_progress()) {
                    _count = r.progress().byteslen();
                    notify();
                }
            },
            [done]() mutable { done.complete(); },
            [error, done](std::exception_ptr e) mutable {
                *error = e;
                // Set *error before completing: the code after the await reads it.
                done.complete();
            });
        co_await done;
        if (*error) std::rethrow_exception(*error);
        if (!cancelled()) {
            // An empty data message still sets held and so answers with zero bytes; only a stream
            // with no data message throws.
            if (!*held) throw NoDataReceived();
            answer(QByteArray::fromStdString(**held));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) transferFailed(failure, "serial reception");
    endTransfer();
}

}  // namespace veltra_edit::directcomm
