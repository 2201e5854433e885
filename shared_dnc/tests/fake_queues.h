/*
 * Stands in for the queue and file services, so code that uses them can be tested without a
 * network. Each fake appends a line to a CallLog it holds by reference, then answers from plain
 * public members that the test fills in beforehand. Giving the same log to several fakes keeps
 * their calls in one common order. Apart from the stored remote path, calls that would change the
 * server are only recorded, so a test that wants to see their effect edits the members itself.
 */
#pragma once

// The server's three queues and its file service held in memory, for the
// queue tests and the queue benchmark: Read and List answer from the
// "server" lists, every other call is recorded by name.

#include "dncsdk/dnc/services/account_services.h"
#include "dncsdk/dnc/services/queue_services.h"

#include <QCoroTask>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace shared_dnc::fake {

namespace pb = ::veltradnc::connect;
namespace pbfile = ::veltradnc::connect::file;

// Holds one line per call, in the form "service.method argument". The log must outlive the fakes
// that refer to it.
struct CallLog {
    std::vector<std::string> calls;
    void add(std::string call) { calls.push_back(std::move(call)); }
    int count(const std::string &prefix) const
    {
        // rfind with position 0 matches only at the start of the line. A prefix also counts longer
        // method names: "out.transfer" counts "out.transferChild 7" too, while "out.transfer "
        // with a space does not.
        return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const std::string &c) { return c.rfind(prefix, 0) == 0; }));
    }
};

// Makes an element for any of the queue types. The requires checks pick the setters that the type
// really has, so a rank is dropped without notice for a type that has no set_rank.
template <class E>
E element(const std::string &uuid, pb::State state = pb::QueueStateReady, long long rank = 0)
{
    E e;
    e.mutable_id()->set_uuid(uuid);
    e.set_state(state);
    if constexpr (requires { e.set_rank(rank); })
        e.set_rank(rank);
    // Types without a name field get the default name instead. Either way uuid "7" gives "P7".
    if constexpr (requires { e.set_name(""); })
        e.set_name("P" + uuid);
    else
        e.set_defaultname("P" + uuid);
    return e;
}

// The state behind one fake queue. Tests write to it directly, and both readers return copies, so
// a later change to the list does not reach an answer already given.
template <class E>
struct Store {
    std::vector<E> server;
    // The two switches are separate, so a test can let List succeed while every Read fails, or the
    // reverse.
    bool failReads = false;
    bool failLists = false;
    // Raised by the next List in place of failLists' plain failure.
    std::exception_ptr listFailure;

    std::vector<E> list() const
    {
        // Checked before failLists, so this failure wins when both are set. It lets a test choose
        // the exception type the caller sees.
        if (listFailure)
            std::rethrow_exception(listFailure);
        if (failLists)
            throw std::runtime_error("List refused");
        return server;
    }
    E read(const std::string &uuid) const
    {
        if (failReads)
            throw std::runtime_error("Read refused");
        // The first match wins if a uuid occurs twice. An element that is no longer in the list
        // raises an error, as opposed to giving an empty element.
        for (const auto &e : server)
            if (e.id().uuid() == uuid)
                return e;
        throw std::runtime_error("element not found: " + uuid);
    }
};

