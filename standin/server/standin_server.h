#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <grpcpp/server.h>
#include <grpcpp/support/status.h>

namespace standin {

// Fault injection of the stand-in servers: what tests do to a method.
struct Fault {
    grpc::Status status;                  // returned instead of the answer when not OK
    std::chrono::milliseconds delay{0};   // waited before answering
    int remaining = 1;                    // how many calls it applies to; -1: all
    // Downloads only: the chunks that go out before the failure; 0 fails
    // the call before its first chunk. With an OK status the stream just
    // ends there, as a server that cuts a file short would.
    int afterMessages = 0;
};

// What a server may do to its answers on the wire, which the message schema
// alone does not rule out: an answer cut short, or a message replaced by
// bytes that do not parse. Applied to the serialized messages of a method's
// calls as they go out.
struct WireFault {
    enum class Kind { cut, replace };
    Kind kind = Kind::cut;
    int message = 0;          // which message of the call, from 0; a unary call has one
    std::size_t cutBytes = 0; // cut: bytes taken off the message's end
    std::string bytes;        // replace: what goes out instead
    int remaining = 1;        // how many calls it applies to; -1: all
};

// The state and the gRPC services of the stand-in DNC server and the
// stand-in direct-communication server, held in memory. Both listen on
// 127.0.0.1 only and check "authorization: bearer <token>" on every DNC call.
// Thread-safe: gRPC calls it from its own threads.
class StandinServer {
public:
    struct Options {
        int dncPort = 0;                 // 0 picks a free port; -1: none
        int directCommPort = 0;          // 0 picks a free port; -1: none
        std::string token;               // empty: a fresh random token
        std::filesystem::path configRoot; // folder behind "veltrafs://config/"; empty: a temporary one
        std::size_t chunkSize = 64 * 1024; // bytes per download message, 1 and up
        // How a child's `size` counts its program. The message gives it only
        // as "size of the program": a server may count the program's text
        // instead of the file's bytes, so that the sizes of the children do
        // not add up to the file. utf8Text counts the program's bytes read
        // as Latin-1 and written as UTF-8 (a byte above 127 counts 2).
        enum class ChildSizes { bytes, utf8Text };
        ChildSizes childSizes = ChildSizes::bytes;
        // Applied from the start, as injectWireFault would (key: the method).
        std::multimap<std::string, WireFault> wireFaults;
        // Between the states of a transfer or a fetch from a machine; 0 runs
        // them all within the request.
        std::chrono::milliseconds transferStep{0};
        // Serial sends and listens take the time their baud rate needs;
        // otherwise they are instant.
        bool serialLinePace = false;
        // A protocol never saved for a machine reads as that type's defaults
        // (as the real server answers) instead of as no settings.
        bool protocolDefaults = false;
        // The connection stream is taken but never answered: no headers,
        // no message, until the client gives up.
        bool silentConnection = false;
        // Rewritten after every configuration change, for scripts that drive
        // a client: one line per machine, its protocol settings and the
        // illustrations. Empty: none.
        std::filesystem::path stateFile;
        // Large answers, for tests and screen steps that measure them:
        // this many machines ("Machine 00001" ...), made enabled at start;
        // this many extra program entries in the top folder of every
        // machine's own files; this many ready elements in the first
        // machine's output queue. Any of the last two makes one machine
        // when no machines are asked for.
        std::size_t manyMachines = 0;
        std::size_t manyEntries = 0;
        std::size_t manyQueueElements = 0;
    };

    explicit StandinServer(Options options);
    ~StandinServer();
    StandinServer(const StandinServer &) = delete;
    StandinServer &operator=(const StandinServer &) = delete;

    int dncPort() const;
    int directCommPort() const;
    const std::string &token() const;
    const std::filesystem::path &configRoot() const;

    // Test control surface. `method` is the rpc name, e.g. "MachineService/Find".
    void injectFault(const std::string &method, Fault fault);
    // Faults on the wire of the method's next calls (see WireFault); a
    // second fault of the same method applies after the first is used up.
    void injectWireFault(const std::string &method, WireFault fault);
    void dropConnectionStreams();  // ends every connection stream with UNAVAILABLE
    void endBus();                 // ends every event-bus stream normally
    int logoutCount() const;
    // Calls of the method that arrived so far, refused ones included.
    int callCount(const std::string &method) const;
    // Every call's method, in the order the calls arrived.
    std::vector<std::string> callsInOrder() const;
    // File watches that have taken their first look and now report changes.
    int activeWatches() const;
    // The machine sends a program on its own (a serial punch, a control
    // that pushes its files): it lands in the machine's input queue as a
    // received element, split into its programs. Returns the element's id;
    // empty when there is no such machine.
    std::string receiveFile(const std::string &machineUuid, const std::string &name, const std::string &bytes);
    // Stores bytes as the process file of a new ready output element.
    std::string addOutputFile(const std::string &machineUuid, const std::string &name, const std::string &bytes);
    // Makes the next transfer of any element find its target existing.
    void setTargetExists(bool exists);
    // While set, transfers to and from the machine fail (see queue_transfers.h).
    void setMachineOffline(const std::string &machineUuid, bool offline);

    void shutdown();

    struct Impl;

private:
    std::unique_ptr<Impl> _impl;
};

// The server could not listen on its port: as a rule another server holds
// it (a second instance of the application).
class ListenFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A fresh random token: 32 bytes from the system's random source, in hex.
std::string randomToken();

// Resolves "veltrafs://config/<rel>" inside root; empty when the path is not
// of that form or would leave the root (.., absolute parts, symlinks).
std::optional<std::filesystem::path> resolveConfigPath(const std::filesystem::path &root, const std::string &vp);

} // namespace standin
