#pragma once

// LibRavik: the binding to the native library of the local DNC server
// (libravik.dll on Windows, libravik.so on Linux, libravik.dylib on macOS)
// and its five C functions without arguments: Clean, Start, Stop,
// ServerState and AuthToken.
//
// The library's start and stop are asynchronous; startServerSync and
// stopServerSync turn them into blocking calls that return once the server
// reports the target state (polled every 20 ms; more than 5 whole seconds
// for a start, more than 3 for a stop is a time-out). They block for up to
// about 6 s and 4 s and belong on a background worker; the other operations
// are short and may be called from the event loop.
//
// Threading: any thread. The handle and the function addresses are written
// once, when the library opens (under a lock, so an opening that two
// threads attempt at once happens once), and only read afterwards. A failed
// opening leaves the binding unopened, so that the next call tries again.
// A missing symbol leaves it opened: the functions found before it stay
// usable, and a call of one that was not found fails.
//
// The library is looked for in the folders nativeLibraryFolders gives for
// the executable's folder (beside it, the installed private folder, the
// build tree's stand-ins), then by the operating system's own search.

#include "ravik/ravik_exception.h"
#include "ravik/state.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace ravik {

class LibRavik {
public:
    struct Options {
        // Library files tried in order; empty: defaultCandidates().
        std::vector<std::string> candidates;
        // The clock and the sleep of the polls (tests make time pass without
        // waiting); empty: the steady clock and a blocking sleep.
        std::function<std::int64_t()> nowMicros;
        std::function<void(std::chrono::milliseconds)> sleep;
    };

    explicit LibRavik(Options options = {});
    ~LibRavik();
    LibRavik(const LibRavik &) = delete;
    LibRavik &operator=(const LibRavik &) = delete;

    // The process-wide binding, created on first use.
    static LibRavik &instance();

    // The library's file name on this platform.
    static std::string libraryFileName();
    static std::vector<std::string> defaultCandidates();

    // Opens the library and looks up its symbols unless it is open already.
    // The loader's error propagates (std::runtime_error with its text).
    void load();
    bool isLoaded() const { return _opened.load(std::memory_order_acquire); }
    // The file that was opened; empty while unopened.
    std::string loadedPath() const;

    ServerState getServerState();
    void startServerSync();
    void stopServerSync();
    // The bearer token; copied, never freed (the library owns its memory).
    std::string getAuthToken();
    bool cleanServer();

    static constexpr std::chrono::milliseconds pollInterval{20};
    static constexpr int startLimitSeconds = 5;
    static constexpr int stopLimitSeconds = 3;

private:
    using IntFn = std::int32_t (*)();
    using TextFn = const char *(*)();

    void _ensureLoaded();
    std::int32_t _call(IntFn fn, const char *name);
    void _waitFor(ServerState target, int limitSeconds, const char *timeoutMessage);

    Options _options;
    mutable std::mutex _loadMutex;
    std::atomic<bool> _opened{false};
    void *_handle = nullptr;
    std::string _path;
    IntFn _clean = nullptr;
    IntFn _start = nullptr;
    IntFn _stop = nullptr;
    IntFn _serverState = nullptr;
    TextFn _authToken = nullptr;
};

}  // namespace ravik