// The input queue. List, Read and the downloads can be made to fail; the remaining calls succeed.
class Input final : public dncsdk::SdkQueueInService {
public:
    explicit Input(CallLog &log) : log(log) {}
    CallLog &log;
    Store<pb::InputElement> store;
    void connect(const std::shared_ptr<grpc::Channel> &) override {}
    void disconnect() override {}
    QCoro::Task<std::vector<pb::InputElement>> list(pb::MachineId id) override
    {
        // Logged before the store may throw, so a refused call is counted as well. The exception
        // stays in the QCoro task and reaches the caller at its co_await.
        log.add("in.list " + id.uuid());
        auto out = store.list();
        co_return out;
    }
    QCoro::Task<pb::InputElement> read(pb::QueueElementId id) override
    {
        log.add("in.read " + id.uuid());
        auto out = store.read(id.uuid());
        co_return out;
    }
    // This call and the two after it leave the store as it is: after remove, the element is still
    // listed until the test erases it.
    QCoro::Task<void> remove(pb::QueueElementId id) override { log.add("in.remove " + id.uuid()); co_return; }
    QCoro::Task<void> replace(pb::QueueElementId id) override { log.add("in.replace " + id.uuid()); co_return; }
    QCoro::Task<void> clear(pb::MachineId id) override { log.add("in.clear " + id.uuid()); co_return; }
    QCoro::Task<QByteArray> downloadMachineFile(pb::QueueChildId id) override
    {
        log.add("in.downloadMachine " + id.uuid());
        // One failure serves both downloads; while it is set, neither returns its bytes.
        if (downloadFailure)
            std::rethrow_exception(downloadFailure);
        QByteArray out = machineFile;
        co_return out;
    }
    QCoro::Task<QByteArray> downloadProcessFile(pb::QueueElementId id) override
    {
        log.add("in.downloadProcess " + id.uuid());
        if (downloadFailure)
            std::rethrow_exception(downloadFailure);
        QByteArray out = processFile;
        co_return out;
    }
    // What the downloads answer, or the failure they raise.
    QByteArray processFile;
    QByteArray machineFile;
    std::exception_ptr downloadFailure;
};

// The output queue, with the same store behaviour as Input plus transfers that can report a
// conflict.
class Output final : public dncsdk::SdkQueueOutService {
public:
    explicit Output(CallLog &log) : log(log) {}
    CallLog &log;
    Store<pb::OutputElement> store;
    // Answers "already exists" to transfers without override.
    bool targetExists = false;
    void connect(const std::shared_ptr<grpc::Channel> &) override {}
    void disconnect() override {}
    QCoro::Task<std::vector<pb::OutputElement>> list(pb::MachineId id) override
    {
        log.add("out.list " + id.uuid());
        auto out = store.list();
        co_return out;
    }
    QCoro::Task<pb::OutputElement> read(pb::QueueElementId id) override
    {
        log.add("out.read " + id.uuid());
        auto out = store.read(id.uuid());
        co_return out;
    }
    QCoro::Task<void> append(pb::MachineId id, std::vector<std::string> vp) override
    {
        std::string joined;
        for (const auto &p : vp)
            joined += " " + p;
        // The paths follow the machine id, separated by spaces: id "m" with paths "a" and "b" logs
        // "out.append m a b". No element is added to the store.
        log.add("out.append " + id.uuid() + joined);
        co_return;
    }
    QCoro::Task<void> remove(pb::QueueElementId id) override { log.add("out.remove " + id.uuid()); co_return; }
    QCoro::Task<void> clear(pb::MachineId id) override { log.add("out.clear " + id.uuid()); co_return; }
    QCoro::Task<void> split(pb::QueueElementId id) override { log.add("out.split " + id.uuid()); co_return; }
    QCoro::Task<void> unsplit(pb::QueueElementId id) override { log.add("out.unsplit " + id.uuid()); co_return; }
    QCoro::Task<bool> requestTransfer(pb::QueueElementId id, bool allowOverride) override
    {
        log.add("out.transfer " + id.uuid() + (allowOverride ? " override" : ""));
        // True means the target already exists, not that the transfer succeeded. With targetExists
        // set, the first request gives true and a repeat with override gives false.
        co_return targetExists && !allowOverride;
    }
    QCoro::Task<bool> requestTransferChild(pb::QueueChildId id, bool allowOverride) override
    {
        log.add("out.transferChild " + id.uuid() + (allowOverride ? " override" : ""));
        co_return targetExists && !allowOverride;
    }
    QCoro::Task<void> cancelTransfer(pb::QueueElementId id) override { log.add("out.cancel " + id.uuid()); co_return; }
    QCoro::Task<void> cancelTransferChild(pb::QueueChildId id) override { log.add("out.cancelChild " + id.uuid()); co_return; }
    QCoro::Task<void> requestProcess(pb::QueueElementId id) override { log.add("out.process " + id.uuid()); co_return; }
    // Both downloads of this queue answer with no bytes and cannot be made to fail.
    QCoro::Task<QByteArray> downloadMachineFile(pb::QueueChildId id) override { log.add("out.downloadMachine " + id.uuid()); co_return QByteArray(); }
    QCoro::Task<QByteArray> downloadProcessFile(pb::QueueElementId id) override { log.add("out.downloadProcess " + id.uuid()); co_return QByteArray(); }
};

