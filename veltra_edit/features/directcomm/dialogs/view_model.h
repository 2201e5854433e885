#pragma once

// The small view-model frame of the direct-communication dialogs: a listener
// list, a busy flag and an error, and a start operation that the dialog runs
// once when it opens. Notifications after dispose are skipped, so a transfer
// that ends after its dialog closed touches no widget.
//
// Threading: event loop only.

#include "code_editor/notifier/listener_list.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace veltra_edit::directcomm {

// The text an error bar shows for a failure: "Exception: " and the message
// for this feature's own errors, the status message of a gRPC status error,
// the SDK's text of its wrapped errors, the message of anything else.
QString errorDisplayText(const std::exception_ptr &error);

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

    // Clears the error, is busy while onStart runs and records its failure.
    // Never raises. The model must outlive the task (dialogs hold it in a
    // shared pointer captured by the task).
    QCoro::Task<void> start();
    virtual void dispose() { _disposed = true; }

protected:
    virtual QCoro::Task<void> onStart() = 0;
    void notify() {
        if (!_disposed) _listeners.notify();
    }
    void setError(const std::exception_ptr &error) { _error = errorDisplayText(error); }
    void setErrorText(QString text) { _error = std::move(text); }

private:
    code_editor::ListenerList<> _listeners;
    bool _busy = false;
    bool _disposed = false;
    std::optional<QString> _error;
};

}  // namespace veltra_edit::directcomm
