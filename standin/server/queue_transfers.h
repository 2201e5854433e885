#pragma once

// What the stand-in DNC server's queues need beyond bookkeeping: a worker
// that runs the later steps of transfers after a delay (so that a client
// sees each state come and go, as with a real machine link), the machine
// folders behind "machine-src" and "machine-rmt" paths, and the fault
// switch that makes a machine stop answering.
//
// Fault switch: while a file named "offline" lies in a machine's folder
// (<config root>-machines/<machine id>/offline), every transfer to or from
// that machine fails with UNAVAILABLE and the element keeps its file. Tests
// and tools set it through StandinServer::setMachineOffline or by creating
// the file.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace standin {

// Runs jobs one at a time on its own thread, each no earlier than its due
// time. stop() lets the job in hand finish, drops the others and joins.
class DelayedWorker {
public:
    DelayedWorker();
    ~DelayedWorker();
    DelayedWorker(const DelayedWorker &) = delete;
    DelayedWorker &operator=(const DelayedWorker &) = delete;

    void schedule(std::chrono::milliseconds delay, std::function<void()> job);
    void stop();

private:
    void _run();

    std::mutex _mutex;
    std::condition_variable _changed;
    std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> _jobs;
    bool _stopping = false;
    std::thread _thread;
};

// The folder of a machine's own files (remote) or of its source files,
// beside the configuration folder; made, and seeded with a few programs,
// on first use.
std::filesystem::path machineFolder(const std::filesystem::path &configRoot, const std::string &machineUuid, bool remote);
// Where the simulated machines' folders of a configuration root live (beside
// it); every folder made there is for the user only (0700).
std::filesystem::path machinesRoot(const std::filesystem::path &configRoot);
// Makes the folder and its missing parents below `top` for the user only.
void createPrivateDirectories(const std::filesystem::path &top, const std::filesystem::path &folder, std::error_code &ec);

struct MachinePath {
    std::string machineUuid;
    bool remote = false;
    std::filesystem::path path;
};
// A "machine-src" or "machine-rmt" path inside its machine's folder; none
// for any other text or for a path that would leave the folder.
std::optional<MachinePath> resolveMachinePath(const std::filesystem::path &configRoot, const std::string &vp);
// A configuration or machine path; none when it does not resolve.
std::optional<std::filesystem::path> resolveQueuePath(const std::filesystem::path &configRoot, const std::string &vp);

bool machineOffline(const std::filesystem::path &configRoot, const std::string &machineUuid);
void setMachineOffline(const std::filesystem::path &configRoot, const std::string &machineUuid, bool offline);

// The error of a transfer to or from a machine that does not answer.
inline constexpr int offlineCode = 14;  // gRPC UNAVAILABLE
inline constexpr const char *offlineText = "the machine does not answer";

}  // namespace standin
