#include "standin/server/standin_server.h"

#include "standin/server/legacy_machine.h"
#include "standin/server/programs.h"
#include "standin/server/queue_transfers.h"
#include "standin/server/serial_line.h"
#include "standin/server/protocol_defaults.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <iostream>
#include <random>
#include <thread>
#include <vector>

#include <google/protobuf/empty.pb.h>
#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server_builder.h>

#include "dncsdk/generated/auth.grpc.pb.h"
#include "dncsdk/generated/direct_comm.grpc.pb.h"
#include "dncsdk/generated/eventbus.grpc.pb.h"
#include "dncsdk/generated/file.grpc.pb.h"
#include "dncsdk/generated/machine.grpc.pb.h"
#include "dncsdk/generated/machine_config.grpc.pb.h"
#include "dncsdk/generated/machine_tool.grpc.pb.h"
#include "dncsdk/generated/network.grpc.pb.h"
#include "dncsdk/generated/protocol.grpc.pb.h"
#include "dncsdk/generated/queue.grpc.pb.h"
#include "dncsdk/generated/server.grpc.pb.h"
#include "dncsdk/generated/user.grpc.pb.h"

namespace standin {

namespace fs = std::filesystem;
namespace pb = ::veltradnc::connect;
namespace pbf = ::veltradnc::connect::file;
namespace pbdc = ::veltradnc::directcomm;
using google::protobuf::Empty;
using grpc::ServerContext;
using grpc::Status;
using grpc::StatusCode;

std::string randomToken() {
    std::random_device rd;
    static const char hex[] = "0123456789abcdef";
    std::string token;
    for (int i = 0; i < 32; ++i) {
        const unsigned v = rd() & 0xff;
        token += hex[v >> 4];
        token += hex[v & 15];
    }
    return token;
}

static const std::string kConfigPrefix = "veltrafs://config/";

std::optional<fs::path> resolveConfigPath(const fs::path &root, const std::string &vp) {
    if (vp.rfind(kConfigPrefix, 0) != 0) {
        return std::nullopt;
    }
    const fs::path rel(vp.substr(kConfigPrefix.size()));
    if (rel.is_absolute() || rel.has_root_name() || rel.has_root_directory()) {
        return std::nullopt;
    }
    for (const auto &part : rel) {
        if (part == "..") {
            return std::nullopt;
        }
    }
    std::error_code ec;
    const fs::path base = fs::weakly_canonical(root, ec);
    if (ec) {
        return std::nullopt;
    }
    // Canonical form resolves every symlink on the way; the result must
    // still lie inside the root.
    const fs::path full = fs::weakly_canonical(base / rel, ec);
    if (ec) {
        return std::nullopt;
    }
    auto mismatch = std::mismatch(base.begin(), base.end(), full.begin(), full.end());
    if (mismatch.first != base.end()) {
        return std::nullopt;
    }
    return full;
}

namespace {

template <class Id>
Id makeId(const std::string &uuid) {
    Id id;
    id.set_uuid(uuid);
    return id;
}

struct BusSubscriber {
    std::string streamId;
    std::vector<std::string> topics;
    std::deque<pb::ListenResponse> queue;
    bool end = false;
};

// Queue files are shared, never copied: a download writes its chunks
// straight from them while the queue may change.
using Bytes = std::shared_ptr<const std::string>;

struct OutEntry {
    pb::OutputElement element;
    Bytes bytes;
};

// A received file: the element and the bytes behind its process file.
struct InEntry {
    pb::InputElement element;
    Bytes bytes;
};

google::protobuf::Timestamp now() {
    const auto t = std::chrono::system_clock::now().time_since_epoch();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t).count();
    google::protobuf::Timestamp stamp;
    stamp.set_seconds(ns / 1000000000);
    stamp.set_nanos(static_cast<int>(ns % 1000000000));
    return stamp;
}

// Child ids name their element and their place: "<element>-child-<n>".
std::string childId(const std::string &element, std::size_t index) {
    return element + "-child-" + std::to_string(index + 1);
}
bool parseChildId(const std::string &child, std::string *element, std::size_t *index) {
    const auto pos = child.rfind("-child-");
    if (pos == std::string::npos) return false;
    const std::string number = child.substr(pos + 7);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos || number.size() > 6) {
        return false;
    }
    const std::size_t n = std::stoul(number);
    if (n == 0) return false;
    *element = child.substr(0, pos);
    *index = n - 1;
    return true;
}

// Writes a file through a temporary beside it, so that a watcher or a
// reader never sees half of it.
bool writeWhole(const fs::path &path, const std::string &bytes) {
    const fs::path temp = path.parent_path() / ("." + path.filename().string() + ".tmp-" + randomToken().substr(0, 8));
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
            std::error_code ec;
            fs::remove(temp, ec);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (ec) fs::remove(temp, ec);
    return !ec;
}

