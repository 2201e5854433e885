#pragma once

// The small view-model frame of the direct-communication dialogs: a listener
// list, a busy flag and an error, and a start operation that the dialog runs
// once when it opens. Notifications after dispose are skipped, so a transfer
// that ends after its dialog closed touches no widget.
//
// Threading: event loop only.

#include "code_editor/notifier/listener_list.h"
#include "veltra_edit/service/directcomm_service/directcomm_service.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace veltra_edit::directcomm {

// Where a failure happened: while the dialog opened (the server's start
// and the client's connection) or in the transfer it ran.
enum class FailureStage { start, transfer };

// A reception whose stream ended without any data message.
class NoDataReceived : public DirectCommException {
public:
    NoDataReceived() : DirectCommException("No data received") {}
};

// What an error bar tells the user: why the transfer failed, in the
// failure's own text form ("Exception: " and the message of this feature's
// errors, a status error's message, the SDK's error text); the text table's
// words only for a failure that has no text of its own.
QString errorDisplayText(const std::exception_ptr &error, FailureStage stage);
// The failure's own text for the log: "Exception: " and the message for
// this feature's own errors, the code and message of a gRPC status error,
// the message of anything else.
std::string errorLogText(const std::exception_ptr &error);

class DialogViewModel {
public:
    virtual ~DialogViewModel() = default;

    bool busy() const { return _busy; }
    // The failure recorded last, with its display text; none while there is
    // no error.
    const std::optional<QString> &error() const { return _error; }
    bool disposed() const { return _disposed; }

    code_editor::ListenerHandle addListener(std::function<void()> listener) { return _listeners.add(std::move(listener)); }
    void removeListener(code_editor::ListenerHandle handle) { _listeners.remove(handle); }

    // Clears the error, is busy while onStart runs and records its failure
    // (shown in words, logged with its detail). Never raises. The model
    // must outlive the task (dialogs hold it in a shared pointer captured by
    // the task).
    QCoro::Task<void> start();
    virtual void dispose() { _disposed = true; }

protected:
    virtual QCoro::Task<void> onStart() = 0;
    void notify() {
        if (!_disposed) _listeners.notify();
    }
    // Only the words: the caller logs the detail.
    void setError(const std::exception_ptr &error, FailureStage stage) { _error = errorDisplayText(error, stage); }
    void setErrorText(QString text) { _error = std::move(text); }

private:
    code_editor::ListenerList<> _listeners;
    bool _busy = false;
    bool _disposed = false;
    std::optional<QString> _error;
};

}  // namespace veltra_edit::directcomm
