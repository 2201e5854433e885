/*
 * Runs delayed jobs on one worker thread and maps machine paths to folders on disk. Jobs wait in a
 * map ordered by due time, guarded by one mutex, and the condition variable wakes the worker when
 * the map or the stop flag changes. The path functions keep no state of their own: folders, seed
 * programs and the offline switch live in the file system beside the configuration root.
 */
#include "standin/server/queue_transfers.h"

#include <vector>

#include "standin/server/standin_server.h"

#include <fstream>

namespace standin {

namespace fs = std::filesystem;

// The thread is the last member declared, so the mutex, map and flag that _run uses exist before
// it starts.
DelayedWorker::DelayedWorker() : _thread([this] { _run(); }) {}

DelayedWorker::~DelayedWorker() { stop(); }

void DelayedWorker::schedule(std::chrono::milliseconds delay, std::function<void()> job)
{
    std::lock_guard lock(_mutex);
    if (_stopping)
        return;
    _jobs.emplace(std::chrono::steady_clock::now() + delay, std::move(job));
    // The new job may be due before the one the worker is waiting for, so it must wake and look
    // again.
    _changed.notify_all();
}

void DelayedWorker::stop()
{
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
        _jobs.clear();
        _changed.notify_all();
    }
    // A job may call stop() itself, and a thread cannot join itself.
    if (_thread.joinable() && _thread.get_id() != std::this_thread::get_id())
        _thread.join();
}

void DelayedWorker::_run()
{
    std::unique_lock lock(_mutex);
    while (!_stopping) {
        if (_jobs.empty()) {
            _changed.wait(lock);
            continue;
        }
        // The due time is copied because the entry may be erased while the wait has released the
        // lock.
        const auto due = _jobs.begin()->first;
        if (std::chrono::steady_clock::now() < due) {
            _changed.wait_until(lock, due);
            continue;
        }
        auto job = std::move(_jobs.begin()->second);
        _jobs.erase(_jobs.begin());
        // The job runs unlocked so that it can schedule its next step without a deadlock; it was
        // moved out of the map first.
        lock.unlock();
        job();
        lock.lock();
    }
}

fs::path machinesRoot(const fs::path &configRoot)
{
    return configRoot.parent_path() / (configRoot.filename().string() + "-machines");
}

void createPrivateDirectories(const fs::path &top, const fs::path &folder, std::error_code &ec)
{
    // Each folder from `top` down is made 0700 as it is created: the
    // machines' programs are the user's, not every local account's.
    std::vector<fs::path> missing;
    // Collects the missing folders from the deepest up to top, which is the last one taken; the
    // loop below creates them in reverse, parents first.
    for (fs::path p = folder; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
        missing.push_back(p);
        if (p == top) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (!fs::create_directory(*it, ec) && ec) return;
        fs::permissions(*it, fs::perms::owner_all, fs::perm_options::replace, ec);
        if (ec) return;
    }
}

fs::path machineFolder(const fs::path &configRoot, const std::string &machineUuid, bool remote)
{
    const fs::path folder = machinesRoot(configRoot) / machineUuid / (remote ? "remote" : "source");
    std::error_code ec;
    // Seeding happens only while the folder is missing, so programs deleted later do not come
    // back.
    if (!fs::exists(folder, ec)) {
        createPrivateDirectories(machinesRoot(configRoot), folder / "PROG", ec);
        if (remote) {
            std::ofstream(folder / "O1000") << "%\nO1000 (FACE)\nG90 G54\nG0 X0 Y0\nM30\n%\n";
            std::ofstream(folder / "O2000") << "%\nO2000 (DRILL)\nG81 X10 Y10 Z-5 R2 F100\nG80\nM30\n%\n";
            std::ofstream(folder / "PROG" / "O3000") << "%\nO3000 (POCKET)\nM30\n%\n";
        }
    }
    return folder;
}

std::optional<MachinePath> resolveMachinePath(const fs::path &configRoot, const std::string &vp)
{
    static const std::string kinds[] = {"veltrafs://machine-rmt", "veltrafs://machine-src"};
    for (const auto &kind : kinds) {
        if (vp.rfind(kind, 0) != 0)
            continue;
        const std::size_t idStart = kind.size() + 1;
        // The length is tested first, so that reading the separator and cutting the 36-character
        // id stay within the text.
        if (vp.size() < idStart + 36 || vp[kind.size()] != '.')
            return std::nullopt;
        MachinePath out;
        out.machineUuid = vp.substr(idStart, 36);
        // The id names a folder: it must not be able to name another one.
        if (out.machineUuid.find_first_not_of("0123456789abcdef-") != std::string::npos)
            return std::nullopt;
        out.remote = kind == kinds[0];
        std::string rest = vp.substr(idStart + 36);
        while (!rest.empty() && rest.front() == '/')
            rest.erase(0, 1);
        // The rest is rewritten as a configuration path with the machine's folder as root, so
        // resolveConfigPath decides both cases. The call to machineFolder creates that folder if
        // needed.
        const auto resolved = resolveConfigPath(machineFolder(configRoot, out.machineUuid, out.remote), "veltrafs://config/" + rest);
        if (!resolved)
            return std::nullopt;
        out.path = *resolved;
        return out;
    }
    return std::nullopt;
}

std::optional<fs::path> resolveQueuePath(const fs::path &configRoot, const std::string &vp)
{
    if (auto machine = resolveMachinePath(configRoot, vp))
        return machine->path;
    return resolveConfigPath(configRoot, vp);
}

bool machineOffline(const fs::path &configRoot, const std::string &machineUuid)
{
    std::error_code ec;
    // Only the presence of the file counts, and a machine without a folder is online.
    return fs::exists(machinesRoot(configRoot) / machineUuid / "offline", ec);
}

void setMachineOffline(const fs::path &configRoot, const std::string &machineUuid, bool offline)
{
    const fs::path folder = machinesRoot(configRoot) / machineUuid;
    std::error_code ec;
    createPrivateDirectories(machinesRoot(configRoot), folder, ec);
    if (offline)
        std::ofstream(folder / "offline") << "the machine does not answer\n";
    else
        fs::remove(folder / "offline", ec);
}

}  // namespace standin