// The receiving queue, which has no transfer, split or download calls to record.
class Receiving final : public dncsdk::SdkQueueReceivingService {
public:
    explicit Receiving(CallLog &log) : log(log) {}
    CallLog &log;
    Store<pb::ReceivingElement> store;
    void connect(const std::shared_ptr<grpc::Channel> &) override {}
    void disconnect() override {}
    QCoro::Task<std::vector<pb::ReceivingElement>> list(pb::MachineId id) override
    {
        log.add("recv.list " + id.uuid());
        auto out = store.list();
        co_return out;
    }
    QCoro::Task<pb::ReceivingElement> read(pb::QueueElementId id) override
    {
        log.add("recv.read " + id.uuid());
        auto out = store.read(id.uuid());
        co_return out;
    }
    QCoro::Task<void> append(pb::MachineId id, std::vector<std::string> vp) override
    {
        std::string joined;
        for (const auto &p : vp)
            joined += " " + p;
        // Same layout as the line logged by Output, under its own prefix, so the two kinds of
        // append can be counted apart.
        log.add("recv.append " + id.uuid() + joined);
        co_return;
    }
    QCoro::Task<void> remove(pb::QueueElementId id) override { log.add("recv.remove " + id.uuid()); co_return; }
    QCoro::Task<void> cancelTransfer(pb::QueueElementId id) override { log.add("recv.cancel " + id.uuid()); co_return; }
};

// A flat file tree: folders exist only as entries of their own, and the full path is the key.
class Files final : public dncsdk::SdkFileService {
public:
    explicit Files(CallLog &log) : log(log) {}
    CallLog &log;
    // Being a map, it makes readDir answer in key order, whatever the order of insertion.
    std::map<std::string, pbfile::FsEntity> entries;
    std::string activePath;
    void connect(const std::shared_ptr<grpc::Channel> &) override {}
    void disconnect() override {}
    QCoro::Task<std::vector<pbfile::FsEntity>> readDir(std::string path) override
    {
        log.add("file.readDir " + path);
        std::vector<pbfile::FsEntity> out;
        // Keeps the direct children only. For "d/" the key "d/a" passes, "d/" itself does not, and
        // "d/s/b" is dropped for the slash after "s". The path must end with a slash: for "d", the
        // slash in "d/a" would already count as a deeper level. For the same reason a folder's key
        // carries no final slash.
        for (const auto &[p, e] : entries)
            if (p.rfind(path, 0) == 0 && p != path && p.find('/', path.size()) == std::string::npos)
                out.push_back(e);
        co_return out;
    }
    QCoro::Task<pbfile::FsEntity> read(std::string path) override
    {
        log.add("file.read " + path);
        const auto it = entries.find(path);
        if (it == entries.end())
            throw std::runtime_error("no such file: " + path);
        pbfile::FsEntity out = it->second;
        co_return out;
    }
    QCoro::Task<pbfile::FsEntityExist> exist(std::string path) override
    {
        log.add("file.exist " + path);
        pbfile::FsEntityExist out;
        const auto it = entries.find(path);
        out.set_exist(it != entries.end());
        // A missing path also reports the type file, so the type means something only when exist
        // is true.
        out.set_type(it != entries.end() && it->second.has_directory() ? pbfile::directory : pbfile::file);
        co_return out;
    }
    // The flag is not logged, and the entry stays in the map.
    QCoro::Task<void> remove(bool, std::string path) override { log.add("file.remove " + path); co_return; }
    QCoro::Task<std::string> activeRemotePath(pb::MachineId) override
    {
        log.add("file.activeRemotePath");
        std::string out = activePath;
        co_return out;
    }
    QCoro::Task<void> setRemotePath(std::string path) override
    {
        log.add("file.setRemotePath " + path);
        // Kept, so a later activeRemotePath returns the new path.
        activePath = path;
        co_return;
    }
    // No stream and no log line: code run against this fake must accept a null watch and receives
    // no events.
    std::shared_ptr<dncsdk::DncStream<pbfile::WatchEvent>> watch(std::string) override { return nullptr; }
};

}  // namespace shared_dnc::fake
