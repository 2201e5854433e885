#pragma once

// LibPalvo: the binding to the native library of the direct-communication
// server (libpalvo), which offers two C functions without arguments:
// Start (0: the start request was accepted) and ServerState (0 stopped,
// 1 starting, 2 started, 3 stopping). The library is opened at the first use
// of either function and stays loaded until the process ends; an opening or
// a symbol lookup that failed is not kept, so the next use tries again.
//
// Unlike the local DNC server's binding, the start is asynchronous (30 ms
// waits on the event loop, never a blocking sleep), it reports a refused or
// timed-out start as false instead of raising, and there is no stop.
//
// Threading: event loop only; the native functions return at once.

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>

namespace veltra_edit::directcomm {

// The state a native server reports. Kept apart from the local DNC
// binding's copy of the same table until the two bindings share a package.
enum class ServerState { stopped, starting, started, stopping, undefined };

ServerState serverStateFromNative(int value);  // 0..3, anything else undefined
QString serverStateText(ServerState state);    // "ServerState.started"

class LibPalvo {
public:
    // Replacements for tests; each null member keeps the real one.
    struct Hooks {
        std::function<int()> start;        // the native Start
        std::function<int()> serverState;  // the native ServerState
        std::function<std::int64_t()> nowMicros;
        std::function<QCoro::Task<void>(std::chrono::milliseconds)> delay;
    };

    static LibPalvo &instance();
    explicit LibPalvo(Hooks hooks = {});

    // Raises the loading error when the library or the symbol is missing.
    ServerState getServerState();
    // True once the server reports started; false when Start refused or the
    // server was not started after more than 5 whole seconds.
    QCoro::Task<bool> startServer();

    // Where the library is looked for, first match wins: the folders
    // ravik::nativeLibraryFolders gives for the executable's folder (both
    // native libraries ship together, so one rule finds both), then the
    // system's search by file name.
    static QString libraryPath();

private:
    int _start();
    int _serverState();

    Hooks _hooks;
};

}  // namespace veltra_edit::directcomm
