/*
 * Brings the server up and then connects the client to it, in that order, and tells listeners when
 * the flag for this changes. The library and client are borrowed through plain pointers, so
 * objects passed in by hooks must outlive the service.
 */
#include "veltra_edit/service/directcomm_service/directcomm_service.h"

#include <cstdlib>

#include <cstdio>

namespace veltra_edit::directcomm {

DirectCommService &DirectCommService::instance() {
    static DirectCommService *const service = new DirectCommService();  // lives until the process ends
    return *service;
}

DirectCommService::DirectCommService() : DirectCommService(Hooks{}) {}

DirectCommService::DirectCommService(Hooks hooks)
    : _library(hooks.library ? hooks.library : &LibPalvo::instance()),
      _sdk(hooks.sdk ? hooks.sdk : &dncsdk::DirectCommSdk::instance()),
      _port(hooks.port > 0 ? hooks.port : serverPort()) {
    std::puts("Initialize DirectCommService");
}

int DirectCommService::serverPort() {
    // Text such as "abc" gives 0 and "70000" is out of range; both fall back to the default.
    const char *configured = std::getenv("VELTRA_STANDIN_DC_PORT");
    if (configured && *configured) {
        const int port = std::atoi(configured);
        if (port > 0 && port < 65536) return port;
    }
    return defaultPort;
}

QCoro::Task<void> DirectCommService::start() {
    if (_started && _library->getServerState() == ServerState::started) co_return;
    // Cleared before the first wait, so a failed start or connection leaves the flag false.
    _started = false;
    _listeners.notify();
    auto starting = _library->startServer();
    const bool running = co_await std::move(starting);
    if (!running) throw DirectCommException("Unable to start DirectComm server");
    auto connecting = _sdk->connect(QStringLiteral("127.0.0.1"), _port);
    co_await std::move(connecting);
    _started = true;
    _listeners.notify();
}

}  // namespace veltra_edit::directcomm