std::optional<std::string> readWhole(const fs::path &path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

struct StandinServer::Impl {
    Options options;
    fs::path tempRoot;
    mutable std::mutex mutex;
    std::condition_variable changed;
    bool stopping = false;
    int logouts = 0;
    long long nextId = 1;
    bool targetExists = false;
    int connectionGeneration = 0;
    int fileGeneration = 0; // bumped by every change the server makes to the file space
    int watches = 0;
    std::map<std::string, Fault> faults;
    std::map<std::string, int> calls;
    std::vector<std::string> callOrder; // methods in the order their calls arrived

    std::vector<pb::MachineConfig> machines; // in creation order
    std::map<std::string, std::vector<pb::MachineTool>> tools;
    std::map<std::string, pb::ReadMachineProtocolResponse> protocols;
    std::vector<pb::Illustration> illustrations;
    std::map<std::string, std::vector<OutEntry>> outQueues;
    std::map<std::string, std::vector<InEntry>> inQueues;
    std::map<std::string, std::vector<pb::ReceivingElement>> receivingQueues;
    std::vector<std::shared_ptr<BusSubscriber>> bus;
    std::string remotePath;
    // Per machine.
    std::map<std::string, std::string> activeRemotePaths;
    // The later steps of transfers; stopped before the services go.
    std::unique_ptr<DelayedWorker> worker = std::make_unique<DelayedWorker>();
    // A later step of a transfer, `steps` steps from now; at once, on the
    // caller's thread, when the options give no step time.
    void later(int steps, std::function<void()> job) {
        if (options.transferStep.count() <= 0) {
            job();
            return;
        }
        worker->schedule(options.transferStep * steps, std::move(job));
    }

    std::unique_ptr<grpc::Server> dncServer;
    std::unique_ptr<grpc::Server> dcServer;
    int dncPort = 0;
    int dcPort = 0;
    std::vector<std::unique_ptr<grpc::Service>> services;

    // Shaped as the real server's ids, 36 characters: the client parses
    // machine ids out of virtual paths by that length. The kind shows in
    // the first group, so ids still read in a log.
    std::string newId(const char *kind) {
        std::uint32_t tag = 0;
        for (const char *c = kind; *c; ++c) tag = tag * 31 + static_cast<unsigned char>(*c);
        char id[37];
        std::snprintf(id, sizeof id, "%08x-0000-4000-8000-%012llx", tag, static_cast<unsigned long long>(nextId++));
        return id;
    }

    // Authorisation first, then an injected fault of the method.
    // A fault that lets some messages of a server stream go out first is
    // handed to the stream through midStream instead of failing the call.
    Status check(ServerContext *ctx, const std::string &method, bool needsToken = true,
                 Fault *midStream = nullptr) {
        {
            std::lock_guard lock(mutex);
            ++calls[method];
            callOrder.push_back(method);
        }
        if (needsToken) {
            const auto &md = ctx->client_metadata();
            auto it = md.find("authorization");
            const std::string expected = "bearer " + options.token;
            if (it == md.end() || std::string(it->second.data(), it->second.size()) != expected) {
                return Status(StatusCode::UNAUTHENTICATED, "missing or invalid bearer token");
            }
        }
        Fault fault;
        {
            std::lock_guard lock(mutex);
            auto f = faults.find(method);
            if (f == faults.end()) {
                return Status::OK;
            }
            fault = f->second;
            if (f->second.remaining > 0 && --f->second.remaining == 0) {
                faults.erase(f);
            }
        }
        if (fault.delay.count() > 0) {
            std::this_thread::sleep_for(fault.delay);
        }
        if (midStream && fault.afterMessages > 0 && !fault.status.ok()) {
            *midStream = fault;
            return Status::OK;
        }
        return fault.status;
    }

    // Publishes after the change is readable; callers hold no lock.
    void publish(pb::BusMessage::DataType type, pb::BusMessage::EventType event, const std::string &topic,
                 const std::string &id, const std::string &refId) {
        pb::ListenResponse r;
        auto *m = r.mutable_busmessage();
        m->set_datatype(type);
        m->set_eventtype(event);
        m->set_topic(topic);
        m->set_id(id);
        m->set_refid(refId);
        std::lock_guard lock(mutex);
        for (auto &s : bus) {
            if (std::find(s->topics.begin(), s->topics.end(), topic) != s->topics.end()) {
                s->queue.push_back(r);
            }
        }
        changed.notify_all();
    }

    // Callers hold the lock. The lines: "machine NAME protocol=N autoSend=0|1
    // autoRemove=0|1 enabled=0|1 toolManagement=0|1 filters=A*,B
    // tools=T1:NAME/TYPE/ID;… illustration=NAME description=TEXT" (the
    // default input filter starred), "settings NAME {…}" for the settings
    // of the machine's protocol, and "illustrations A,B".
    void writeStateLocked() {
        if (options.stateFile.empty()) return;
        std::string text;
        for (const auto &m : machines) {
            std::string filters, tools;
            for (const auto &f : m.filter()) filters += (filters.empty() ? "" : ",") + f.name() + (f.defaultinfilter() ? "*" : "");
            for (const auto &t : m.tools()) {
                tools += (tools.empty() ? "T" : ",T") + std::to_string(t.toolid()) + ":";
                for (const auto &o : t.offsets()) tools += o.name() + "/" + std::to_string(o.type()) + "/" + o.identifier() + ";";
            }
            text += "machine " + m.name() + " protocol=" + std::to_string(m.protocoltype()) + " autoSend=" + (m.autosend() ? "1" : "0") +
                    " autoRemove=" + (m.autoremovequeue() ? "1" : "0") + " enabled=" + (m.enabled() ? "1" : "0") +
                    " toolManagement=" + (m.enabletoolmanagement() ? "1" : "0") + " filters=" + filters + " tools=" + tools +
                    " illustration=" + m.illustration().name() + " description=" + m.description() + "\n";
            auto it = protocols.find(m.id().uuid() + "/" + std::to_string(m.protocoltype()));
            if (it != protocols.end()) text += "settings " + m.name() + " {" + it->second.ShortDebugString() + "}\n";
        }
        std::string names;
        for (const auto &i : illustrations) names += (names.empty() ? "" : ",") + i.name();
        text += "illustrations " + names + "\n";
        if (!writeWhole(options.stateFile, text)) std::cerr << "standin: cannot write " << options.stateFile << std::endl;
    }

    pb::MachineConfig *findMachine(const std::string &uuid) {
        for (auto &m : machines) {
            if (m.id().uuid() == uuid) {
                return &m;
            }
        }
        return nullptr;
    }

    InEntry *findIn(const std::string &uuid, std::string *machine = nullptr) {
        for (auto &[m, queue] : inQueues) {
            for (auto &e : queue) {
                if (e.element.id().uuid() == uuid) {
                    if (machine) *machine = m;
                    return &e;
                }
            }
        }
        return nullptr;
    }

    // Files the server changed itself: watchers look again at once.
    void filesChanged() {
        std::lock_guard lock(mutex);
        ++fileGeneration;
        changed.notify_all();
    }

    // Queues a received file in the machine's input queue; the caller holds
    // the lock and publishes the returned element's creation after it.
    std::string addInput(const std::string &machine, const std::string &name, std::string bytes,
                         const std::string *source) {
        InEntry e;
        auto &el = e.element;
        *el.mutable_id() = makeId<pb::QueueElementId>(newId("in"));
        el.set_machineuuid(machine);
        el.set_name(name);
        if (source) el.set_source(*source);
        auto &queue = inQueues[machine];
        el.set_rank(static_cast<long long>(queue.size()));
        el.set_state(pb::QueueStateSuccess);
        el.set_inputfileuuid(newId("file"));
        *el.mutable_createdat() = now();
        for (const auto &program : splitPrograms(bytes)) {
            auto *c = el.add_children();
            *c->mutable_id() = makeId<pb::QueueChildId>(childId(el.id().uuid(), static_cast<std::size_t>(el.children_size() - 1)));
            *c->mutable_parent() = el.id();
            c->set_header(program.header);
            c->set_description(program.description);
            c->set_startline(program.startLine);
            c->set_size(static_cast<long long>(program.size));
            c->set_state(pb::QueueStateSuccess);
            c->set_inputfileuuid(newId("file"));
        }
        e.bytes = std::make_shared<const std::string>(std::move(bytes));
        queue.push_back(std::move(e));
        return queue.back().element.id().uuid();
    }

    OutEntry *findOut(const std::string &uuid, std::string *machine = nullptr) {
        for (auto &[m, queue] : outQueues) {
            for (auto &e : queue) {
                if (e.element.id().uuid() == uuid) {
                    if (machine) *machine = m;
                    return &e;
                }
            }
        }
        return nullptr;
    }

    static pb::Machine machineView(const pb::MachineConfig &c) {
        pb::Machine m;
        *m.mutable_id() = c.id();
        m.set_name(c.name());
        m.set_description(c.description());
        if (c.has_illustration()) *m.mutable_illustration() = c.illustration();
        m.set_protocoltype(c.protocoltype());
        m.set_enabled(c.enabled());
        m.set_enabletoolmanagement(c.enabletoolmanagement());
        for (const auto &f : c.filter()) {
            auto *mask = m.add_filtermasks();
            mask->set_mask(f.mask());
            mask->set_extension(f.extension());
        }
        m.mutable_status()->set_connected(c.enabled());
        m.mutable_status()->set_hasremotecontrol(c.enabled()); // every stand-in machine serves its remote files
        return m;
    }

    // Waits until the stream must end: the client cancelled, the server
    // stops, or `until` says so. Bounded waits, so a lost wake-up costs
    // at most 50 ms.
    template <class Pred>
    bool waitStreamEnd(ServerContext *ctx, std::unique_lock<std::mutex> &lock, Pred until) {
        while (!stopping && !ctx->IsCancelled()) {
            if (until()) {
                return true;
            }
            changed.wait_for(lock, std::chrono::milliseconds(50));
        }
        return false;
    }
};

namespace {

using Impl = StandinServer::Impl;

#define CHECK_CALL(name)                         \
    if (auto s = d->check(ctx, name); !s.ok()) { \
        return s;                                \
    }
// The direct-communication server has no sign-in: faults only.
#define CHECK_DOWNLOAD(name, midStream)                          \
    if (auto s = d->check(ctx, name, true, &midStream); !s.ok()) { \
        return s;                                                  \
    }
#define CHECK_CALL_DC(name)                             \
    if (auto s = d->check(ctx, name, false); !s.ok()) { \
        return s;                                       \
    }

class AuthServiceImpl final : public ::auth::AuthService::Service {
public:
    explicit AuthServiceImpl(Impl *d) : d(d) {}
    Status Logout(ServerContext *ctx, const ::auth::LogoutRequest *req, ::auth::LogoutResponse *resp) override {
        CHECK_CALL("AuthService/Logout");
        std::lock_guard lock(d->mutex);
        const bool own = req->key() == d->options.token;
        if (own) ++d->logouts;
        resp->set_success(own);
        resp->set_unlogged(own ? 1 : 0);
        return Status::OK;
    }
    Impl *d;
};

class UserServiceImpl final : public pb::UserService::Service {
public:
    explicit UserServiceImpl(Impl *d) : d(d) {}
    Status Read(ServerContext *ctx, const Empty *, pb::User *user) override {
        CHECK_CALL("UserService/Read");
        *user->mutable_id() = makeId<pb::UserId>("user-admin");
        user->set_name("admin");
        user->set_displayname("Administrator");
        user->set_administrator(true);
        return Status::OK;
    }
    Impl *d;
};

class ServerServiceImpl final : public pb::ServerService::Service {
public:
    explicit ServerServiceImpl(Impl *d) : d(d) {}
    Status Connection(ServerContext *ctx, const pb::ConnectionRequest *,
                      grpc::ServerWriter<pb::ConnectionResponse> *writer) override {
        CHECK_CALL("ServerService/Connection");
        pb::ConnectionResponse hello;
        hello.mutable_message()->set_message("connected");
        writer->Write(hello);
        std::unique_lock lock(d->mutex);
        const int generation = d->connectionGeneration;
        if (d->waitStreamEnd(ctx, lock, [&] { return d->connectionGeneration != generation; })) {
            return Status(StatusCode::UNAVAILABLE, "connection dropped");
        }
        return Status::OK;
    }
    Impl *d;
};

class EventBusServiceImpl final : public pb::EventBusService::Service {
public:
    explicit EventBusServiceImpl(Impl *d) : d(d) {}
    Status Listen(ServerContext *ctx, const Empty *, grpc::ServerWriter<pb::ListenResponse> *writer) override {
        CHECK_CALL("EventBusService/Listen");
        auto sub = std::make_shared<BusSubscriber>();
        {
            std::lock_guard lock(d->mutex);
            sub->streamId = d->newId("stream");
            d->bus.push_back(sub);
        }
        pb::ListenResponse first;
        first.mutable_metadata()->set_streamid(sub->streamId);
        writer->Write(first);
        std::unique_lock lock(d->mutex);
        while (true) {
            d->waitStreamEnd(ctx, lock, [&] { return !sub->queue.empty() || sub->end; });
            if (d->stopping || ctx->IsCancelled() || sub->end) {
                break;
            }
            auto items = std::move(sub->queue);
            sub->queue.clear();
            lock.unlock();
            for (const auto &item : items) {
                writer->Write(item);
            }
            lock.lock();
        }
        std::erase(d->bus, sub);
        return Status::OK;
    }
    Status Subscribe(ServerContext *ctx, const pb::SubscriptionRequest *req,
                     pb::SubscribedTopicsResponse *resp) override {
        CHECK_CALL("EventBusService/Subscribe");
        return change(req, resp, true);
    }
    Status Unsubscribe(ServerContext *ctx, const pb::SubscriptionRequest *req,
                       pb::SubscribedTopicsResponse *resp) override {
        CHECK_CALL("EventBusService/Unsubscribe");
        return change(req, resp, false);
    }
    Status change(const pb::SubscriptionRequest *req, pb::SubscribedTopicsResponse *resp, bool add) {
        std::lock_guard lock(d->mutex);
        for (auto &s : d->bus) {
            if (s->streamId != req->streamid()) continue;
            for (const auto &t : req->topics()) {
                auto it = std::find(s->topics.begin(), s->topics.end(), t);
                if (add && it == s->topics.end()) s->topics.push_back(t);
                if (!add && it != s->topics.end()) s->topics.erase(it);
            }
            for (const auto &t : s->topics) resp->add_subscribedtopics(t);
            return Status::OK;
        }
        return Status(StatusCode::NOT_FOUND, "no such stream: " + req->streamid());
    }
    Impl *d;
};

class MachineServiceImpl final : public pb::MachineService::Service {
public:
    explicit MachineServiceImpl(Impl *d) : d(d) {}
    Status Find(ServerContext *ctx, const Empty *, pb::Machines *resp) override {
        CHECK_CALL("MachineService/Find");
        std::lock_guard lock(d->mutex);
        for (const auto &m : d->machines) *resp->add_machines() = Impl::machineView(m);
        return Status::OK;
    }
    Status Read(ServerContext *ctx, const pb::MachineId *id, pb::Machine *resp) override {
        CHECK_CALL("MachineService/Read");
        std::lock_guard lock(d->mutex);
        auto *m = d->findMachine(id->uuid());
        if (!m) return Status(StatusCode::NOT_FOUND, "machine not found: " + id->uuid());
        *resp = Impl::machineView(*m);
        return Status::OK;
    }
    Impl *d;
};

class MachineConfigServiceImpl final : public pb::MachineConfigService::Service {
public:
    explicit MachineConfigServiceImpl(Impl *d) : d(d) {}
    Status Find(ServerContext *ctx, const Empty *, pb::MachinesConfig *resp) override {
        CHECK_CALL("MachineConfigService/Find");
        std::lock_guard lock(d->mutex);
        for (const auto &m : d->machines) *resp->add_machines() = m;
        return Status::OK;
    }
    Status Read(ServerContext *ctx, const pb::MachineId *id, pb::MachineConfig *resp) override {
        CHECK_CALL("MachineConfigService/Read");
        std::lock_guard lock(d->mutex);
        auto *m = d->findMachine(id->uuid());
        if (!m) return Status(StatusCode::NOT_FOUND, "machine not found: " + id->uuid());
        *resp = *m;
        return Status::OK;
    }
    Status Update(ServerContext *ctx, const pb::MachineConfig *req, Empty *) override {
        CHECK_CALL("MachineConfigService/Update");
        {
            std::lock_guard lock(d->mutex);
            auto *m = d->findMachine(req->id().uuid());
            if (!m) return Status(StatusCode::NOT_FOUND, "machine not found: " + req->id().uuid());
            const bool enabled = m->enabled(); // switched only by Enable and Disable
            *m = *req;
            m->set_enabled(enabled);
            for (auto &f : *m->mutable_filter()) {
                if (!f.has_id()) *f.mutable_id() = makeId<pb::MachineFilterId>(d->newId("filter"));
            }
            d->writeStateLocked();
        }
        d->publish(pb::BusMessage::machine, pb::BusMessage::updated, "domain.machine", req->id().uuid(), "");
        return Status::OK;
    }
    Status Create(ServerContext *ctx, const pb::CreateMachineRequest *req, pb::MachineId *resp) override {
        CHECK_CALL("MachineConfigService/Create");
        if (req->name().empty()) return Status(StatusCode::INVALID_ARGUMENT, "a machine needs a name");
        {
            std::lock_guard lock(d->mutex);
            pb::MachineConfig m;
            *m.mutable_id() = makeId<pb::MachineId>(d->newId("machine"));
            m.set_name(req->name());
            m.set_enabled(true);
            m.set_protocoltype(pb::ProtocolTypeSmb);
            d->machines.push_back(m);
            *resp = m.id();
            d->writeStateLocked();
        }
        d->publish(pb::BusMessage::machine, pb::BusMessage::created, "domain.machine", resp->uuid(), "");
        return Status::OK;
    }
    Status Delete(ServerContext *ctx, const pb::MachineId *id, Empty *) override {
        CHECK_CALL("MachineConfigService/Delete");
        {
            std::lock_guard lock(d->mutex);
            auto before = d->machines.size();
            std::erase_if(d->machines, [&](const auto &m) { return m.id().uuid() == id->uuid(); });
            if (before == d->machines.size()) return Status(StatusCode::NOT_FOUND, "machine not found: " + id->uuid());
            d->outQueues.erase(id->uuid());
            d->inQueues.erase(id->uuid());
            d->receivingQueues.erase(id->uuid());
            d->writeStateLocked();
        }
        d->publish(pb::BusMessage::machine, pb::BusMessage::deleted, "domain.machine", id->uuid(), "");
        return Status::OK;
    }
    Status Enable(ServerContext *ctx, const pb::MachineId *id, Empty *) override {
        CHECK_CALL("MachineConfigService/Enable");
        return setEnabled(id, true);
    }
    Status Disable(ServerContext *ctx, const pb::MachineId *id, Empty *) override {
        CHECK_CALL("MachineConfigService/Disable");
        return setEnabled(id, false);
    }
    Status setEnabled(const pb::MachineId *id, bool enabled) {
        {
            std::lock_guard lock(d->mutex);
            auto *m = d->findMachine(id->uuid());
            if (!m) return Status(StatusCode::NOT_FOUND, "machine not found: " + id->uuid());
            m->set_enabled(enabled);
            d->writeStateLocked();
        }
        d->publish(pb::BusMessage::machineStatus, pb::BusMessage::updated, "domain.machine", id->uuid(), "");
        return Status::OK;
    }
    // Imports a machine from a legacy machine file. A machine whose protocol
    // settings are not valid is refused unless the caller allows it; it is
    // then imported disabled, with the settings that could be read.
    Status LegacyImport(ServerContext *ctx, const pb::LegacyImportRequest *req, pb::MachineId *resp) override {
        CHECK_CALL("MachineConfigService/LegacyImport");
        auto parsed = parseLegacyMachine(req->file());
        if (!parsed.error.empty()) return Status(StatusCode::INVALID_ARGUMENT, parsed.error);
        const bool protocolValid = parsed.protocolError.empty();
        if (!protocolValid && !req->allowinvalidprotocol()) {
            return Status(StatusCode::FAILED_PRECONDITION, "invalid protocol settings: " + parsed.protocolError);
        }
        {
            std::lock_guard lock(d->mutex);
            pb::MachineConfig m = std::move(parsed.config);
            *m.mutable_id() = makeId<pb::MachineId>(d->newId("machine"));
            m.set_enabled(protocolValid);
            for (auto &f : *m.mutable_filter()) *f.mutable_id() = makeId<pb::MachineFilterId>(d->newId("filter"));
            if (parsed.protocol.protocol_case() != pb::ReadMachineProtocolResponse::PROTOCOL_NOT_SET) {
                d->protocols[m.id().uuid() + "/" + std::to_string(m.protocoltype())] = parsed.protocol;
            }
            *resp = m.id();
            d->machines.push_back(std::move(m));
            d->writeStateLocked();
        }
        d->publish(pb::BusMessage::machine, pb::BusMessage::created, "domain.machine", resp->uuid(), "");
        return Status::OK;
    }
    Status FindIllustrations(ServerContext *ctx, const Empty *, pb::Illustrations *resp) override {
        CHECK_CALL("MachineConfigService/FindIllustrations");
        std::lock_guard lock(d->mutex);
        for (const auto &i : d->illustrations) *resp->add_illustrations() = i;
        return Status::OK;
    }
    Status UploadIllustration(ServerContext *ctx, const pb::Illustration *req, pb::IllustrationId *resp) override {
        CHECK_CALL("MachineConfigService/UploadIllustration");
        std::lock_guard lock(d->mutex);
        pb::Illustration stored = *req;
        *stored.mutable_id() = makeId<pb::IllustrationId>(d->newId("illustration"));
        d->illustrations.push_back(stored);
        *resp = stored.id();
        d->writeStateLocked();
        return Status::OK;
    }
    Status DeleteIllustration(ServerContext *ctx, const pb::IllustrationId *id, Empty *) override {
        CHECK_CALL("MachineConfigService/DeleteIllustration");
        std::lock_guard lock(d->mutex);
        auto before = d->illustrations.size();
        std::erase_if(d->illustrations, [&](const auto &i) { return i.id().uuid() == id->uuid(); });
        if (before == d->illustrations.size()) return Status(StatusCode::NOT_FOUND, "illustration not found");
        d->writeStateLocked();
        return Status::OK;
    }
    Impl *d;
};

class MachineToolServiceImpl final : public pb::MachineToolService::Service {
public:
    explicit MachineToolServiceImpl(Impl *d) : d(d) {}
    Status Find(ServerContext *ctx, const pb::MachineId *id, pb::MachineTools *resp) override {
        CHECK_CALL("MachineToolService/Find");
        std::lock_guard lock(d->mutex);
        auto *m = d->findMachine(id->uuid());
        if (!m) return Status(StatusCode::NOT_FOUND, "machine not found: " + id->uuid());
        auto &list = d->tools[id->uuid()];
        if (list.empty()) {
            // The tools that the configuration follows, as the control reports them.
            for (const auto &t : m->tools()) {
                pb::MachineTool tool;
                *tool.mutable_id() = t.id();
                tool.set_toolid(t.toolid());
                tool.set_description(t.description());
                tool.set_state(pb::MachineTool::success);
                for (const auto &o : t.offsets()) {
                    auto *off = tool.add_offsets();
                    *off->mutable_id() = o.id();
                    off->set_name(o.name());
                    off->set_type(o.type());
                    off->set_identifier(o.identifier());
                }
                list.push_back(tool);
            }
        }
        for (const auto &t : list) *resp->add_tools() = t;
        return Status::OK;
    }
    Status Refresh(ServerContext *ctx, const pb::RefreshToolRequest *req, Empty *) override {
        CHECK_CALL("MachineToolService/Refresh");
        return withTool(req->id().uuid(), [](pb::MachineTool &t) { t.set_state(pb::MachineTool::success); });
    }
    Status Update(ServerContext *ctx, const pb::UpdateToolRequest *req, Empty *) override {
        CHECK_CALL("MachineToolService/Update");
        Status missing = Status::OK;
        auto s = withTool(req->id().uuid(), [&](pb::MachineTool &t) {
            for (const auto &u : req->offsets()) {
                bool found = false;
                for (auto &o : *t.mutable_offsets()) {
                    if (o.id().uuid() == u.id().uuid()) {
                        *o.mutable_value() = u.valuetowrite();
                        found = true;
                    }
                }
                if (!found) missing = Status(StatusCode::NOT_FOUND, "offset not found: " + u.id().uuid());
            }
            t.set_state(pb::MachineTool::success);
        });
        return s.ok() ? missing : s;
    }
    template <class F>
    Status withTool(const std::string &uuid, F f) {
        std::string machine;
        {
            std::lock_guard lock(d->mutex);
            for (auto &[m, list] : d->tools) {
                for (auto &t : list) {
                    if (t.id().uuid() == uuid) {
                        f(t);
                        machine = m;
                    }
                }
            }
        }
        if (machine.empty()) return Status(StatusCode::NOT_FOUND, "tool not found: " + uuid);
        d->publish(pb::BusMessage::machineTool, pb::BusMessage::updated, "domain.machine", machine, "");
        return Status::OK;
    }
    Impl *d;
};

class ProtocolServiceImpl final : public pb::ProtocolService::Service {
public:
    explicit ProtocolServiceImpl(Impl *d) : d(d) {}
    Status ReadMachineProtocol(ServerContext *ctx, const pb::ReadMachineProtocolRequest *req,
                               pb::ReadMachineProtocolResponse *resp) override {
        CHECK_CALL("ProtocolService/ReadMachineProtocol");
        if (req->type() == pb::ProtocolTypeUnknown) return Status(StatusCode::INVALID_ARGUMENT, "unknown protocol type");
        std::lock_guard lock(d->mutex);
        if (!d->findMachine(req->muid().uuid())) return Status(StatusCode::NOT_FOUND, "machine not found");
        auto it = d->protocols.find(req->muid().uuid() + "/" + std::to_string(req->type()));
        if (it != d->protocols.end()) *resp = it->second;
        else if (d->options.protocolDefaults) *resp = defaultProtocol(req->type());
        return Status::OK;
    }
    Status UpdateMachineProtocol(ServerContext *ctx, const pb::UpdateMachineProtocolRequest *req,
                                 pb::UpdateMachineProtocolResponse *) override {
        CHECK_CALL("ProtocolService/UpdateMachineProtocol");
        pb::ReadMachineProtocolResponse stored;
        int type = 0;
        using U = pb::UpdateMachineProtocolRequest;
        switch (req->protocol_case()) {
        case U::kSerial: *stored.mutable_serial() = req->serial(); type = 1; break;
        case U::kFocas: *stored.mutable_focas() = req->focas(); type = 2; break;
        case U::kFtpsrv: *stored.mutable_ftpsrv() = req->ftpsrv(); type = 3; break;
        case U::kSmb: *stored.mutable_smb() = req->smb(); type = 4; break;
        case U::kLsv2: *stored.mutable_lsv2() = req->lsv2(); type = 5; break;
        case U::kTcbrother: *stored.mutable_tcbrother() = req->tcbrother(); type = 6; break;
        case U::kEip700: *stored.mutable_eip700() = req->eip700(); type = 7; break;
        case U::PROTOCOL_NOT_SET: return Status(StatusCode::INVALID_ARGUMENT, "no protocol settings given");
        }
        std::lock_guard lock(d->mutex);
        if (!d->findMachine(req->muid().uuid())) return Status(StatusCode::NOT_FOUND, "machine not found");
        d->protocols[req->muid().uuid() + "/" + std::to_string(type)] = stored;
        d->writeStateLocked();
        return Status::OK;
    }
    Status FindComPorts(ServerContext *ctx, const Empty *, pb::ComPorts *resp) override {
        CHECK_CALL("ProtocolService/FindComPorts");
        for (const auto &p : standinComPorts()) *resp->add_ports() = p;
        return Status::OK;
    }
    Impl *d;
};

class NetworkServiceImpl final : public pb::NetworkService::Service {
public:
    explicit NetworkServiceImpl(Impl *d) : d(d) {}
    Status SimplePing(ServerContext *ctx, const pb::SimplePingRequest *req, pb::SimplePingResponse *resp) override {
        CHECK_CALL("NetworkService/SimplePing");
        // No network traffic from the stand-in: only the local host answers.
        const bool local = req->host() == "127.0.0.1" || req->host() == "localhost";
        resp->set_success(local);
        resp->set_addr(local ? "127.0.0.1" : req->host());
        if (local) resp->mutable_duration()->set_nanos(100000);
        return Status::OK;
    }
    Impl *d;
};

template <class Writer>
Status writeChunks(ServerContext *ctx, const Bytes &file, std::size_t chunkSize, Writer *writer,
                   const Fault &midStream) {
    const std::string &bytes = *file;
    int written = 0;
    // One message for the whole download: its buffer is reused, so a large
    // download does not allocate (and fault in) fresh memory per chunk.
    pb::Chunk c;
    std::string &piece = *c.mutable_chunk();
    for (std::size_t pos = 0; pos < bytes.size(); pos += chunkSize) {
        if (ctx->IsCancelled()) return Status(StatusCode::CANCELLED, "cancelled");
        if (midStream.afterMessages > 0 && written == midStream.afterMessages) return midStream.status;
        piece.assign(bytes.data() + pos, std::min(chunkSize, bytes.size() - pos));
        if (!writer->Write(c)) return Status(StatusCode::CANCELLED, "client went away");
        ++written;
    }
    // A file shorter than the fault's count fails after its last chunk.
    if (midStream.afterMessages > 0) return midStream.status;
    return Status::OK;
}

class QueueOutServiceImpl final : public pb::QueueOutService::Service {
public:
    explicit QueueOutServiceImpl(Impl *d) : d(d) {}
    Status List(ServerContext *ctx, const pb::MachineId *id, pb::ListOutResponse *resp) override {
        CHECK_CALL("QueueOutService/List");
        std::lock_guard lock(d->mutex);
        for (const auto &e : d->outQueues[id->uuid()]) *resp->add_elements() = e.element;
        return Status::OK;
    }
    Status Read(ServerContext *ctx, const pb::QueueElementId *id, pb::ReadOutResponse *resp) override {
        CHECK_CALL("QueueOutService/Read");
        std::lock_guard lock(d->mutex);
        auto *e = d->findOut(id->uuid());
        if (!e) return Status(StatusCode::NOT_FOUND, "element not found: " + id->uuid());
        *resp->mutable_element() = e->element;
        return Status::OK;
    }
    Status Append(ServerContext *ctx, const pb::AppendRequest *req, Empty *) override {
        CHECK_CALL("QueueOutService/Append");
        std::vector<std::pair<std::string, std::string>> files; // name, bytes
        for (const auto &vp : req->vp()) {
            auto path = resolveQueuePath(d->options.configRoot, vp);
            if (!path) return Status(StatusCode::INVALID_ARGUMENT, "not a path of the file space: " + vp);
            std::ifstream in(*path, std::ios::binary);
            if (!in) return Status(StatusCode::NOT_FOUND, "file not found: " + vp);
            files.emplace_back(path->filename().string(),
                               std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
        }
        std::vector<std::string> created;
        {
            std::lock_guard lock(d->mutex);
            if (!d->findMachine(req->machineid().uuid())) return Status(StatusCode::NOT_FOUND, "machine not found");
            auto &queue = d->outQueues[req->machineid().uuid()];
            for (std::size_t i = 0; i < files.size(); ++i) {
                OutEntry e;
                *e.element.mutable_id() = makeId<pb::QueueElementId>(d->newId("out"));
                e.element.set_machineuuid(req->machineid().uuid());
                e.element.set_name(files[i].first);
                e.element.set_source(req->vp(static_cast<int>(i)));
                e.element.set_rank(static_cast<long long>(queue.size()));
                e.element.set_state(pb::QueueStateReady);
                e.element.set_outputfileuuid(d->newId("file"));
                e.element.set_createdby("ravik");
                *e.element.mutable_createdat() = now();
                e.bytes = std::make_shared<const std::string>(std::move(files[i].second));
                created.push_back(e.element.id().uuid());
                queue.push_back(std::move(e));
            }
        }
        for (const auto &id : created) {
            d->publish(pb::BusMessage::outputQueue, pb::BusMessage::created, "domain.queue", id, req->machineid().uuid());
        }
        return Status::OK;
    }
    Status Remove(ServerContext *ctx, const pb::QueueElementId *id, Empty *) override {
        CHECK_CALL("QueueOutService/Remove");
        std::string machine;
        {
            std::lock_guard lock(d->mutex);
            if (!d->findOut(id->uuid(), &machine)) return Status(StatusCode::NOT_FOUND, "element not found");
            auto &queue = d->outQueues[machine];
            std::erase_if(queue, [&](const auto &e) { return e.element.id().uuid() == id->uuid(); });
            for (std::size_t i = 0; i < queue.size(); ++i) queue[i].element.set_rank(static_cast<long long>(i));
        }
        d->publish(pb::BusMessage::outputQueue, pb::BusMessage::deleted, "domain.queue", id->uuid(), machine);
        return Status::OK;
    }
    Status Clear(ServerContext *ctx, const pb::MachineId *id, Empty *) override {
        CHECK_CALL("QueueOutService/Clear");
        {
            std::lock_guard lock(d->mutex);
            d->outQueues[id->uuid()].clear();
        }
        d->publish(pb::BusMessage::outputQueue, pb::BusMessage::updated, "domain.queue", "", id->uuid());
        return Status::OK;
    }
    Status Split(ServerContext *ctx, const pb::QueueElementId *id, Empty *) override {
        CHECK_CALL("QueueOutService/Split");
        // One child per program of the file.
        return update(id->uuid(), [&](OutEntry &e) {
            e.element.set_split(true);
            e.element.clear_children();
            for (const auto &program : splitPrograms(*e.bytes)) {
                auto *c = e.element.add_children();
                *c->mutable_id() = makeId<pb::QueueChildId>(
                    childId(e.element.id().uuid(), static_cast<std::size_t>(e.element.children_size() - 1)));
                *c->mutable_parent() = e.element.id();
                c->set_header(program.header);
                c->set_description(program.description);
                c->set_startline(program.startLine);
                c->set_size(static_cast<long long>(program.size));
                c->set_state(pb::QueueStateReady);
            }
            return Status::OK;
        });
    }
    Status Unsplit(ServerContext *ctx, const pb::QueueElementId *id, Empty *) override {
        CHECK_CALL("QueueOutService/Unsplit");
        return update(id->uuid(), [](OutEntry &e) {
            e.element.set_split(false);
            e.element.clear_children();
            return Status::OK;
        });
    }
    Status RequestTransfer(ServerContext *ctx, const pb::RequestTransferParam *req, Empty *) override {
        CHECK_CALL("QueueOutService/RequestTransfer");
        return transfer(req->id().uuid(), req->allowoverride());
    }
    Status RequestTransferChild(ServerContext *ctx, const pb::RequestTransferChildParam *req, Empty *) override {
        CHECK_CALL("QueueOutService/RequestTransferChild");
        std::string element;
        std::size_t index = 0;
        {
            std::lock_guard lock(d->mutex);
            auto *e = parseChildId(req->id().uuid(), &element, &index) ? d->findOut(element) : nullptr;
            if (!e || index >= static_cast<std::size_t>(e->element.children_size())) {
                return Status(StatusCode::NOT_FOUND, "child not found: " + req->id().uuid());
            }
            if (d->targetExists && !req->allowoverride()) {
                return Status(StatusCode::ALREADY_EXISTS,
                              "the machine already holds " + e->element.children(static_cast<int>(index)).header());
            }
        }
        auto s = childStep(element, index, std::nullopt, pb::QueueStateRequestTransfer);
        if (!s.ok()) return s;
        d->later(1, [this, element, index] {
            childStep(element, index, pb::QueueStateRequestTransfer, pb::QueueStateTransferring);
        });
        d->later(2, [this, element, index] {
            std::string machine;
            {
                std::lock_guard lock(d->mutex);
                d->findOut(element, &machine);
            }
            const bool offline = machineOffline(d->options.configRoot, machine);
            childStep(element, index, pb::QueueStateTransferring, offline ? pb::QueueStateErrorTransfer : pb::QueueStateSuccess,
                      offline ? offlineCode : 0, offline ? offlineText : "");
        });
        return Status::OK;
    }
    Status childStep(const std::string &element, std::size_t index, std::optional<pb::State> from, pb::State to, int code = 0,
                     const std::string &text = "") {
        return update(element, [&](OutEntry &e) {
            if (index >= static_cast<std::size_t>(e.element.children_size())) {
                return Status(StatusCode::ABORTED, "the element was unsplit during the transfer");
            }
            auto *c = e.element.mutable_children(static_cast<int>(index));
            if (from && c->state() != *from) return Status(StatusCode::ABORTED, "moved on");
            c->set_state(to);
            c->set_errorcode(code);
            c->set_errortext(text);
            return Status::OK;
        });
    }
    Status transfer(const std::string &uuid, bool allowOverride) {
        {
            std::lock_guard lock(d->mutex);
            auto *e = d->findOut(uuid);
            if (!e) return Status(StatusCode::NOT_FOUND, "element not found: " + uuid);
            if (d->targetExists && !allowOverride) {
                return Status(StatusCode::ALREADY_EXISTS, "the machine already holds " + e->element.name());
            }
        }
        // Through the states a real transfer takes, each published once
        // readable; the later ones come from the worker, as a machine link
        // takes its time.
        auto s = update(uuid, [&](OutEntry &e) {
            e.element.set_state(pb::QueueStateRequestTransfer);
            e.element.set_errorcode(0);
            e.element.clear_errortext();
            return Status::OK;
        });
        if (!s.ok()) return s;
        d->later(1, [this, uuid] { advance(uuid, pb::QueueStateRequestTransfer, pb::QueueStateTransferring); });
        d->later(2, [this, uuid] { finishTransfer(uuid); });
        return Status::OK;
    }
    // A cancelled or removed element stops where it is.
    bool advance(const std::string &uuid, pb::State from, pb::State to) {
        return update(uuid, [&](OutEntry &e) {
            if (e.element.state() != from) return Status(StatusCode::ABORTED, "moved on");
            e.element.set_state(to);
            return Status::OK;
        }).ok();
    }
    // Writes the program into the machine's own folder, or fails as a
    // machine that does not answer; a failure keeps the element and its file.
    void finishTransfer(const std::string &uuid) {
        Bytes bytes;
        std::string machine, name;
        {
            std::lock_guard lock(d->mutex);
            auto *e = d->findOut(uuid, &machine);
            if (!e || e->element.state() != pb::QueueStateTransferring) return;
            bytes = e->bytes;
            name = fs::path(e->element.name()).filename().string();
        }
        int code = 0;
        std::string text;
        if (machineOffline(d->options.configRoot, machine)) {
            code = offlineCode;
            text = offlineText;
        } else if (name.empty() || name == "." || name == ".." ||
                   !writeWhole(machineFolder(d->options.configRoot, machine, true) / name, *bytes)) {
            code = static_cast<int>(StatusCode::INTERNAL);
            text = "cannot write " + name + " on the machine";
        } else {
            d->filesChanged();
        }
        update(uuid, [&](OutEntry &e) {
            if (e.element.state() != pb::QueueStateTransferring) return Status(StatusCode::ABORTED, "moved on");
            e.element.set_state(code ? pb::QueueStateErrorTransfer : pb::QueueStateSuccess);
            e.element.set_errorcode(code);
            e.element.set_errortext(text);
            return Status::OK;
        });
    }
    Status CancelTransfer(ServerContext *ctx, const pb::QueueElementId *id, Empty *) override {
        CHECK_CALL("QueueOutService/CancelTransfer");
        return update(id->uuid(), [](OutEntry &e) {
            e.element.set_state(pb::QueueStateCancelled);
            return Status::OK;
        });
    }
    Status CancelTransferChild(ServerContext *ctx, const pb::QueueChildId *id, Empty *) override {
        CHECK_CALL("QueueOutService/CancelTransferChild");
        std::string element;
        std::size_t index = 0;
        if (!parseChildId(id->uuid(), &element, &index)) return Status(StatusCode::NOT_FOUND, "child not found: " + id->uuid());
        return update(element, [&](OutEntry &e) {
            if (index >= static_cast<std::size_t>(e.element.children_size())) {
                return Status(StatusCode::NOT_FOUND, "child not found: " + id->uuid());
            }
            e.element.mutable_children(static_cast<int>(index))->set_state(pb::QueueStateCancelled);
            return Status::OK;
        });
    }
    Status RequestProcess(ServerContext *ctx, const pb::QueueElementId *id, Empty *) override {
        CHECK_CALL("QueueOutService/RequestProcess");
        for (auto state : {pb::QueueStateRequestProcess, pb::QueueStateProcessing, pb::QueueStateReady}) {
            auto s = update(id->uuid(), [&](OutEntry &e) {
                e.element.set_state(state);
                return Status::OK;
            });
            if (!s.ok()) return s;
        }
        return Status::OK;
    }
    Status DownloadProcessFile(ServerContext *ctx, const pb::QueueElementId *id,
                               grpc::ServerWriter<pb::Chunk> *writer) override {
        Fault midStream;
        CHECK_DOWNLOAD("QueueOutService/DownloadProcessFile", midStream);
        Bytes bytes;
        {
            std::lock_guard lock(d->mutex);
            auto *e = d->findOut(id->uuid());
            if (!e) return Status(StatusCode::NOT_FOUND, "element not found: " + id->uuid());
            bytes = e->bytes;
        }
        return writeChunks(ctx, bytes, d->options.chunkSize, writer, midStream);
    }
    Status DownloadMachineFile(ServerContext *ctx, const pb::QueueChildId *id,
                               grpc::ServerWriter<pb::Chunk> *writer) override {
        Fault midStream;
        CHECK_DOWNLOAD("QueueOutService/DownloadMachineFile", midStream);
        Bytes bytes;
        {
            std::lock_guard lock(d->mutex);
            std::string element;
            std::size_t index = 0;
            auto *e = parseChildId(id->uuid(), &element, &index) ? d->findOut(element) : nullptr;
            if (!e || index >= static_cast<std::size_t>(e->element.children_size())) {
                return Status(StatusCode::NOT_FOUND, "child not found: " + id->uuid());
            }
            const auto programs = splitPrograms(*e->bytes);
            bytes = std::make_shared<const std::string>(e->bytes->substr(programs[index].offset, programs[index].size));
        }
        return writeChunks(ctx, bytes, d->options.chunkSize, writer, midStream);
    }
    template <class F>
    Status update(const std::string &uuid, F f) {
        std::string machine;
        {
            std::lock_guard lock(d->mutex);
            auto *e = d->findOut(uuid, &machine);
            if (!e) return Status(StatusCode::NOT_FOUND, "element not found: " + uuid);
            if (auto s = f(*e); !s.ok()) return s;
        }
        d->publish(pb::BusMessage::outputQueue, pb::BusMessage::updated, "domain.queue", uuid, machine);
        return Status::OK;
    }
    Impl *d;
};

class QueueInServiceImpl final : public pb::QueueInService::Service {
public:
    explicit QueueInServiceImpl(Impl *d) : d(d) {}
    Status List(ServerContext *ctx, const pb::MachineId *id, pb::ListInResponse *resp) override {
        CHECK_CALL("QueueInService/List");
        std::lock_guard lock(d->mutex);
        if (!d->findMachine(id->uuid())) return Status(StatusCode::NOT_FOUND, "machine not found: " + id->uuid());
        for (const auto &e : d->inQueues[id->uuid()]) *resp->add_elements() = e.element;
        return Status::OK;
    }
    Status Read(ServerContext *ctx, const pb::QueueElementId *id, pb::ReadInResponse *resp) override {
        CHECK_CALL("QueueInService/Read");
        std::lock_guard lock(d->mutex);
        auto *e = d->findIn(id->uuid());
        if (!e) return Status(StatusCode::NOT_FOUND, "element not found: " + id->uuid());
        *resp->mutable_element() = e->element;
        return Status::OK;
    }
    Status Remove(ServerContext *ctx, const pb::QueueElementId *id, Empty *) override {
        CHECK_CALL("QueueInService/Remove");
        std::string machine;
        {
            std::lock_guard lock(d->mutex);
            if (!d->findIn(id->uuid(), &machine)) return Status(StatusCode::NOT_FOUND, "element not found: " + id->uuid());
            auto &queue = d->inQueues[machine];
            std::erase_if(queue, [&](const auto &e) { return e.element.id().uuid() == id->uuid(); });
            for (std::size_t i = 0; i < queue.size(); ++i) queue[i].element.set_rank(static_cast<long long>(i));
        }
        d->publish(pb::BusMessage::inputQueue, pb::BusMessage::deleted, "domain.queue", id->uuid(), machine);
        return Status::OK;
    }
    // Writes the received program over the file it came from.
    Status Replace(ServerContext *ctx, const pb::QueueReplaceRequest *req, Empty *) override {
        CHECK_CALL("QueueInService/Replace");
        Bytes bytes;
        std::string source;
        {
            std::lock_guard lock(d->mutex);
            auto *e = d->findIn(req->id().uuid());
            if (!e) return Status(StatusCode::NOT_FOUND, "element not found: " + req->id().uuid());
            if (!e->element.has_source()) {
                return Status(StatusCode::FAILED_PRECONDITION, "the element has no source file: " + e->element.name());
            }
            bytes = e->bytes;
            source = e->element.source();
        }
        auto path = resolveConfigPath(d->options.configRoot, source);
        if (!path) return Status(StatusCode::INVALID_ARGUMENT, "not a path of the file space: " + source);
        std::error_code ec;
        if (!fs::is_regular_file(*path, ec)) return Status(StatusCode::NOT_FOUND, "source file not found: " + source);
        if (!writeWhole(*path, *bytes)) return Status(StatusCode::INTERNAL, "cannot write " + source);
        d->filesChanged();
        return Status::OK;
    }
    Status Clear(ServerContext *ctx, const pb::MachineId *id, Empty *) override {
        CHECK_CALL("QueueInService/Clear");
        {
            std::lock_guard lock(d->mutex);
            if (!d->findMachine(id->uuid())) return Status(StatusCode::NOT_FOUND, "machine not found: " + id->uuid());
            d->inQueues[id->uuid()].clear();
        }
        d->publish(pb::BusMessage::inputQueue, pb::BusMessage::updated, "domain.queue", "", id->uuid());
        return Status::OK;
    }
    Status DownloadProcessFile(ServerContext *ctx, const pb::QueueElementId *id,
                               grpc::ServerWriter<pb::Chunk> *writer) override {
        Fault midStream;
        CHECK_DOWNLOAD("QueueInService/DownloadProcessFile", midStream);
        Bytes bytes;
        {
            std::lock_guard lock(d->mutex);
            auto *e = d->findIn(id->uuid());
            if (!e) return Status(StatusCode::NOT_FOUND, "element not found: " + id->uuid());
            bytes = e->bytes;
        }
        return writeChunks(ctx, bytes, d->options.chunkSize, writer, midStream);
    }
    // The machine file of a child: its program as the machine sent it.
    Status DownloadMachineFile(ServerContext *ctx, const pb::QueueChildId *id,
                               grpc::ServerWriter<pb::Chunk> *writer) override {
        Fault midStream;
        CHECK_DOWNLOAD("QueueInService/DownloadMachineFile", midStream);
        Bytes bytes;
        {
            std::lock_guard lock(d->mutex);
            std::string element;
            std::size_t index = 0;
            auto *e = parseChildId(id->uuid(), &element, &index) ? d->findIn(element) : nullptr;
            if (!e || index >= static_cast<std::size_t>(e->element.children_size())) {
                return Status(StatusCode::NOT_FOUND, "child not found: " + id->uuid());
            }
            const auto programs = splitPrograms(*e->bytes);
            bytes = std::make_shared<const std::string>(e->bytes->substr(programs[index].offset, programs[index].size));
        }
        return writeChunks(ctx, bytes, d->options.chunkSize, writer, midStream);
    }
    Impl *d;
};

// Any path of the file space (configuration or a machine's own folders);
// defined with the file service.
Status resolveFileSpacePath(Impl *d, const std::string &vp, fs::path *out);

class QueueReceivingServiceImpl final : public pb::QueueReceivingService::Service {
public:
    explicit QueueReceivingServiceImpl(Impl *d) : d(d) {}
    Status List(ServerContext *ctx, const pb::MachineId *id, pb::ListReceivingResponse *resp) override {
        CHECK_CALL("QueueReceivingService/List");
        std::lock_guard lock(d->mutex);
        for (const auto &e : d->receivingQueues[id->uuid()]) *resp->add_elements() = e;
        return Status::OK;
    }
    Status Read(ServerContext *ctx, const pb::QueueElementId *id, pb::ReadReceivingResponse *resp) override {
        CHECK_CALL("QueueReceivingService/Read");
        std::lock_guard lock(d->mutex);
        for (auto &[m, q] : d->receivingQueues)
            for (auto &e : q)
                if (e.id().uuid() == id->uuid()) {
                    *resp->mutable_element() = e;
                    return Status::OK;
                }
        return Status(StatusCode::NOT_FOUND, "element not found: " + id->uuid());
    }
    // Fetches the files from the file space, one after the other, through
    // the states of a transfer; each fetched file lands in the input queue.
    // Every step is published once it is readable.
    Status Append(ServerContext *ctx, const pb::AppendRequest *req, Empty *) override {
        CHECK_CALL("QueueReceivingService/Append");
        const std::string machine = req->machineid().uuid();
        std::vector<std::string> created;
        {
            std::lock_guard lock(d->mutex);
            if (!d->findMachine(machine)) return Status(StatusCode::NOT_FOUND, "machine not found: " + machine);
            for (const auto &vp : req->vp()) {
                pb::ReceivingElement e;
                *e.mutable_id() = makeId<pb::QueueElementId>(d->newId("recv"));
                e.set_machineuuid(machine);
                e.set_defaultname(vp.substr(vp.find_last_of('/') + 1));
                e.set_state(pb::QueueStateRequestTransfer);
                *e.mutable_createdat() = now();
                created.push_back(e.id().uuid());
                d->receivingQueues[machine].push_back(e);
            }
        }
        for (const auto &id : created) {
            d->publish(pb::BusMessage::receivingQueue, pb::BusMessage::created, "domain.queue", id, machine);
        }
        // One file after the other, each taking two steps of the worker.
        for (int i = 0; i < req->vp_size(); ++i) {
            const std::string id = created[static_cast<std::size_t>(i)], vp = req->vp(i);
            d->later(2 * i + 1, [this, machine, id] { setState(machine, id, pb::QueueStateTransferring, 0, ""); });
            d->later(2 * i + 2, [this, machine, id, vp] { fetch(machine, id, vp); });
        }
        return Status::OK;
    }
    void fetch(const std::string &machine, const std::string &id, const std::string &vp) {
        {
            std::lock_guard lock(d->mutex);
            auto &queue = d->receivingQueues[machine];
            auto it = std::find_if(queue.begin(), queue.end(), [&](const auto &e) { return e.id().uuid() == id; });
            if (it == queue.end() || it->state() != pb::QueueStateTransferring) return; // cancelled or removed meanwhile
        }
        if (machineOffline(d->options.configRoot, machine)) {
            setState(machine, id, pb::QueueStateErrorTransfer, offlineCode, offlineText);
            return;
        }
        const auto path = resolveQueuePath(d->options.configRoot, vp);
        const auto bytes = path ? readWhole(*path) : std::nullopt;
        if (!bytes) {
            setState(machine, id, pb::QueueStateErrorTransfer, static_cast<int>(StatusCode::NOT_FOUND),
                     "file not found: " + vp);
            return;
        }
        std::string input;
        {
            std::lock_guard lock(d->mutex);
            if (!d->findMachine(machine)) return;
            input = d->addInput(machine, path->filename().string(), *bytes, &vp);
        }
        d->publish(pb::BusMessage::inputQueue, pb::BusMessage::created, "domain.queue", input, machine);
        setState(machine, id, pb::QueueStateSuccess, 0, "");
    }
    bool setState(const std::string &machine, const std::string &id, pb::State state, int code,
                  const std::string &text) {
        {
            std::lock_guard lock(d->mutex);
            auto &queue = d->receivingQueues[machine];
            auto it = std::find_if(queue.begin(), queue.end(), [&](const auto &e) { return e.id().uuid() == id; });
            if (it == queue.end() || it->state() == pb::QueueStateCancelled) return false;
            it->set_state(state);
            it->set_errorcode(code);
            it->set_errortext(text);
        }
        d->publish(pb::BusMessage::receivingQueue, pb::BusMessage::updated, "domain.queue", id, machine);
        return true;
    }
    Status Remove(ServerContext *ctx, const pb::QueueElementId *id, Empty *) override {
        CHECK_CALL("QueueReceivingService/Remove");
        std::string machine;
        {
            std::lock_guard lock(d->mutex);
            for (auto &[m, q] : d->receivingQueues)
                if (std::erase_if(q, [&](const auto &e) { return e.id().uuid() == id->uuid(); }) > 0) machine = m;
        }
        if (machine.empty()) return Status(StatusCode::NOT_FOUND, "element not found: " + id->uuid());
        d->publish(pb::BusMessage::receivingQueue, pb::BusMessage::deleted, "domain.queue", id->uuid(), machine);
        return Status::OK;
    }
    Status CancelTransfer(ServerContext *ctx, const pb::QueueElementId *id, Empty *) override {
        CHECK_CALL("QueueReceivingService/CancelTransfer");
        std::string machine;
        {
            std::lock_guard lock(d->mutex);
            for (auto &[m, q] : d->receivingQueues)
                for (auto &e : q)
                    if (e.id().uuid() == id->uuid()) {
                        e.set_state(pb::QueueStateCancelled);
                        machine = m;
                    }
        }
        if (machine.empty()) return Status(StatusCode::NOT_FOUND, "element not found: " + id->uuid());
        d->publish(pb::BusMessage::receivingQueue, pb::BusMessage::updated, "domain.queue", id->uuid(), machine);
        return Status::OK;
    }
    Impl *d;
};

class FileServiceImpl final : public pbf::FileService::Service {
public:
    explicit FileServiceImpl(Impl *d) : d(d) {}
    // A machine's own files ("machine-rmt") and its source folder
    // ("machine-src") live beside the configuration folder, one folder per
    // machine, made and filled with a few programs on first use.
    Status resolveMachine(const std::string &vp, fs::path *out) {
        static const std::string kinds[] = {"veltrafs://machine-rmt", "veltrafs://machine-src"};
        for (const auto &kind : kinds) {
            if (vp.rfind(kind, 0) != 0) continue;
            const std::size_t idStart = kind.size() + 1;
            if (vp.size() < idStart + 36) return Status(StatusCode::INVALID_ARGUMENT, "not a path of the file space: " + vp);
            const std::string uuid = vp.substr(idStart, 36);
            {
                std::lock_guard lock(d->mutex);
                if (!d->findMachine(uuid)) return Status(StatusCode::NOT_FOUND, "machine not found: " + uuid);
            }
            const bool remote = kind == kinds[0];
            const fs::path base = machineFolder(uuid, remote);
            std::string rest = vp.substr(idStart + 36);
            while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
            auto p = resolveConfigPath(base, kConfigPrefix + rest);
            if (!p) return Status(StatusCode::INVALID_ARGUMENT, "not a path of the file space: " + vp);
            *out = *p;
            return Status::OK;
        }
        return Status(StatusCode::INVALID_ARGUMENT, "not a path of the file space: " + vp);
    }
    fs::path machineFolder(const std::string &uuid, bool remote) {
        return standin::machineFolder(d->options.configRoot, uuid, remote);
    }
    Status resolve(const std::string &vp, fs::path *out) {
        if (vp.rfind("veltrafs://machine-", 0) == 0) return resolveMachine(vp, out);
        auto p = resolveConfigPath(d->options.configRoot, vp);
        if (!p) return Status(StatusCode::INVALID_ARGUMENT, "not a path of the file space: " + vp);
        *out = *p;
        return Status::OK;
    }
    static void setModDate(const fs::file_time_type &time, google::protobuf::Timestamp *t) {
        const auto sys = std::chrono::file_clock::to_sys(time);
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(sys.time_since_epoch()).count();
        t->set_seconds(ns / 1000000000);
        t->set_nanos(static_cast<int>(ns % 1000000000));
    }
    static void entity(const fs::path &p, const std::string &vp, pbf::FsEntity *e) {
        e->mutable_path()->set_path(vp);
        std::error_code ec;
        if (fs::is_directory(p, ec)) {
            e->mutable_directory()->set_editable(true);
        } else {
            auto *f = e->mutable_file();
            f->set_size(static_cast<long long>(fs::file_size(p, ec)));
            f->set_transferable(true);
            f->set_editable(true);
            const auto time = fs::last_write_time(p, ec);
            if (!ec) setModDate(time, f->mutable_moddate());
        }
    }
    Status Read(ServerContext *ctx, const pbf::VirtualPath *req, pbf::FsEntity *resp) override {
        CHECK_CALL("FileService/Read");
        fs::path p;
        if (auto s = resolve(req->path(), &p); !s.ok()) return s;
        if (!fs::exists(p)) return Status(StatusCode::NOT_FOUND, "no such file: " + req->path());
        entity(p, req->path(), resp);
        return Status::OK;
    }
    Status ReadDir(ServerContext *ctx, const pbf::VirtualPath *req, pbf::FsEntities *resp) override {
        CHECK_CALL("FileService/ReadDir");
        fs::path p;
        if (auto s = resolve(req->path(), &p); !s.ok()) return s;
        std::error_code ec;
        if (!fs::is_directory(p, ec)) return Status(StatusCode::NOT_FOUND, "no such directory: " + req->path());
        std::string base = req->path();
        if (!base.empty() && base.back() != '/') base += '/';
        std::vector<fs::directory_entry> entries(fs::directory_iterator(p, ec), fs::directory_iterator());
        std::sort(entries.begin(), entries.end());
        for (const auto &entry : entries) {
            // Links could lead out of the sandbox: they are not listed.
            if (entry.is_symlink()) continue;
            entity(entry.path(), base + entry.path().filename().string(), resp->add_entities());
        }
        return Status::OK;
    }
    Status Exist(ServerContext *ctx, const pbf::VirtualPath *req, pbf::FsEntityExist *resp) override {
        CHECK_CALL("FileService/Exist");
        fs::path p;
        if (auto s = resolve(req->path(), &p); !s.ok()) return s;
        std::error_code ec;
        *resp->mutable_path() = *req;
        resp->set_exist(fs::exists(p, ec));
        resp->set_type(fs::is_directory(p, ec) ? pbf::directory : pbf::file);
        return Status::OK;
    }
    Status Remove(ServerContext *ctx, const pbf::RemoveRequest *req, Empty *) override {
        CHECK_CALL("FileService/Remove");
        fs::path p;
        if (auto s = resolve(req->path().path(), &p); !s.ok()) return s;
        std::error_code ec;
        if (fs::weakly_canonical(p, ec) == fs::weakly_canonical(d->options.configRoot, ec))
            return Status(StatusCode::INVALID_ARGUMENT, "the root cannot be removed");
        if (!fs::exists(p, ec)) return Status(StatusCode::NOT_FOUND, "no such file: " + req->path().path());
        if (req->recursive()) fs::remove_all(p, ec); else fs::remove(p, ec);
        if (ec) return Status(StatusCode::FAILED_PRECONDITION, ec.message());
        d->filesChanged();
        return Status::OK;
    }
    // What a watch compares: the watched file, or the entries of the
    // watched directory, by name.
    struct Seen {
        bool directory = false;
        std::uintmax_t size = 0;
        fs::file_time_type modified;
        bool operator==(const Seen &) const = default;
    };
    static std::map<std::string, Seen> snapshot(const fs::path &p, bool *isDirectory) {
        std::map<std::string, Seen> out;
        std::error_code ec;
        auto look = [&](const fs::path &entry) {
            Seen seen;
            seen.directory = fs::is_directory(entry, ec);
            if (!seen.directory) seen.size = fs::file_size(entry, ec);
            seen.modified = fs::last_write_time(entry, ec);
            return seen;
        };
        *isDirectory = fs::is_directory(p, ec);
        if (!*isDirectory) {
            if (fs::exists(p, ec)) out.emplace("", look(p));
            return out;
        }
        for (const auto &entry : fs::directory_iterator(p, ec)) {
            const std::string name = entry.path().filename().string();
            // Links could lead out of the sandbox; the server's own
            // temporaries are not files of the space.
            if (entry.is_symlink(ec) || name.rfind('.', 0) == 0) continue;
            out.emplace(name, look(entry.path()));
        }
        return out;
    }
    // Streams the changes of the watched file or directory (its direct
    // entries): created, updated (size or time changed) and removed, each
    // batch in name order. Changes the server makes are seen at once, changes
    // behind its back within 100 ms. Ends when the client cancels or the
    // server stops.
    Status Watch(ServerContext *ctx, const pbf::VirtualPath *req, grpc::ServerWriter<pbf::WatchEvent> *writer) override {
        CHECK_CALL("FileService/Watch");
        fs::path p;
        if (auto s = resolve(req->path(), &p); !s.ok()) return s;
        std::string base = req->path();
        bool isDirectory = false;
        auto before = snapshot(p, &isDirectory);
        if (isDirectory && !base.empty() && base.back() != '/') base += '/';
        {
            std::lock_guard lock(d->mutex);
            ++d->watches;
        }
        struct Leave {
            Impl *d;
            ~Leave() {
                std::lock_guard lock(d->mutex);
                --d->watches;
            }
        } leave{d};
        while (true) {
            {
                std::unique_lock lock(d->mutex);
                const int generation = d->fileGeneration;
                d->changed.wait_for(lock, std::chrono::milliseconds(100), [&] {
                    return d->stopping || ctx->IsCancelled() || d->fileGeneration != generation;
                });
                if (d->stopping || ctx->IsCancelled()) break;
            }
            bool nowDirectory = false;
            auto after = snapshot(p, &nowDirectory);
            pbf::WatchEvent event;
            auto add = [&](const std::string &name, const Seen &seen, pbf::FsEvent kind) {
                auto *change = event.add_entities();
                change->set_event(kind);
                auto *entity = change->mutable_entity();
                entity->mutable_path()->set_path(name.empty() ? req->path() : base + name);
                if (seen.directory) {
                    entity->mutable_directory()->set_editable(true);
                } else {
                    auto *file = entity->mutable_file();
                    file->set_size(static_cast<long long>(seen.size));
                    file->set_transferable(true);
                    file->set_editable(true);
                    setModDate(seen.modified, file->mutable_moddate());
                }
            };
            for (const auto &[name, seen] : after) {
                auto it = before.find(name);
                if (it == before.end()) add(name, seen, pbf::created);
                else if (!(it->second == seen)) add(name, seen, pbf::updated);
            }
            for (const auto &[name, seen] : before) {
                if (!after.count(name)) add(name, seen, pbf::removed);
            }
            // Keep the batch in name order whatever the kind of change.
            std::sort(event.mutable_entities()->begin(), event.mutable_entities()->end(),
                      [](const auto &x, const auto &y) { return x.entity().path().path() < y.entity().path().path(); });
            before = std::move(after);
            if (event.entities_size() > 0 && !writer->Write(event)) break;
        }
        return Status::OK;
    }
    Status ActiveRemotePath(ServerContext *ctx, const pb::MachineId *id, pbf::VirtualPath *resp) override {
        CHECK_CALL("FileService/ActiveRemotePath");
        std::lock_guard lock(d->mutex);
        if (!d->findMachine(id->uuid())) return Status(StatusCode::NOT_FOUND, "machine not found");
        const auto it = d->activeRemotePaths.find(id->uuid());
        // Empty until one is set, like a machine the server has not yet
        // given a reception folder.
        resp->set_path(it != d->activeRemotePaths.end() ? it->second : "");
        return Status::OK;
    }
    Status SetRemotePath(ServerContext *ctx, const pbf::VirtualPath *req, Empty *) override {
        CHECK_CALL("FileService/SetRemotePath");
        const auto target = resolveMachinePath(d->options.configRoot, req->path());
        if (!target || !target->remote) return Status(StatusCode::INVALID_ARGUMENT, "not a folder of a machine: " + req->path());
        std::lock_guard lock(d->mutex);
        if (!d->findMachine(target->machineUuid)) return Status(StatusCode::NOT_FOUND, "machine not found: " + target->machineUuid);
        d->remotePath = req->path();
        d->activeRemotePaths[target->machineUuid] = req->path();
        return Status::OK;
    }
    Impl *d;
};

Status resolveFileSpacePath(Impl *d, const std::string &vp, fs::path *out) { return FileServiceImpl(d).resolve(vp, out); }

// The services that the client only connects have no methods: nothing to
// register for them.

// The direct-communication stand-in: a loop-back serial line. What is sent
// is what the next listen receives.
class DirectCommServiceImpl final : public pbdc::DirectCommService::Service {
public:
    explicit DirectCommServiceImpl(Impl *d) : d(d) {}
    Status FindComPorts(ServerContext *ctx, const Empty *, pb::ComPorts *resp) override {
        CHECK_CALL_DC("DirectCommService/FindComPorts");
        auto *p = resp->add_ports();
        p->set_com("COM1");
        p->set_type("Standin serial port");
        return Status::OK;
    }
    Status SendSerial(ServerContext *ctx, const pbdc::SendSerialRequest *req,
                      grpc::ServerWriter<pbdc::Progress> *writer) override {
        CHECK_CALL_DC("DirectCommService/SendSerial");
        if (req->config().serialport().empty()) return Status(StatusCode::INVALID_ARGUMENT, "no serial port given");
        const auto &data = req->data();
        const double rate = d->options.serialLinePace ? serialBytesPerSecond(req->config().baudrate()) : 0;
        // Paced: a report every tenth of a second of line time.
        const std::size_t step = rate > 0 ? std::max<std::size_t>(1, std::size_t(rate / 10))
                                          : std::max<std::size_t>(1, data.size() / 4 + 1);
        std::size_t sent = 0;
        pbdc::Progress waiting; // no fraction yet: the line is being opened
        writer->Write(waiting);
        while (sent < data.size()) {
            if (ctx->IsCancelled()) return Status(StatusCode::CANCELLED, "cancelled");
            const std::size_t n = std::min(data.size() - sent, step);
            if (rate > 0 && !waitLineTime(ctx, n, rate)) return Status(StatusCode::CANCELLED, "cancelled");
            sent += n;
            pbdc::Progress p;
            p.set_progress(static_cast<float>(sent) / static_cast<float>(data.size()));
            p.set_byteslen(static_cast<long long>(sent));
            if (!writer->Write(p)) return Status(StatusCode::CANCELLED, "client went away");
        }
        std::lock_guard lock(d->mutex);
        lastSent = data;
        return Status::OK;
    }
    Status ListenSerial(ServerContext *ctx, const pbdc::ListenSerialRequest *req,
                        grpc::ServerWriter<pbdc::ListenSerialResponse> *writer) override {
        CHECK_CALL_DC("DirectCommService/ListenSerial");
        if (req->config().serialport().empty()) return Status(StatusCode::INVALID_ARGUMENT, "no serial port given");
        std::string data;
        {
            std::lock_guard lock(d->mutex);
            data = lastSent;
        }
        // Paced: the machine punches the program at the line's speed, with a
        // count every tenth of a second.
        const double rate = d->options.serialLinePace ? serialBytesPerSecond(req->config().baudrate()) : 0;
        if (rate > 0) {
            const std::size_t step = std::max<std::size_t>(1, std::size_t(rate / 10));
            for (std::size_t got = 0; got < data.size();) {
                const std::size_t n = std::min(data.size() - got, step);
                if (!waitLineTime(ctx, n, rate)) return Status(StatusCode::CANCELLED, "cancelled");
                got += n;
                pbdc::ListenSerialResponse count;
                count.mutable_progress()->set_byteslen(static_cast<long long>(got));
                if (!writer->Write(count)) return Status(StatusCode::CANCELLED, "client went away");
            }
        }
        pbdc::ListenSerialResponse progress;
        progress.mutable_progress()->set_byteslen(static_cast<long long>(data.size()));
        writer->Write(progress);
        if (!data.empty()) {
            pbdc::ListenSerialResponse r;
            r.set_data(data);
            writer->Write(r);
        }
        return Status::OK;
    }
    std::string lastSent;
    Impl *d;
};

} // namespace

StandinServer::StandinServer(Options options) : _impl(std::make_unique<Impl>()) {
    auto *d = _impl.get();
    d->options = std::move(options);
    if (d->options.token.empty()) d->options.token = randomToken();
    if (d->options.configRoot.empty()) {
        d->tempRoot = fs::temp_directory_path() / ("veltra-standin-" + randomToken().substr(0, 12));
        fs::create_directories(d->tempRoot);
        d->options.configRoot = d->tempRoot;
    }

    auto add = [&](grpc::ServerBuilder &b, auto service) {
        b.RegisterService(service.get());
        d->services.push_back(std::move(service));
    };
    if (d->options.dncPort >= 0) {
        grpc::ServerBuilder dnc;
        dnc.AddListeningPort("127.0.0.1:" + std::to_string(d->options.dncPort), grpc::InsecureServerCredentials(), &d->dncPort);
        dnc.SetMaxReceiveMessageSize(-1);
        dnc.SetMaxSendMessageSize(-1);
        add(dnc, std::make_unique<AuthServiceImpl>(d));
        add(dnc, std::make_unique<UserServiceImpl>(d));
        add(dnc, std::make_unique<ServerServiceImpl>(d));
        add(dnc, std::make_unique<EventBusServiceImpl>(d));
        add(dnc, std::make_unique<MachineServiceImpl>(d));
        add(dnc, std::make_unique<MachineConfigServiceImpl>(d));
        add(dnc, std::make_unique<MachineToolServiceImpl>(d));
        add(dnc, std::make_unique<ProtocolServiceImpl>(d));
        add(dnc, std::make_unique<NetworkServiceImpl>(d));
        add(dnc, std::make_unique<QueueOutServiceImpl>(d));
        add(dnc, std::make_unique<QueueInServiceImpl>(d));
        add(dnc, std::make_unique<QueueReceivingServiceImpl>(d));
        add(dnc, std::make_unique<FileServiceImpl>(d));
        d->dncServer = dnc.BuildAndStart();
        if (!d->dncServer || d->dncPort == 0) {
            throw std::runtime_error("stand-in DNC server could not listen on port " + std::to_string(d->options.dncPort));
        }
    }
    if (d->options.directCommPort >= 0) {
        grpc::ServerBuilder dc;
        dc.AddListeningPort("127.0.0.1:" + std::to_string(d->options.directCommPort), grpc::InsecureServerCredentials(),
                            &d->dcPort);
        dc.SetMaxReceiveMessageSize(-1);
        dc.SetMaxSendMessageSize(-1);
        add(dc, std::make_unique<DirectCommServiceImpl>(d));
        d->dcServer = dc.BuildAndStart();
        if (!d->dcServer || d->dcPort == 0) {
            throw std::runtime_error("stand-in direct-communication server could not listen");
        }
    }
}

StandinServer::~StandinServer() {
    shutdown();
    // The servers go before the services they call.
    if (_impl->dncServer) _impl->dncServer->Wait();
    if (_impl->dcServer) _impl->dcServer->Wait();
    _impl->dncServer.reset();
    _impl->dcServer.reset();
    if (!_impl->tempRoot.empty()) {
        std::error_code ec;
        fs::remove_all(_impl->tempRoot, ec);
    }
}

void StandinServer::shutdown() {
    _impl->worker->stop();
    {
        std::lock_guard lock(_impl->mutex);
        _impl->stopping = true;
        _impl->changed.notify_all();
    }
    // A graceful shut-down: every stream handler watches `stopping` and
    // ends within 50 ms. (The forced shut-down with a deadline double-frees
    // a completion queue in this gRPC release under load.)
    if (_impl->dncServer) _impl->dncServer->Shutdown();
    if (_impl->dcServer) _impl->dcServer->Shutdown();
}

int StandinServer::dncPort() const { return _impl->dncPort; }
int StandinServer::directCommPort() const { return _impl->dcPort; }
const std::string &StandinServer::token() const { return _impl->options.token; }
const std::filesystem::path &StandinServer::configRoot() const { return _impl->options.configRoot; }

void StandinServer::injectFault(const std::string &method, Fault fault) {
    std::lock_guard lock(_impl->mutex);
    _impl->faults[method] = std::move(fault);
}

void StandinServer::dropConnectionStreams() {
    std::lock_guard lock(_impl->mutex);
    ++_impl->connectionGeneration;
    _impl->changed.notify_all();
}

void StandinServer::endBus() {
    std::lock_guard lock(_impl->mutex);
    for (auto &s : _impl->bus) s->end = true;
    _impl->changed.notify_all();
}

int StandinServer::callCount(const std::string &method) const {
    std::lock_guard lock(_impl->mutex);
    auto it = _impl->calls.find(method);
    return it == _impl->calls.end() ? 0 : it->second;
}

std::vector<std::string> StandinServer::callsInOrder() const {
    std::lock_guard lock(_impl->mutex);
    return _impl->callOrder;
}

std::string StandinServer::receiveFile(const std::string &machineUuid, const std::string &name,
                                       const std::string &bytes) {
    std::string id;
    {
        std::lock_guard lock(_impl->mutex);
        if (!_impl->findMachine(machineUuid)) return {};
        id = _impl->addInput(machineUuid, name, bytes, nullptr);
    }
    _impl->publish(pb::BusMessage::inputQueue, pb::BusMessage::created, "domain.queue", id, machineUuid);
    return id;
}

int StandinServer::activeWatches() const {
    std::lock_guard lock(_impl->mutex);
    return _impl->watches;
}

int StandinServer::logoutCount() const {
    std::lock_guard lock(_impl->mutex);
    return _impl->logouts;
}

std::string StandinServer::addOutputFile(const std::string &machineUuid, const std::string &name,
                                         const std::string &bytes) {
    std::lock_guard lock(_impl->mutex);
    OutEntry e;
    *e.element.mutable_id() = makeId<pb::QueueElementId>(_impl->newId("out"));
    e.element.set_machineuuid(machineUuid);
    e.element.set_name(name);
    e.element.set_state(pb::QueueStateReady);
    e.bytes = std::make_shared<const std::string>(bytes);
    auto &queue = _impl->outQueues[machineUuid];
    e.element.set_rank(static_cast<long long>(queue.size()));
    queue.push_back(e);
    return e.element.id().uuid();
}

void StandinServer::setTargetExists(bool exists) {
    std::lock_guard lock(_impl->mutex);
    _impl->targetExists = exists;
}

void StandinServer::setMachineOffline(const std::string &machineUuid, bool offline) {
    standin::setMachineOffline(_impl->options.configRoot, machineUuid, offline);
}

} // namespace standin
