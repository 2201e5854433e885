/*
 * Opens a native library on demand and turns its two integer functions into a state query and an
 * awaitable start. A call uses the hook if one was given; otherwise lookUp resolves the symbol,
 * opening the library first if needed. The library and both function pointers sit in one
 * process-wide struct, so LibPalvo objects without hooks share them. startServer checks the state,
 * requests the start and then polls until the server runs or the time is up.
 */
#include "veltra_edit/service/directcomm_service/directcomm_ffi.h"

#include "ravik/library_folders.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QFileInfo>
#include <QLibrary>

#include <memory>
#include <stdexcept>

namespace veltra_edit::directcomm {

namespace {

using NativeFunction = int (*)();

#ifdef Q_OS_WIN
constexpr const char *kLibraryName = "libpalvo.dll";
#else
constexpr const char *kLibraryName = "libpalvo.so";
#endif

// The three process-wide handles. Each is set only once it was made, so a
// failed opening or lookup is tried again at the next use.
struct Handles {
    std::unique_ptr<QLibrary> directCommLib;
    NativeFunction start = nullptr;
    NativeFunction serverState = nullptr;
};

Handles &handles() {
    static Handles h;
    return h;
}

QLibrary &library() {
    Handles &h = handles();
    if (!h.directCommLib) {
        auto lib = std::make_unique<QLibrary>(LibPalvo::libraryPath());
        // Never unloaded: the server lives as long as the library is loaded.
        lib->setLoadHints(QLibrary::PreventUnloadHint);
        // Throwing before the handle is stored drops the local QLibrary, so the next attempt also
        // searches for the path afresh.
        if (!lib->load()) throw std::runtime_error(lib->errorString().toStdString());
        h.directCommLib = std::move(lib);
    }
    return *h.directCommLib;
}

// `slot` refers to a field of Handles, so the assignment at the end caches the pointer for later
// calls. A throw leaves it null.
NativeFunction lookUp(NativeFunction &slot, const char *symbol) {
    if (!slot) {
        QLibrary &lib = library();
        auto f = reinterpret_cast<NativeFunction>(lib.resolve(symbol));
        if (!f) throw std::runtime_error(lib.errorString().toStdString());
        slot = f;
    }
    return slot;
}

}  // namespace

ServerState serverStateFromNative(int value) {
    switch (value) {
    case 0: return ServerState::stopped;
    case 1: return ServerState::starting;
    case 2: return ServerState::started;
    case 3: return ServerState::stopping;
    default: return ServerState::undefined;
    }
}

QString serverStateText(ServerState state) {
    switch (state) {
    case ServerState::stopped: return QStringLiteral("ServerState.stopped");
    case ServerState::starting: return QStringLiteral("ServerState.starting");
    case ServerState::started: return QStringLiteral("ServerState.started");
    case ServerState::stopping: return QStringLiteral("ServerState.stopping");
    case ServerState::undefined: break;
    }
    // Reached for undefined and for a number outside the enum that was cast to it.
    return QStringLiteral("ServerState.undefined");
}

LibPalvo &LibPalvo::instance() {
    static LibPalvo binding;
    return binding;
}

LibPalvo::LibPalvo(Hooks hooks) : _hooks(std::move(hooks)) {
    // The steady clock is not moved by changes to the system time, which would otherwise stretch
    // or cut the start limit.
    if (!_hooks.nowMicros) {
        _hooks.nowMicros = [] {
            return std::int64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                                    std::chrono::steady_clock::now().time_since_epoch())
                                    .count());
        };
    }
    if (!_hooks.delay) {
        _hooks.delay = [](std::chrono::milliseconds ms) -> QCoro::Task<void> {
            auto sleeping = QCoro::sleepFor(ms);
            co_await std::move(sleeping);
        };
    }
}

QString LibPalvo::libraryPath() {
    const QString name = QString::fromLatin1(kLibraryName);
    // applicationDirPath needs an application object. Without one, or without a match, the bare
    // name is returned and QLibrary leaves the search to the system.
    if (QCoreApplication::instance()) {
        const auto program = QCoreApplication::applicationDirPath().toStdString();
        for (const auto &folder : ravik::nativeLibraryFolders(program)) {
            const QString candidate = QString::fromStdString((folder / kLibraryName).string());
            if (QFileInfo::exists(candidate)) return candidate;
        }
    }
    return name;
}

// With the hook set, the library is not opened for this call.
int LibPalvo::_start() { return _hooks.start ? _hooks.start() : lookUp(handles().start, "Start")(); }

int LibPalvo::_serverState() {
    return _hooks.serverState ? _hooks.serverState() : lookUp(handles().serverState, "ServerState")();
}

ServerState LibPalvo::getServerState() { return serverStateFromNative(_serverState()); }

QCoro::Task<bool> LibPalvo::startServer() {
    // Only started skips the request: in starting or stopping, Start is called as well and its
    // answer decides.
    if (getServerState() == ServerState::started) co_return true;
    // The library's codes mean nothing to the application: a refusal is
    // just a failed start.
    if (_start() != 0) co_return false;
    const std::int64_t t0 = _hooks.nowMicros();
    for (;;) {
        // The state is read before the clock, so a server that came up during the last wait still
        // counts as started. At 5,999,999 µs the division gives 5 and polling goes on; at
        // 6,000,000 it gives 6 and ends.
        if (_serverState() == 2) co_return true;
        // Whole seconds, so the limit strikes on the first poll at 6 s.
        if ((_hooks.nowMicros() - t0) / 1000000 > 5) co_return false;
        auto waiting = _hooks.delay(std::chrono::milliseconds(30));
        co_await std::move(waiting);
    }
}

}  // namespace veltra_edit::directcomm
