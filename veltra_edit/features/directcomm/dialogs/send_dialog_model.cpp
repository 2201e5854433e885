/*
 * Sends the held bytes to the server over one stream and reports how far it got. send opens the
 * stream for the selected machine, keeps the reported fraction for progressText and waits until
 * the stream ends or fails. Success calls answer, failure goes to transferFailed, and endTransfer
 * closes both paths.
 */
#include "veltra_edit/features/directcomm/dialogs/send_dialog_model.h"

#include "dncsdk/shared/completion.h"
#include "veltra_edit/features/directcomm/connection.h"
#include "veltra_edit/features/directcomm/dialogs/serial_parameters.h"

namespace veltra_edit::directcomm {

SendDialogModel::SendDialogModel(QByteArray data, const DirectComm &section, DirectCommService &service)
    : TransferDialogModel(section, service), _data(std::move(data)) {}

QCoro::Task<void> SendDialogModel::onStart() {
    auto connecting = ensureDirectCommConnection(_service);
    co_await std::move(connecting);
}

std::optional<QString> SendDialogModel::progressText() const {
    if (!_progress) return std::nullopt;
    // A fraction of 0.256 becomes 25.60%.
    return QString::number(*_progress * 100.0, 'f', 2) + QLatin1Char('%');
}

QCoro::Task<void> SendDialogModel::send(std::function<void()> answer) {
    beginTransfer();
    std::exception_ptr failure;
    try {
        if (!selected()) throw DirectCommException("No machine selected");
        auto stream = _service.sdk().directComm()->sendSerialStream(protocolSerial(*selected()),
                                                                    std::string(_data.constData(), size_t(_data.size())));
        // Kept in the member so that cancel() and dispose() can end the stream while this
        // coroutine waits.
        _stream = stream;
        dncsdk::Completion done;
        auto error = std::make_shared<std::exception_ptr>();
        stream->listen(
            [this](::veltradnc::directcomm::Progress &&p) {
                // A message without the field keeps the last fraction.
                if (!p.has_progress()) return;
                _progress = p.progress();
                notify();
            },
            [done]() mutable { done.complete(); },
            [error, done](std::exception_ptr e) mutable {
                *error = e;
                done.complete();
            });
        co_await done;
        if (*error) std::rethrow_exception(*error);
        // cancel() gives the dialog its own answer, so a cancelled send must not confirm as well.
        if (!cancelled()) answer();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) transferFailed(failure, "serial send");
    endTransfer();
}

}  // namespace veltra_edit::directcomm
