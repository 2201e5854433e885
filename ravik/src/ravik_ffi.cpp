/*
 * Opens the native library on first use and drives its server through plain function pointers.
 * Each operation first makes sure the library is open, then calls through a pointer that may be
 * null if its symbol was not found. Start and stop send their request and then poll the reported
 * state until it is the wanted one or time runs out. The opened flag is what lets threads read the
 * pointers without the lock.
 */
#include "ravik/ravik_ffi.h"

#include "ravik/library_folders.h"

#include <filesystem>
#include <stdexcept>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace ravik {

namespace {

#ifdef _WIN32
std::string _lastError() { return "error " + std::to_string(GetLastError()); }
void *_open(const std::string &path) { return reinterpret_cast<void *>(LoadLibraryA(path.c_str())); }
void *_symbol(void *handle, const char *name) {
    return reinterpret_cast<void *>(GetProcAddress(reinterpret_cast<HMODULE>(handle), name));
}
#else
std::string _lastError() {
    const char *e = dlerror();
    return e ? e : "unknown loader error";
}
// RTLD_NOW makes unresolved references fail here, where the error can be reported, and not at a
// later call. RTLD_LOCAL keeps the library's symbols from resolving those of libraries loaded
// later.
void *_open(const std::string &path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }
void *_symbol(void *handle, const char *name) {
    // Clears an older error, so that the text read after a failed lookup belongs to this lookup.
    dlerror();
    return dlsym(handle, name);
}
#endif

std::int64_t _steadyMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// Empty options are filled in once here, so the polls and load() can use them without checking.
LibRavik::LibRavik(Options options) : _options(std::move(options)) {
    if (_options.candidates.empty()) _options.candidates = defaultCandidates();
    if (!_options.nowMicros) _options.nowMicros = _steadyMicros;
    if (!_options.sleep) _options.sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
}

// The library stays loaded: a server it started must not lose its starter
// while the process still runs.
LibRavik::~LibRavik() = default;

LibRavik &LibRavik::instance() {
    static LibRavik *const binding = new LibRavik();  // lives until the process ends
    return *binding;
}

std::string LibRavik::libraryFileName() {
#if defined(_WIN32)
    return "libravik.dll";
#elif defined(__APPLE__)
    return "libravik.dylib";
#else
    return "libravik.so";
#endif
}

std::vector<std::string> LibRavik::defaultCandidates() {
    std::vector<std::string> out;
    if (const auto program = programFolder(); !program.empty())
        for (const auto &folder : nativeLibraryFolders(program)) out.push_back((folder / libraryFileName()).string());
    // The bare name comes last, so the system's search is used only when none of the known folders
    // gave a library.
    out.push_back(libraryFileName());
    return out;
}

std::string LibRavik::loadedPath() const {
    std::lock_guard lock(_loadMutex);
    return _path;
}

void LibRavik::load() {
    if (_opened.load(std::memory_order_acquire)) return;
    std::lock_guard lock(_loadMutex);
    // Another thread may have finished opening while this one waited for the lock.
    if (_opened.load(std::memory_order_relaxed)) return;
    void *handle = nullptr;
    std::string error;
    std::string opened;
    for (const auto &candidate : _options.candidates) {
        // A full path that is not there is skipped quietly; the bare name
        // goes to the system's search and its error is the one reported.
        const bool bare = std::filesystem::path(candidate).parent_path().empty();
        if (!bare && !std::filesystem::exists(candidate)) {
            // Only the first missing path is noted, and any later loader error replaces it.
            if (error.empty()) error = candidate + ": cannot open shared object file: No such file or directory";
            continue;
        }
        handle = _open(candidate);
        if (handle) {
            opened = candidate;
            break;
        }
        error = _lastError();
    }
    // Thrown before the opened flag is set, so the next call goes through the candidates again.
    if (!handle) throw std::runtime_error(error.empty() ? "no library file to open" : error);
    _handle = handle;
    _path = opened;
    // The library counts as opened from here, whether every symbol is
    // found or not.
    struct Lookup {
        const char *name;
        void **slot;
    };
    const Lookup lookups[] = {{"Clean", reinterpret_cast<void **>(&_clean)},
                              {"Start", reinterpret_cast<void **>(&_start)},
                              {"Stop", reinterpret_cast<void **>(&_stop)},
                              {"ServerState", reinterpret_cast<void **>(&_serverState)},
                              {"AuthToken", reinterpret_cast<void **>(&_authToken)}};
    // The order matters when a symbol is missing: without "Stop", the slots of ServerState and
    // AuthToken stay null too, as the loop ends there.
    for (const auto &lookup : lookups) {
        void *address = _symbol(_handle, lookup.name);
        if (!address) {
            const std::string why = _lastError();
            // Set before the throw, so later calls skip load() and meet the null check of their
            // own function instead.
            _opened.store(true, std::memory_order_release);
            throw std::runtime_error(why);
        }
        *lookup.slot = address;
    }
    // Stored last: a thread that sees the flag through an acquire load also sees the handle and
    // the pointers written before it.
    _opened.store(true, std::memory_order_release);
}

void LibRavik::_ensureLoaded() {
    if (!_opened.load(std::memory_order_acquire)) load();
}

std::int32_t LibRavik::_call(IntFn fn, const char *name) {
    if (!fn) throw std::runtime_error(std::string("symbol not found in the library: ") + name);
    return fn();
}

ServerState LibRavik::getServerState() {
    _ensureLoaded();
    return serverStateFromNative(_call(_serverState, "ServerState"));
}

void LibRavik::_waitFor(ServerState target, int limitSeconds, const char *timeoutMessage) {
    const std::int64_t t0 = _options.nowMicros();
    while (true) {
        // The state is read before the clock, so a server that arrives at the last poll counts as
        // a success even when the limit has passed.
        if (getServerState() == target) return;
        // Whole seconds, the fraction dropped: the limit is passed at the
        // first poll at which limitSeconds + 1 seconds have gone by.
        const std::int64_t elapsed = (_options.nowMicros() - t0) / 1000000;
        if (elapsed > limitSeconds) throw RavikTimeoutException(timeoutMessage);
        _options.sleep(pollInterval);
    }
}

void LibRavik::startServerSync() {
    _ensureLoaded();
    // Only a started server is left alone; in any other state, starting included, Start is called.
    if (getServerState() == ServerState::started) return;
    const std::int32_t code = _call(_start, "Start");
    // Tested ahead of the general failure so that callers can catch the narrower type.
    if (code == RavikPortTakenException::code) throw RavikPortTakenException();
    if (code != 0) throw RavikException("start failed with code: " + std::to_string(code));
    _waitFor(ServerState::started, startLimitSeconds, "start timed out");
}

void LibRavik::stopServerSync() {
    _ensureLoaded();
    if (getServerState() == ServerState::stopped) return;
    const std::int32_t code = _call(_stop, "Stop");
    if (code != 0) throw RavikException("stop failed with code: " + std::to_string(code));
    _waitFor(ServerState::stopped, stopLimitSeconds, "stop timed out");
}

std::string LibRavik::getAuthToken() {
    _ensureLoaded();
    if (!_authToken) throw std::runtime_error("symbol not found in the library: AuthToken");
    const char *text = _authToken();
    // A std::string must not be built from a null pointer, so this becomes an exception of the
    // binding.
    if (!text) throw RavikException("the library gave no token");
    return std::string(text);
}

bool LibRavik::cleanServer() {
    _ensureLoaded();
    // Unlike start and stop, a non-zero code is returned as false and not thrown.
    return _call(_clean, "Clean") == 0;
}

}  // namespace ravik
