#pragma once

// RavikService: the one owner of the local DNC server's life. It starts the
// server through the native binding on a thread of its own for that one
// call (the binding blocks while it polls), connects the DNC client to the
// server, signs in with the token the library hands out, and stops the
// server again. Whoever shows or depends on the server's state reads the two
// flags and listens.
//
// States: idle (neither flag), starting and stopping (busy), running
// (started). Every change notifies the listeners once. A server that ends
// behind the service's back (a crash: the client loses its connection
// stream) takes the service back to idle, so that nothing shows a server
// that is gone; the client has reported the loss once. Nothing guards
// against overlapping calls: whichever finishes last decides the flags.
//
// Threading: flags, listeners, start and stop on the UI thread; only the
// native start and stop run elsewhere. The token is read once per start,
// after the native start, and is never logged or kept here.

#include "code_editor/notifier/listener_list.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace ravik {
class LibRavik;
}
namespace dncsdk {
class DncSdkService;
}

namespace veltra_edit {

class RavikService {
public:
    static constexpr int defaultPort = 10099;

    // Over the process-wide binding and client unless told otherwise
    // (tests); `port` 0 takes defaultPort().
    explicit RavikService(ravik::LibRavik *lib = nullptr, dncsdk::DncSdkService *sdk = nullptr, int port = 0);
    ~RavikService();
    RavikService(const RavikService &) = delete;
    RavikService &operator=(const RavikService &) = delete;

    // The instance of the service locator.
    static RavikService &instance();
    // 10099, or VELTRA_STANDIN_DNC_PORT when set: the port the build's own
    // native library gives its server, so that parallel runs do not meet.
    static int serverPort();

    // Completes once the server runs and the client is signed in; fails
    // with the failing step's error, unchanged. A server that takes the
    // sign-in but never answers it ends the start after startTimeout() with
    // StartTimeoutError; cancelStart() ends it at once with StartCancelled.
    QCoro::Task<void> start();
    // Ends a start under way; nothing when none is.
    void cancelStart();
    static constexpr std::chrono::milliseconds defaultStartTimeout{15000};
    std::chrono::milliseconds startTimeout() const { return _startTimeout; }
    void setStartTimeout(std::chrono::milliseconds timeout) { _startTimeout = timeout; }
    // A start is under way and can be cancelled.
    bool starting() const { return _starting; }
    // Signs the client out, then completes once the server has stopped;
    // fails with the binding's error.
    QCoro::Task<void> stop();

    bool busy() const { return _busy; }
    bool started() const { return _started; }
    int port() const { return _port; }

    code_editor::ListenerHandle addListener(std::function<void()> listener) { return _listeners.add(std::move(listener)); }
    void removeListener(code_editor::ListenerHandle handle) { _listeners.remove(handle); }
    void notifyListeners() { _listeners.notify(); }

    ravik::LibRavik &lib() const { return *_lib; }
    dncsdk::DncSdkService &sdk() const { return *_sdk; }

private:
    QCoro::Task<void> _signInBounded(std::string token);

    ravik::LibRavik *_lib;
    dncsdk::DncSdkService *_sdk;
    int _port;
    bool _busy = false;
    bool _started = false;
    int _statusHandle = 0;
    std::chrono::milliseconds _startTimeout = defaultStartTimeout;
    struct StartRace;
    std::shared_ptr<StartRace> _startRace;
    bool _starting = false, _startCancelRequested = false;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    code_editor::ListenerList<> _listeners;
};

// The server did not answer the sign-in within the start's time limit.
class StartTimeoutError : public std::runtime_error {
public:
    explicit StartTimeoutError(const std::string &text) : std::runtime_error(text) {}
};
// The user ended the start; no error to show.
class StartCancelled : public std::runtime_error {
public:
    StartCancelled() : std::runtime_error("the start was cancelled") {}
};

// Runs a blocking call on a thread made for it and waits without blocking
// the event loop; the call's failure is raised here.
QCoro::Task<void> runOnOwnThread(std::function<void()> call);

}  // namespace veltra_edit
