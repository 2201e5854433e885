#pragma once

// DirectCommService: the one owner of the direct-communication server's
// start. It starts the server through libpalvo when a direct-communication
// dialog needs it and points DirectCommSdk at it; nothing ever stops the
// server (the library ends it with the process). The started flag only says
// that this service saw the server started and connected the client; the
// server's own state is asked again at each start.
//
// Threading: event loop only.

#include "code_editor/notifier/listener_list.h"
#include "dncsdk/directcomm/direct_comm_sdk.h"
#include "veltra_edit/service/directcomm_service/directcomm_ffi.h"

#include <QCoroTask>

#include <functional>
#include <stdexcept>

namespace veltra_edit::directcomm {

// A failure of this feature's own making; dialogs show it as
// "Exception: " + message.
class DirectCommException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class DirectCommService {
public:
    static constexpr int defaultPort = 10098;
    struct Hooks {
        LibPalvo *library = nullptr;         // null: LibPalvo::instance()
        dncsdk::DirectCommSdk *sdk = nullptr;  // null: DirectCommSdk::instance()
        int port = 0;  // 0: serverPort()
    };
    // 10098, or VELTRA_STANDIN_DC_PORT when set: the port the build's own
    // native library gives its server, so the client meets that server.
    static int serverPort();

    // Created on first use and kept for the process.
    static DirectCommService &instance();
    DirectCommService();
    explicit DirectCommService(Hooks hooks);
    DirectCommService(const DirectCommService &) = delete;
    DirectCommService &operator=(const DirectCommService &) = delete;

    bool started() const { return _started; }
    dncsdk::DirectCommSdk &sdk() const { return *_sdk; }
    int port() const { return _port; }

    // Makes sure the server runs and the client is connected to it. Raises
    // DirectCommException "Unable to start DirectComm server" when the start
    // is refused or times out, and the library's loading error unchanged.
    QCoro::Task<void> start();

    // Called after each change of the started flag.
    code_editor::ListenerHandle addListener(std::function<void()> listener) { return _listeners.add(std::move(listener)); }
    void removeListener(code_editor::ListenerHandle handle) { _listeners.remove(handle); }

private:
    LibPalvo *_library;
    dncsdk::DirectCommSdk *_sdk;
    int _port;
    bool _started = false;
    code_editor::ListenerList<> _listeners;
};

}  // namespace veltra_edit::directcomm
