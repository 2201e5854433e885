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
#include <sstream>
#include <thread>
#include <vector>

#include <google/protobuf/empty.pb.h>
#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server_builder.h>
#include <grpcpp/support/server_interceptor.h>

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

// The machines' queues of one kind (OutEntry, InEntry), by machine id.
template <class Entry>
using Queues = std::map<std::string, std::vector<Entry>>;

// A call's refusal: thrown from anywhere inside a handler's body (the
// lookups below throw it) and answered by the handler as the call's status.
// A later step of a transfer that is refused just stops (Impl::later).
struct Refusal {
    Status status;
};

[[noreturn]] void refuse(StatusCode code, const std::string &message) {
    throw Refusal{Status(code, message)};
}

// Whether a "not found" message names the id: the real server's messages
// differ from call to call, and clients show them as they are.
enum class Naming { withId, bare };

[[noreturn]] void refuseMissing(const std::string &what, const std::string &id, Naming naming = Naming::withId) {
    refuse(StatusCode::NOT_FOUND, what + " not found" + (naming == Naming::withId ? ": " + id : std::string()));
}

[[noreturn]] void refuseOutsideSpace(const std::string &vp) {
    refuse(StatusCode::INVALID_ARGUMENT, "not a path of the file space: " + vp);
}

template <class Entry>
Entry *findEntry(Queues<Entry> &queues, const std::string &uuid, std::string *machine = nullptr) {
    for (auto &[m, queue] : queues) {
        for (auto &e : queue) {
            if (e.element.id().uuid() == uuid) {
                if (machine) *machine = m;
                return &e;
            }
        }
    }
    return nullptr;
}

// Takes an element out of its queue; the others keep their order, ranked
// again from 0.
template <class Entry>
void removeRanked(std::vector<Entry> &queue, const std::string &uuid) {
    std::erase_if(queue, [&](const auto &e) { return e.element.id().uuid() == uuid; });
    for (std::size_t i = 0; i < queue.size(); ++i) queue[i].element.set_rank(static_cast<long long>(i));
}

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

// Adds the child of one program of the element's file, after the children
// it has.
template <class Element>
auto *addChild(Element &element, const ProgramSpan &program, pb::State state) {
    auto *c = element.add_children();
    *c->mutable_id() =
        makeId<pb::QueueChildId>(childId(element.id().uuid(), static_cast<std::size_t>(element.children_size() - 1)));
    *c->mutable_parent() = element.id();
    c->set_header(utf8Text(program.header));
    c->set_description(utf8Text(program.description));
    c->set_startline(program.startLine);
    c->set_size(static_cast<long long>(program.size));
    c->set_state(state);
    return c;
}

// The machine file of a child: its program, cut out of the element's file.
template <class Entry>
Bytes programBytes(const Entry &e, std::size_t index) {
    const auto programs = splitPrograms(*e.bytes);
    return std::make_shared<const std::string>(e.bytes->substr(programs[index].offset, programs[index].size));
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
    int toolWrites = 0; // offset writes that reached a tool
    std::map<std::string, Fault> faults;
    std::map<std::string, int> calls;
    std::vector<std::string> callOrder; // methods in the order their calls arrived

    std::vector<pb::MachineConfig> machines; // in creation order
    std::map<std::string, std::vector<pb::MachineTool>> tools;
    std::map<std::string, pb::ReadMachineProtocolResponse> protocols;
    std::vector<pb::Illustration> illustrations;
    Queues<OutEntry> outQueues;
    Queues<InEntry> inQueues;
    std::map<std::string, std::vector<pb::ReceivingElement>> receivingQueues;
    std::vector<std::shared_ptr<BusSubscriber>> bus;
    std::string remotePath;
    // Per machine.
    std::map<std::string, std::string> activeRemotePaths;
    // The later steps of transfers; stopped before the services go.
    std::unique_ptr<DelayedWorker> worker = std::make_unique<DelayedWorker>();
    // A later step of a transfer, `steps` steps from now; at once, on the
    // caller's thread, when the options give no step time. A step that is
    // refused (its element went or moved on) stops there: no call waits for
    // its answer.
    void later(int steps, std::function<void()> job) {
        auto step = [job = std::move(job)] {
            try {
                job();
            } catch (const Refusal &) {
            }
        };
        if (options.transferStep.count() <= 0) {
            step();
            return;
        }
        worker->schedule(options.transferStep * steps, std::move(step));
    }

    // The large answers the options ask for.
    void seedMany() {
        std::size_t count = options.manyMachines;
        if (count == 0 && (options.manyEntries > 0 || options.manyQueueElements > 0)) count = 1;
        for (std::size_t i = 0; i < count; ++i) {
            pb::MachineConfig m;
            *m.mutable_id() = makeId<pb::MachineId>(newId("machine"));
            char name[32];
            std::snprintf(name, sizeof name, "Machine %05zu", i + 1);
            m.set_name(name);
            m.set_description("Fanuc 0i-MF");
            m.set_enabled(true);
            m.set_protocoltype(pb::ProtocolTypeSmb);
            machines.push_back(m);
        }
        if (options.manyQueueElements == 0 || machines.empty()) return;
        const std::string uuid = machines.front().id().uuid();
        const Bytes program = std::make_shared<const std::string>("%\nO0001\nG0 X0 Y0\nM30\n%\n");
        auto &queue = outQueues[uuid];
        queue.reserve(options.manyQueueElements);
        for (std::size_t i = 0; i < options.manyQueueElements; ++i) {
            OutEntry e;
            *e.element.mutable_id() = makeId<pb::QueueElementId>(newId("out"));
            e.element.set_machineuuid(uuid);
            char name[32];
            std::snprintf(name, sizeof name, "O%05zu.nc", i + 1);
            e.element.set_name(name);
            e.element.set_source(std::string("veltrafs://config/NC/") + name);
            e.element.set_createdby("ravik");
            e.element.mutable_createdat()->set_seconds(1700000000 + static_cast<long long>(i) * 60);
            e.element.set_state(pb::QueueStateReady);
            e.element.set_rank(static_cast<long long>(i));
            e.bytes = program;
            queue.push_back(std::move(e));
        }
    }

    std::unique_ptr<grpc::Server> dncServer;
    std::unique_ptr<grpc::Server> dcServer;
    int dncPort = 0;
    int dcPort = 0;
    std::vector<std::unique_ptr<grpc::Service>> services;
    std::multimap<std::string, WireFault> wireFaults; // under the lock

    // The wire fault of a call that starts now, if any; used up by it.
    std::optional<WireFault> takeWireFault(const std::string &method) {
        std::lock_guard lock(mutex);
        auto it = wireFaults.find(method);
        if (it == wireFaults.end()) return std::nullopt;
        WireFault fault = it->second;
        if (it->second.remaining > 0 && --it->second.remaining == 0) wireFaults.erase(it);
        return fault;
    }

    // A child's size as the options count it.
    long long childSize(const std::string &file, const ProgramSpan &program) const {
        if (options.childSizes == Options::ChildSizes::bytes) return static_cast<long long>(program.size);
        long long size = 0;
        for (std::size_t i = program.offset; i < program.offset + program.size; ++i)
            size += static_cast<unsigned char>(file[i]) > 127 ? 2 : 1;
        return size;
    }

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
        if (midStream && fault.afterMessages > 0) {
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
        // The offset values the machines' tools hold, as the last writes left
        // them, and how many writes came.
        for (const auto &m : machines) {
            const auto found = tools.find(m.id().uuid());
            if (found == tools.end()) continue;
            std::string values;
            for (const auto &t : found->second) {
                values += (values.empty() ? "T" : " T") + std::to_string(t.toolid()) + ":";
                for (const auto &o : t.offsets()) {
                    std::ostringstream value;
                    if (o.has_value()) value << o.value().value();
                    values += o.name() + "=" + value.str() + ";";
                }
            }
            text += "offsets " + m.name() + " " + values + "\n";
        }
        text += "toolWrites " + std::to_string(toolWrites) + "\n";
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

    // The lookups of the handlers: callers hold the lock; each refuses the
    // call with NOT_FOUND when there is no such thing.
    pb::MachineConfig &machine(const std::string &uuid, Naming naming = Naming::withId) {
        auto *m = findMachine(uuid);
        if (!m) refuseMissing("machine", uuid, naming);
        return *m;
    }
    template <class Entry>
    Entry &element(Queues<Entry> &queues, const std::string &uuid, std::string *machine = nullptr,
                   Naming naming = Naming::withId) {
        auto *e = findEntry(queues, uuid, machine);
        if (!e) refuseMissing("element", uuid, naming);
        return *e;
    }
    // The element of a child id, and the child's place in it.
    template <class Entry>
    Entry &child(Queues<Entry> &queues, const std::string &childUuid, std::size_t *index,
                 std::string *elementUuid = nullptr) {
        std::string parent;
        auto *e = parseChildId(childUuid, &parent, index) ? findEntry(queues, parent) : nullptr;
        if (!e || *index >= static_cast<std::size_t>(e->element.children_size())) {
            refuseMissing("child", childUuid);
        }
        if (elementUuid) *elementUuid = parent;
        return *e;
    }
    // Of any machine.
    pb::ReceivingElement &receiving(const std::string &uuid, std::string *machine = nullptr) {
        for (auto &[m, queue] : receivingQueues) {
            for (auto &e : queue) {
                if (e.id().uuid() == uuid) {
                    if (machine) *machine = m;
                    return e;
                }
            }
        }
        refuseMissing("element", uuid);
    }
    pb::ReceivingElement *findReceiving(const std::string &machine, const std::string &uuid) {
        auto &queue = receivingQueues[machine];
        auto it = std::find_if(queue.begin(), queue.end(), [&](const auto &e) { return e.id().uuid() == uuid; });
        return it == queue.end() ? nullptr : &*it;
    }

    // A change of the configuration: made under the lock, then written to
    // the state file. A refusal comes before any change.
    template <class Change>
    void configure(Change change) {
        std::lock_guard lock(mutex);
        change();
        writeStateLocked();
    }
    void publishMachine(pb::BusMessage::EventType event, const std::string &uuid,
                        pb::BusMessage::DataType type = pb::BusMessage::machine) {
        publish(type, event, "domain.machine", uuid, "");
    }
    void publishQueue(pb::BusMessage::DataType type, pb::BusMessage::EventType event, const std::string &uuid,
                      const std::string &machine) {
        publish(type, event, "domain.queue", uuid, machine);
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
            auto *child = addChild(el, program, pb::QueueStateSuccess);
            child->set_inputfileuuid(newId("file"));
            child->set_size(childSize(bytes, program));
        }
        e.bytes = std::make_shared<const std::string>(std::move(bytes));
        queue.push_back(std::move(e));
        return queue.back().element.id().uuid();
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

// Whether a server's calls carry the bearer token. The direct-communication
// server has no sign-in: its calls are only counted and take faults.
enum class SignIn { required, none };

template <class Writer>
void writeChunks(ServerContext *ctx, const Bytes &file, std::size_t chunkSize, Writer *writer, const Fault &midStream) {
    const std::string &bytes = *file;
    int written = 0;
    // One message for the whole download: its buffer is reused, so a large
    // download does not allocate (and fault in) fresh memory per chunk.
    pb::Chunk c;
    std::string &piece = *c.mutable_chunk();
    for (std::size_t pos = 0; pos < bytes.size(); pos += chunkSize) {
        if (ctx->IsCancelled()) refuse(StatusCode::CANCELLED, "cancelled");
        if (midStream.afterMessages > 0 && written == midStream.afterMessages) throw Refusal{midStream.status};
        piece.assign(bytes.data() + pos, std::min(chunkSize, bytes.size() - pos));
        if (!writer->Write(c)) refuse(StatusCode::CANCELLED, "client went away");
        ++written;
    }
    // A file shorter than the fault's count fails after its last chunk.
    if (midStream.afterMessages > 0) throw Refusal{midStream.status};
}

// What the services share: the server's state and the steps that come
// before every call's own. Each handler is one `serve` (or `download`)
// whose body does only what is the call's own: it answers OK by returning
// and refuses the call by throwing a Refusal, whose status is the answer.
template <class Service, SignIn signIn = SignIn::required>
class StandinService : public Service {
public:
    explicit StandinService(Impl *d) : d(d) {}

protected:
    // The body runs once the call is counted, its token checked and an
    // injected fault applied. `midStream`: see Impl::check.
    template <class Body>
    Status serve(ServerContext *ctx, const char *method, Body body, Fault *midStream = nullptr) {
        if (auto s = d->check(ctx, method, signIn == SignIn::required, midStream); !s.ok()) {
            return s;
        }
        try {
            body();
        } catch (const Refusal &refusal) {
            return refusal.status;
        }
        return Status::OK;
    }

    // Streams the file that `bytesOf` finds (under the lock) in chunks. An
    // injected fault may let some chunks go out before it fails the call.
    template <class BytesOf>
    Status download(ServerContext *ctx, const char *method, grpc::ServerWriter<pb::Chunk> *writer, BytesOf bytesOf) {
        Fault midStream;
        return serve(
            ctx, method,
            [&] {
                Bytes bytes;
                {
                    std::lock_guard lock(d->mutex);
                    bytes = bytesOf();
                }
                writeChunks(ctx, bytes, d->options.chunkSize, writer, midStream);
            },
            &midStream);
    }

    Impl *d;
};

class AuthServiceImpl final : public StandinService<::auth::AuthService::Service> {
public:
    using StandinService::StandinService;
    Status Logout(ServerContext *ctx, const ::auth::LogoutRequest *req, ::auth::LogoutResponse *resp) override {
        return serve(ctx, "AuthService/Logout", [&] {
            std::lock_guard lock(d->mutex);
            const bool own = req->key() == d->options.token;
            if (own) ++d->logouts;
            resp->set_success(own);
            resp->set_unlogged(own ? 1 : 0);
        });
    }
};

class UserServiceImpl final : public StandinService<pb::UserService::Service> {
public:
    using StandinService::StandinService;
    Status Read(ServerContext *ctx, const Empty *, pb::User *user) override {
        return serve(ctx, "UserService/Read", [&] {
            *user->mutable_id() = makeId<pb::UserId>("user-admin");
            user->set_name("admin");
            user->set_displayname("Administrator");
            user->set_administrator(true);
        });
    }
};

class ServerServiceImpl final : public StandinService<pb::ServerService::Service> {
public:
    using StandinService::StandinService;
    Status Connection(ServerContext *ctx, const pb::ConnectionRequest *,
                      grpc::ServerWriter<pb::ConnectionResponse> *writer) override {
        return serve(ctx, "ServerService/Connection", [&] {
            if (!d->options.silentConnection) {
                pb::ConnectionResponse hello;
                hello.mutable_message()->set_message("connected");
                writer->Write(hello);
            }
            std::unique_lock lock(d->mutex);
            const int generation = d->connectionGeneration;
            if (d->waitStreamEnd(ctx, lock, [&] { return d->connectionGeneration != generation; })) {
                refuse(StatusCode::UNAVAILABLE, "connection dropped");
            }
        });
    }
};

class EventBusServiceImpl final : public StandinService<pb::EventBusService::Service> {
public:
    using StandinService::StandinService;
    Status Listen(ServerContext *ctx, const Empty *, grpc::ServerWriter<pb::ListenResponse> *writer) override {
        return serve(ctx, "EventBusService/Listen", [&] {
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
        });
    }
    Status Subscribe(ServerContext *ctx, const pb::SubscriptionRequest *req,
                     pb::SubscribedTopicsResponse *resp) override {
        return serve(ctx, "EventBusService/Subscribe", [&] { change(req, resp, true); });
    }
    Status Unsubscribe(ServerContext *ctx, const pb::SubscriptionRequest *req,
                       pb::SubscribedTopicsResponse *resp) override {
        return serve(ctx, "EventBusService/Unsubscribe", [&] { change(req, resp, false); });
    }

private:
    void change(const pb::SubscriptionRequest *req, pb::SubscribedTopicsResponse *resp, bool add) {
        std::lock_guard lock(d->mutex);
        for (auto &s : d->bus) {
            if (s->streamId != req->streamid()) continue;
            for (const auto &t : req->topics()) {
                auto it = std::find(s->topics.begin(), s->topics.end(), t);
                if (add && it == s->topics.end()) s->topics.push_back(t);
                if (!add && it != s->topics.end()) s->topics.erase(it);
            }
            for (const auto &t : s->topics) resp->add_subscribedtopics(t);
            return;
        }
        refuse(StatusCode::NOT_FOUND, "no such stream: " + req->streamid());
    }
};

class MachineServiceImpl final : public StandinService<pb::MachineService::Service> {
public:
    using StandinService::StandinService;
    Status Find(ServerContext *ctx, const Empty *, pb::Machines *resp) override {
        return serve(ctx, "MachineService/Find", [&] {
            std::lock_guard lock(d->mutex);
            for (const auto &m : d->machines) *resp->add_machines() = Impl::machineView(m);
        });
    }
    Status Read(ServerContext *ctx, const pb::MachineId *id, pb::Machine *resp) override {
        return serve(ctx, "MachineService/Read", [&] {
            std::lock_guard lock(d->mutex);
            *resp = Impl::machineView(d->machine(id->uuid()));
        });
    }
};

class MachineConfigServiceImpl final : public StandinService<pb::MachineConfigService::Service> {
public:
    using StandinService::StandinService;
    Status Find(ServerContext *ctx, const Empty *, pb::MachinesConfig *resp) override {
        return serve(ctx, "MachineConfigService/Find", [&] {
            std::lock_guard lock(d->mutex);
            for (const auto &m : d->machines) *resp->add_machines() = m;
        });
    }
    Status Read(ServerContext *ctx, const pb::MachineId *id, pb::MachineConfig *resp) override {
        return serve(ctx, "MachineConfigService/Read", [&] {
            std::lock_guard lock(d->mutex);
            *resp = d->machine(id->uuid());
        });
    }
    Status Update(ServerContext *ctx, const pb::MachineConfig *req, Empty *) override {
        return serve(ctx, "MachineConfigService/Update", [&] {
            d->configure([&] {
                auto &m = d->machine(req->id().uuid());
                const bool enabled = m.enabled(); // switched only by Enable and Disable
                m = *req;
                m.set_enabled(enabled);
                for (auto &f : *m.mutable_filter()) {
                    if (!f.has_id()) *f.mutable_id() = makeId<pb::MachineFilterId>(d->newId("filter"));
                }
            });
            d->publishMachine(pb::BusMessage::updated, req->id().uuid());
        });
    }
    Status Create(ServerContext *ctx, const pb::CreateMachineRequest *req, pb::MachineId *resp) override {
        return serve(ctx, "MachineConfigService/Create", [&] {
            if (req->name().empty()) refuse(StatusCode::INVALID_ARGUMENT, "a machine needs a name");
            d->configure([&] {
                pb::MachineConfig m;
                *m.mutable_id() = makeId<pb::MachineId>(d->newId("machine"));
                m.set_name(req->name());
                m.set_enabled(true);
                m.set_protocoltype(pb::ProtocolTypeSmb);
                d->machines.push_back(m);
                *resp = m.id();
            });
            d->publishMachine(pb::BusMessage::created, resp->uuid());
        });
    }
    Status Delete(ServerContext *ctx, const pb::MachineId *id, Empty *) override {
        return serve(ctx, "MachineConfigService/Delete", [&] {
            d->configure([&] {
                if (std::erase_if(d->machines, [&](const auto &m) { return m.id().uuid() == id->uuid(); }) == 0) {
                    refuseMissing("machine", id->uuid());
                }
                d->outQueues.erase(id->uuid());
                d->inQueues.erase(id->uuid());
                d->receivingQueues.erase(id->uuid());
            });
            d->publishMachine(pb::BusMessage::deleted, id->uuid());
        });
    }
    Status Enable(ServerContext *ctx, const pb::MachineId *id, Empty *) override {
        return serve(ctx, "MachineConfigService/Enable", [&] { setEnabled(id->uuid(), true); });
    }
    Status Disable(ServerContext *ctx, const pb::MachineId *id, Empty *) override {
        return serve(ctx, "MachineConfigService/Disable", [&] { setEnabled(id->uuid(), false); });
    }
    // Imports a machine from a legacy machine file. A machine whose protocol
    // settings are not valid is refused unless the caller allows it; it is
    // then imported disabled, with the settings that could be read.
    Status LegacyImport(ServerContext *ctx, const pb::LegacyImportRequest *req, pb::MachineId *resp) override {
        return serve(ctx, "MachineConfigService/LegacyImport", [&] {
            auto parsed = parseLegacyMachine(req->file());
            if (!parsed.error.empty()) refuse(StatusCode::INVALID_ARGUMENT, parsed.error);
            const bool protocolValid = parsed.protocolError.empty();
            if (!protocolValid && !req->allowinvalidprotocol()) {
                refuse(StatusCode::FAILED_PRECONDITION, "invalid protocol settings: " + parsed.protocolError);
            }
            d->configure([&] {
                pb::MachineConfig m = std::move(parsed.config);
                *m.mutable_id() = makeId<pb::MachineId>(d->newId("machine"));
                m.set_enabled(protocolValid);
                for (auto &f : *m.mutable_filter()) *f.mutable_id() = makeId<pb::MachineFilterId>(d->newId("filter"));
                if (parsed.protocol.protocol_case() != pb::ReadMachineProtocolResponse::PROTOCOL_NOT_SET) {
                    d->protocols[m.id().uuid() + "/" + std::to_string(m.protocoltype())] = parsed.protocol;
                }
                *resp = m.id();
                d->machines.push_back(std::move(m));
            });
            d->publishMachine(pb::BusMessage::created, resp->uuid());
        });
    }
    Status FindIllustrations(ServerContext *ctx, const Empty *, pb::Illustrations *resp) override {
        return serve(ctx, "MachineConfigService/FindIllustrations", [&] {
            std::lock_guard lock(d->mutex);
            for (const auto &i : d->illustrations) *resp->add_illustrations() = i;
        });
    }
    Status UploadIllustration(ServerContext *ctx, const pb::Illustration *req, pb::IllustrationId *resp) override {
        return serve(ctx, "MachineConfigService/UploadIllustration", [&] {
            d->configure([&] {
                pb::Illustration stored = *req;
                *stored.mutable_id() = makeId<pb::IllustrationId>(d->newId("illustration"));
                d->illustrations.push_back(stored);
                *resp = stored.id();
            });
        });
    }
    Status DeleteIllustration(ServerContext *ctx, const pb::IllustrationId *id, Empty *) override {
        return serve(ctx, "MachineConfigService/DeleteIllustration", [&] {
            d->configure([&] {
                if (std::erase_if(d->illustrations, [&](const auto &i) { return i.id().uuid() == id->uuid(); }) == 0) {
                    refuseMissing("illustration", id->uuid(), Naming::bare);
                }
            });
        });
    }

private:
    void setEnabled(const std::string &uuid, bool enabled) {
        d->configure([&] { d->machine(uuid).set_enabled(enabled); });
        d->publishMachine(pb::BusMessage::updated, uuid, pb::BusMessage::machineStatus);
    }
};

class MachineToolServiceImpl final : public StandinService<pb::MachineToolService::Service> {
public:
    using StandinService::StandinService;
    Status Find(ServerContext *ctx, const pb::MachineId *id, pb::MachineTools *resp) override {
        return serve(ctx, "MachineToolService/Find", [&] {
            std::lock_guard lock(d->mutex);
            const auto &m = d->machine(id->uuid());
            auto &list = d->tools[id->uuid()];
            if (list.empty()) {
                // The tools that the configuration follows, as the control reports them.
                for (const auto &t : m.tools()) {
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
        });
    }
    Status Refresh(ServerContext *ctx, const pb::RefreshToolRequest *req, Empty *) override {
        return serve(ctx, "MachineToolService/Refresh", [&] {
            withTool(req->id().uuid(), [](pb::MachineTool &t) { t.set_state(pb::MachineTool::success); });
        });
    }
    // The offsets found are written even when others are not.
    Status Update(ServerContext *ctx, const pb::UpdateToolRequest *req, Empty *) override {
        return serve(ctx, "MachineToolService/Update", [&] {
            Status missing = Status::OK;
            withTool(req->id().uuid(), [&](pb::MachineTool &t) {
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
                ++d->toolWrites;
                d->writeStateLocked();
            });
            if (!missing.ok()) throw Refusal{missing};
        });
    }

private:
    template <class F>
    void withTool(const std::string &uuid, F f) {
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
        if (machine.empty()) refuseMissing("tool", uuid);
        d->publishMachine(pb::BusMessage::updated, machine, pb::BusMessage::machineTool);
    }
};

class ProtocolServiceImpl final : public StandinService<pb::ProtocolService::Service> {
public:
    using StandinService::StandinService;
    Status ReadMachineProtocol(ServerContext *ctx, const pb::ReadMachineProtocolRequest *req,
                               pb::ReadMachineProtocolResponse *resp) override {
        return serve(ctx, "ProtocolService/ReadMachineProtocol", [&] {
            if (req->type() == pb::ProtocolTypeUnknown) refuse(StatusCode::INVALID_ARGUMENT, "unknown protocol type");
            std::lock_guard lock(d->mutex);
            d->machine(req->muid().uuid(), Naming::bare);
            auto it = d->protocols.find(req->muid().uuid() + "/" + std::to_string(req->type()));
            if (it != d->protocols.end()) *resp = it->second;
            else if (d->options.protocolDefaults) *resp = defaultProtocol(req->type());
        });
    }
    Status UpdateMachineProtocol(ServerContext *ctx, const pb::UpdateMachineProtocolRequest *req,
                                 pb::UpdateMachineProtocolResponse *) override {
        return serve(ctx, "ProtocolService/UpdateMachineProtocol", [&] {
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
            case U::PROTOCOL_NOT_SET: refuse(StatusCode::INVALID_ARGUMENT, "no protocol settings given");
            }
            d->configure([&] {
                d->machine(req->muid().uuid(), Naming::bare);
                d->protocols[req->muid().uuid() + "/" + std::to_string(type)] = stored;
            });
        });
    }
    Status FindComPorts(ServerContext *ctx, const Empty *, pb::ComPorts *resp) override {
        return serve(ctx, "ProtocolService/FindComPorts", [&] {
            for (const auto &p : standinComPorts()) *resp->add_ports() = p;
        });
    }
};

class NetworkServiceImpl final : public StandinService<pb::NetworkService::Service> {
public:
    using StandinService::StandinService;
    Status SimplePing(ServerContext *ctx, const pb::SimplePingRequest *req, pb::SimplePingResponse *resp) override {
        return serve(ctx, "NetworkService/SimplePing", [&] {
            // No network traffic from the stand-in: only the local host answers.
            const bool local = req->host() == "127.0.0.1" || req->host() == "localhost";
            resp->set_success(local);
            resp->set_addr(local ? "127.0.0.1" : req->host());
            if (local) resp->mutable_duration()->set_nanos(100000);
        });
    }
};

class QueueOutServiceImpl final : public StandinService<pb::QueueOutService::Service> {
public:
    using StandinService::StandinService;
    Status List(ServerContext *ctx, const pb::MachineId *id, pb::ListOutResponse *resp) override {
        return serve(ctx, "QueueOutService/List", [&] {
            std::lock_guard lock(d->mutex);
            for (const auto &e : d->outQueues[id->uuid()]) *resp->add_elements() = e.element;
        });
    }
    Status Read(ServerContext *ctx, const pb::QueueElementId *id, pb::ReadOutResponse *resp) override {
        return serve(ctx, "QueueOutService/Read", [&] {
            std::lock_guard lock(d->mutex);
            *resp->mutable_element() = d->element(d->outQueues, id->uuid()).element;
        });
    }
    Status Append(ServerContext *ctx, const pb::AppendRequest *req, Empty *) override {
        return serve(ctx, "QueueOutService/Append", [&] {
            std::vector<std::pair<std::string, std::string>> files; // name, bytes
            for (const auto &vp : req->vp()) {
                auto path = resolveQueuePath(d->options.configRoot, vp);
                if (!path) refuseOutsideSpace(vp);
                std::ifstream in(*path, std::ios::binary);
                if (!in) refuseMissing("file", vp);
                files.emplace_back(path->filename().string(),
                                   std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
            }
            const std::string machine = req->machineid().uuid();
            std::vector<std::string> created;
            {
                std::lock_guard lock(d->mutex);
                d->machine(machine, Naming::bare);
                auto &queue = d->outQueues[machine];
                for (std::size_t i = 0; i < files.size(); ++i) {
                    OutEntry e;
                    *e.element.mutable_id() = makeId<pb::QueueElementId>(d->newId("out"));
                    e.element.set_machineuuid(machine);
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
                d->publishQueue(pb::BusMessage::outputQueue, pb::BusMessage::created, id, machine);
            }
        });
    }
    Status Remove(ServerContext *ctx, const pb::QueueElementId *id, Empty *) override {
        return serve(ctx, "QueueOutService/Remove", [&] {
            std::string machine;
            {
                std::lock_guard lock(d->mutex);
                d->element(d->outQueues, id->uuid(), &machine, Naming::bare);
                removeRanked(d->outQueues[machine], id->uuid());
            }
            d->publishQueue(pb::BusMessage::outputQueue, pb::BusMessage::deleted, id->uuid(), machine);
        });
    }
    Status Clear(ServerContext *ctx, const pb::MachineId *id, Empty *) override {
        return serve(ctx, "QueueOutService/Clear", [&] {
            {
                std::lock_guard lock(d->mutex);
                d->outQueues[id->uuid()].clear();
            }
            d->publishQueue(pb::BusMessage::outputQueue, pb::BusMessage::updated, "", id->uuid());
        });
    }
    Status Split(ServerContext *ctx, const pb::QueueElementId *id, Empty *) override {
        return serve(ctx, "QueueOutService/Split", [&] {
            // One child per program of the file.
            update(id->uuid(), [&](OutEntry &e) {
                e.element.set_split(true);
                e.element.clear_children();
                for (const auto &program : splitPrograms(*e.bytes))
                    addChild(e.element, program, pb::QueueStateReady)->set_size(d->childSize(*e.bytes, program));
            });
        });
    }
    Status Unsplit(ServerContext *ctx, const pb::QueueElementId *id, Empty *) override {
        return serve(ctx, "QueueOutService/Unsplit", [&] {
            update(id->uuid(), [](OutEntry &e) {
                e.element.set_split(false);
                e.element.clear_children();
            });
        });
    }
    Status RequestTransfer(ServerContext *ctx, const pb::RequestTransferParam *req, Empty *) override {
        return serve(ctx, "QueueOutService/RequestTransfer", [&] { transfer(req->id().uuid(), req->allowoverride()); });
    }
    Status RequestTransferChild(ServerContext *ctx, const pb::RequestTransferChildParam *req, Empty *) override {
        return serve(ctx, "QueueOutService/RequestTransferChild", [&] {
            std::string element;
            std::size_t index = 0;
            {
                std::lock_guard lock(d->mutex);
                const auto &e = d->child(d->outQueues, req->id().uuid(), &index, &element);
                if (d->targetExists && !req->allowoverride()) {
                    refuse(StatusCode::ALREADY_EXISTS,
                           "the machine already holds " + e.element.children(static_cast<int>(index)).header());
                }
            }
            childStep(element, index, std::nullopt, pb::QueueStateRequestTransfer);
            d->later(1, [this, element, index] {
                childStep(element, index, pb::QueueStateRequestTransfer, pb::QueueStateTransferring);
            });
            d->later(2, [this, element, index] {
                std::string machine;
                {
                    std::lock_guard lock(d->mutex);
                    findEntry(d->outQueues, element, &machine);
                }
                const bool offline = machineOffline(d->options.configRoot, machine);
                childStep(element, index, pb::QueueStateTransferring,
                          offline ? pb::QueueStateErrorTransfer : pb::QueueStateSuccess, offline ? offlineCode : 0,
                          offline ? offlineText : "");
            });
        });
    }
    Status CancelTransfer(ServerContext *ctx, const pb::QueueElementId *id, Empty *) override {
        return serve(ctx, "QueueOutService/CancelTransfer", [&] {
            update(id->uuid(), [](OutEntry &e) { e.element.set_state(pb::QueueStateCancelled); });
        });
    }
    Status CancelTransferChild(ServerContext *ctx, const pb::QueueChildId *id, Empty *) override {
        return serve(ctx, "QueueOutService/CancelTransferChild", [&] {
            std::string element;
            std::size_t index = 0;
            if (!parseChildId(id->uuid(), &element, &index)) refuseMissing("child", id->uuid());
            update(element, [&](OutEntry &e) {
                if (index >= static_cast<std::size_t>(e.element.children_size())) refuseMissing("child", id->uuid());
                e.element.mutable_children(static_cast<int>(index))->set_state(pb::QueueStateCancelled);
            });
        });
    }
    Status RequestProcess(ServerContext *ctx, const pb::QueueElementId *id, Empty *) override {
        return serve(ctx, "QueueOutService/RequestProcess", [&] {
            for (auto state : {pb::QueueStateRequestProcess, pb::QueueStateProcessing, pb::QueueStateReady}) {
                update(id->uuid(), [&](OutEntry &e) { e.element.set_state(state); });
            }
        });
    }
    Status DownloadProcessFile(ServerContext *ctx, const pb::QueueElementId *id,
                               grpc::ServerWriter<pb::Chunk> *writer) override {
        return download(ctx, "QueueOutService/DownloadProcessFile", writer,
                        [&] { return d->element(d->outQueues, id->uuid()).bytes; });
    }
    Status DownloadMachineFile(ServerContext *ctx, const pb::QueueChildId *id,
                               grpc::ServerWriter<pb::Chunk> *writer) override {
        return download(ctx, "QueueOutService/DownloadMachineFile", writer, [&] {
            std::size_t index = 0;
            const auto &e = d->child(d->outQueues, id->uuid(), &index);
            return programBytes(e, index);
        });
    }

private:
    // Changes the element under the lock, then publishes the change.
    template <class F>
    void update(const std::string &uuid, F change) {
        std::string machine;
        {
            std::lock_guard lock(d->mutex);
            change(d->element(d->outQueues, uuid, &machine));
        }
        d->publishQueue(pb::BusMessage::outputQueue, pb::BusMessage::updated, uuid, machine);
    }
    void childStep(const std::string &element, std::size_t index, std::optional<pb::State> from, pb::State to,
                   int code = 0, const std::string &text = "") {
        update(element, [&](OutEntry &e) {
            if (index >= static_cast<std::size_t>(e.element.children_size())) {
                refuse(StatusCode::ABORTED, "the element was unsplit during the transfer");
            }
            auto *c = e.element.mutable_children(static_cast<int>(index));
            if (from && c->state() != *from) refuse(StatusCode::ABORTED, "moved on");
            c->set_state(to);
            c->set_errorcode(code);
            c->set_errortext(text);
        });
    }
    void transfer(const std::string &uuid, bool allowOverride) {
        {
            std::lock_guard lock(d->mutex);
            const auto &e = d->element(d->outQueues, uuid);
            if (d->targetExists && !allowOverride) {
                refuse(StatusCode::ALREADY_EXISTS, "the machine already holds " + e.element.name());
            }
        }
        // Through the states a real transfer takes, each published once
        // readable; the later ones come from the worker, as a machine link
        // takes its time.
        update(uuid, [&](OutEntry &e) {
            e.element.set_state(pb::QueueStateRequestTransfer);
            e.element.set_errorcode(0);
            e.element.clear_errortext();
        });
        d->later(1, [this, uuid] { advance(uuid, pb::QueueStateRequestTransfer, pb::QueueStateTransferring); });
        d->later(2, [this, uuid] { finishTransfer(uuid); });
    }
    // A cancelled or removed element stops where it is.
    void advance(const std::string &uuid, pb::State from, pb::State to) {
        update(uuid, [&](OutEntry &e) {
            if (e.element.state() != from) refuse(StatusCode::ABORTED, "moved on");
            e.element.set_state(to);
        });
    }
    // Writes the program into the machine's own folder, or fails as a
    // machine that does not answer; a failure keeps the element and its file.
    void finishTransfer(const std::string &uuid) {
        Bytes bytes;
        std::string machine, name;
        {
            std::lock_guard lock(d->mutex);
            auto *e = findEntry(d->outQueues, uuid, &machine);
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
            if (e.element.state() != pb::QueueStateTransferring) refuse(StatusCode::ABORTED, "moved on");
            e.element.set_state(code ? pb::QueueStateErrorTransfer : pb::QueueStateSuccess);
            e.element.set_errorcode(code);
            e.element.set_errortext(text);
        });
    }
};

class QueueInServiceImpl final : public StandinService<pb::QueueInService::Service> {
public:
    using StandinService::StandinService;
    Status List(ServerContext *ctx, const pb::MachineId *id, pb::ListInResponse *resp) override {
        return serve(ctx, "QueueInService/List", [&] {
            std::lock_guard lock(d->mutex);
            d->machine(id->uuid());
            for (const auto &e : d->inQueues[id->uuid()]) *resp->add_elements() = e.element;
        });
    }
    Status Read(ServerContext *ctx, const pb::QueueElementId *id, pb::ReadInResponse *resp) override {
        return serve(ctx, "QueueInService/Read", [&] {
            std::lock_guard lock(d->mutex);
            *resp->mutable_element() = d->element(d->inQueues, id->uuid()).element;
        });
    }
    Status Remove(ServerContext *ctx, const pb::QueueElementId *id, Empty *) override {
        return serve(ctx, "QueueInService/Remove", [&] {
            std::string machine;
            {
                std::lock_guard lock(d->mutex);
                d->element(d->inQueues, id->uuid(), &machine);
                removeRanked(d->inQueues[machine], id->uuid());
            }
            d->publishQueue(pb::BusMessage::inputQueue, pb::BusMessage::deleted, id->uuid(), machine);
        });
    }
    // Writes the received program over the file it came from.
    Status Replace(ServerContext *ctx, const pb::QueueReplaceRequest *req, Empty *) override {
        return serve(ctx, "QueueInService/Replace", [&] {
            Bytes bytes;
            std::string source;
            {
                std::lock_guard lock(d->mutex);
                const auto &e = d->element(d->inQueues, req->id().uuid());
                if (!e.element.has_source()) {
                    refuse(StatusCode::FAILED_PRECONDITION, "the element has no source file: " + e.element.name());
                }
                bytes = e.bytes;
                source = e.element.source();
            }
            auto path = resolveConfigPath(d->options.configRoot, source);
            if (!path) refuseOutsideSpace(source);
            std::error_code ec;
            if (!fs::is_regular_file(*path, ec)) refuseMissing("source file", source);
            if (!writeWhole(*path, *bytes)) refuse(StatusCode::INTERNAL, "cannot write " + source);
            d->filesChanged();
        });
    }
    Status Clear(ServerContext *ctx, const pb::MachineId *id, Empty *) override {
        return serve(ctx, "QueueInService/Clear", [&] {
            {
                std::lock_guard lock(d->mutex);
                d->machine(id->uuid());
                d->inQueues[id->uuid()].clear();
            }
            d->publishQueue(pb::BusMessage::inputQueue, pb::BusMessage::updated, "", id->uuid());
        });
    }
    Status DownloadProcessFile(ServerContext *ctx, const pb::QueueElementId *id,
                               grpc::ServerWriter<pb::Chunk> *writer) override {
        return download(ctx, "QueueInService/DownloadProcessFile", writer,
                        [&] { return d->element(d->inQueues, id->uuid()).bytes; });
    }
    // The machine file of a child: its program as the machine sent it.
    Status DownloadMachineFile(ServerContext *ctx, const pb::QueueChildId *id,
                               grpc::ServerWriter<pb::Chunk> *writer) override {
        return download(ctx, "QueueInService/DownloadMachineFile", writer, [&] {
            std::size_t index = 0;
            const auto &e = d->child(d->inQueues, id->uuid(), &index);
            return programBytes(e, index);
        });
    }
};

class QueueReceivingServiceImpl final : public StandinService<pb::QueueReceivingService::Service> {
public:
    using StandinService::StandinService;
    Status List(ServerContext *ctx, const pb::MachineId *id, pb::ListReceivingResponse *resp) override {
        return serve(ctx, "QueueReceivingService/List", [&] {
            std::lock_guard lock(d->mutex);
            for (const auto &e : d->receivingQueues[id->uuid()]) *resp->add_elements() = e;
        });
    }
    Status Read(ServerContext *ctx, const pb::QueueElementId *id, pb::ReadReceivingResponse *resp) override {
        return serve(ctx, "QueueReceivingService/Read", [&] {
            std::lock_guard lock(d->mutex);
            *resp->mutable_element() = d->receiving(id->uuid());
        });
    }
    // Fetches the files from the file space, one after the other, through
    // the states of a transfer; each fetched file lands in the input queue.
    // Every step is published once it is readable.
    Status Append(ServerContext *ctx, const pb::AppendRequest *req, Empty *) override {
        return serve(ctx, "QueueReceivingService/Append", [&] {
            const std::string machine = req->machineid().uuid();
            std::vector<std::string> created;
            {
                std::lock_guard lock(d->mutex);
                d->machine(machine);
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
                d->publishQueue(pb::BusMessage::receivingQueue, pb::BusMessage::created, id, machine);
            }
            // One file after the other, each taking two steps of the worker.
            for (int i = 0; i < req->vp_size(); ++i) {
                const std::string id = created[static_cast<std::size_t>(i)], vp = req->vp(i);
                d->later(2 * i + 1, [this, machine, id] { setState(machine, id, pb::QueueStateTransferring, 0, ""); });
                d->later(2 * i + 2, [this, machine, id, vp] { fetch(machine, id, vp); });
            }
        });
    }
    Status Remove(ServerContext *ctx, const pb::QueueElementId *id, Empty *) override {
        return serve(ctx, "QueueReceivingService/Remove", [&] {
            std::string machine;
            {
                std::lock_guard lock(d->mutex);
                for (auto &[m, q] : d->receivingQueues)
                    if (std::erase_if(q, [&](const auto &e) { return e.id().uuid() == id->uuid(); }) > 0) machine = m;
            }
            if (machine.empty()) refuseMissing("element", id->uuid());
            d->publishQueue(pb::BusMessage::receivingQueue, pb::BusMessage::deleted, id->uuid(), machine);
        });
    }
    Status CancelTransfer(ServerContext *ctx, const pb::QueueElementId *id, Empty *) override {
        return serve(ctx, "QueueReceivingService/CancelTransfer", [&] {
            std::string machine;
            {
                std::lock_guard lock(d->mutex);
                d->receiving(id->uuid(), &machine).set_state(pb::QueueStateCancelled);
            }
            d->publishQueue(pb::BusMessage::receivingQueue, pb::BusMessage::updated, id->uuid(), machine);
        });
    }

private:
    void fetch(const std::string &machine, const std::string &id, const std::string &vp) {
        {
            std::lock_guard lock(d->mutex);
            const auto *e = d->findReceiving(machine, id);
            if (!e || e->state() != pb::QueueStateTransferring) return; // cancelled or removed meanwhile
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
        d->publishQueue(pb::BusMessage::inputQueue, pb::BusMessage::created, input, machine);
        setState(machine, id, pb::QueueStateSuccess, 0, "");
    }
    // A cancelled element keeps its state.
    void setState(const std::string &machine, const std::string &id, pb::State state, int code, const std::string &text) {
        {
            std::lock_guard lock(d->mutex);
            auto *e = d->findReceiving(machine, id);
            if (!e || e->state() == pb::QueueStateCancelled) return;
            e->set_state(state);
            e->set_errorcode(code);
            e->set_errortext(text);
        }
        d->publishQueue(pb::BusMessage::receivingQueue, pb::BusMessage::updated, id, machine);
    }
};

class FileServiceImpl final : public StandinService<pbf::FileService::Service> {
public:
    using StandinService::StandinService;
    Status Read(ServerContext *ctx, const pbf::VirtualPath *req, pbf::FsEntity *resp) override {
        return serve(ctx, "FileService/Read", [&] {
            const fs::path p = resolve(req->path());
            if (!fs::exists(p)) refuse(StatusCode::NOT_FOUND, "no such file: " + req->path());
            entity(p, req->path(), resp);
        });
    }
    Status ReadDir(ServerContext *ctx, const pbf::VirtualPath *req, pbf::FsEntities *resp) override {
        return serve(ctx, "FileService/ReadDir", [&] {
            const fs::path p = resolve(req->path());
            std::error_code ec;
            if (!fs::is_directory(p, ec)) refuse(StatusCode::NOT_FOUND, "no such directory: " + req->path());
            std::string base = req->path();
            if (!base.empty() && base.back() != '/') base += '/';
            // A folder that cannot be opened is not an empty folder: the
            // reader's reason goes back to the client.
            fs::directory_iterator first(p, ec);
            if (ec) refuse(ec == std::errc::permission_denied ? StatusCode::PERMISSION_DENIED : StatusCode::UNAVAILABLE,
                           req->path() + ": " + ec.message());
            std::vector<fs::directory_entry> entries;
            for (auto it = first; it != fs::directory_iterator(); it.increment(ec)) {
                if (ec) refuse(StatusCode::UNAVAILABLE, req->path() + ": " + ec.message());
                entries.push_back(*it);
            }
            std::sort(entries.begin(), entries.end());
            for (const auto &entry : entries) {
                // Links could lead out of the sandbox: they are not listed.
                if (entry.is_symlink()) continue;
                entity(entry.path(), base + entry.path().filename().string(), resp->add_entities());
            }
            if (d->options.manyEntries > 0 && isMachineRemoteTop(req->path())) {
                for (std::size_t i = 0; i < d->options.manyEntries; ++i) {
                    char name[32];
                    std::snprintf(name, sizeof name, "P%06zu.nc", i + 1);
                    auto *e = resp->add_entities();
                    e->mutable_path()->set_path(base + name);
                    auto *f = e->mutable_file();
                    f->set_size(static_cast<long long>(1000 + i % 5000));
                    f->set_transferable(true);
                    f->set_editable(true);
                    f->mutable_moddate()->set_seconds(1700000000 + static_cast<long long>(i));
                }
            }
        });
    }
    Status Exist(ServerContext *ctx, const pbf::VirtualPath *req, pbf::FsEntityExist *resp) override {
        return serve(ctx, "FileService/Exist", [&] {
            const fs::path p = resolve(req->path());
            std::error_code ec;
            *resp->mutable_path() = *req;
            resp->set_exist(fs::exists(p, ec));
            resp->set_type(fs::is_directory(p, ec) ? pbf::directory : pbf::file);
        });
    }
    Status Remove(ServerContext *ctx, const pbf::RemoveRequest *req, Empty *) override {
        return serve(ctx, "FileService/Remove", [&] {
            const fs::path p = resolve(req->path().path());
            std::error_code ec;
            if (fs::weakly_canonical(p, ec) == fs::weakly_canonical(d->options.configRoot, ec))
                refuse(StatusCode::INVALID_ARGUMENT, "the root cannot be removed");
            if (!fs::exists(p, ec)) refuse(StatusCode::NOT_FOUND, "no such file: " + req->path().path());
            if (req->recursive()) fs::remove_all(p, ec); else fs::remove(p, ec);
            if (ec) refuse(StatusCode::FAILED_PRECONDITION, ec.message());
            d->filesChanged();
        });
    }
    // Streams the changes of the watched file or directory (its direct
    // entries): created, updated (size or time changed) and removed, each
    // batch in name order. Changes the server makes are seen at once, changes
    // behind its back within 100 ms. Ends when the client cancels or the
    // server stops.
    Status Watch(ServerContext *ctx, const pbf::VirtualPath *req, grpc::ServerWriter<pbf::WatchEvent> *writer) override {
        return serve(ctx, "FileService/Watch", [&] {
            const fs::path p = resolve(req->path());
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
        });
    }
    Status ActiveRemotePath(ServerContext *ctx, const pb::MachineId *id, pbf::VirtualPath *resp) override {
        return serve(ctx, "FileService/ActiveRemotePath", [&] {
            std::lock_guard lock(d->mutex);
            d->machine(id->uuid(), Naming::bare);
            const auto it = d->activeRemotePaths.find(id->uuid());
            // Empty until one is set, like a machine the server has not yet
            // given a reception folder.
            resp->set_path(it != d->activeRemotePaths.end() ? it->second : "");
        });
    }
    Status SetRemotePath(ServerContext *ctx, const pbf::VirtualPath *req, Empty *) override {
        return serve(ctx, "FileService/SetRemotePath", [&] {
            const auto target = resolveMachinePath(d->options.configRoot, req->path());
            if (!target || !target->remote) {
                refuse(StatusCode::INVALID_ARGUMENT, "not a folder of a machine: " + req->path());
            }
            std::lock_guard lock(d->mutex);
            d->machine(target->machineUuid);
            d->remotePath = req->path();
            d->activeRemotePaths[target->machineUuid] = req->path();
        });
    }

private:
    // "veltrafs://machine-rmt.<36-character id>" with at most a final "/".
    static bool isMachineRemoteTop(const std::string &vp) {
        static const std::string kind = "veltrafs://machine-rmt.";
        if (vp.rfind(kind, 0) != 0) return false;
        const std::size_t rest = vp.size() - kind.size();
        return rest == 36 || (rest == 37 && vp.back() == '/');
    }
    // A machine's own files ("machine-rmt") and its source folder
    // ("machine-src") live beside the configuration folder, one folder per
    // machine, made and filled with a few programs on first use.
    fs::path resolveMachine(const std::string &vp) {
        static const std::string kinds[] = {"veltrafs://machine-rmt", "veltrafs://machine-src"};
        for (const auto &kind : kinds) {
            if (vp.rfind(kind, 0) != 0) continue;
            const std::size_t idStart = kind.size() + 1;
            if (vp.size() < idStart + 36) refuseOutsideSpace(vp);
            const std::string uuid = vp.substr(idStart, 36);
            {
                std::lock_guard lock(d->mutex);
                d->machine(uuid);
            }
            const bool remote = kind == kinds[0];
            const fs::path base = machineFolder(d->options.configRoot, uuid, remote);
            std::string rest = vp.substr(idStart + 36);
            while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
            auto p = resolveConfigPath(base, kConfigPrefix + rest);
            if (!p) refuseOutsideSpace(vp);
            return *p;
        }
        refuseOutsideSpace(vp);
    }
    fs::path resolve(const std::string &vp) {
        if (vp.rfind("veltrafs://machine-", 0) == 0) return resolveMachine(vp);
        auto p = resolveConfigPath(d->options.configRoot, vp);
        if (!p) refuseOutsideSpace(vp);
        return *p;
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
};

// The services that the client only connects have no methods: nothing to
// register for them.

// The direct-communication stand-in: a loop-back serial line. What is sent
// is what the next listen receives.
class DirectCommServiceImpl final : public StandinService<pbdc::DirectCommService::Service, SignIn::none> {
public:
    using StandinService::StandinService;
    Status FindComPorts(ServerContext *ctx, const Empty *, pb::ComPorts *resp) override {
        return serve(ctx, "DirectCommService/FindComPorts", [&] {
            auto *p = resp->add_ports();
            p->set_com("COM1");
            p->set_type("Standin serial port");
        });
    }
    Status SendSerial(ServerContext *ctx, const pbdc::SendSerialRequest *req,
                      grpc::ServerWriter<pbdc::Progress> *writer) override {
        return serve(ctx, "DirectCommService/SendSerial", [&] {
            if (req->config().serialport().empty()) refuse(StatusCode::INVALID_ARGUMENT, "no serial port given");
            const auto &data = req->data();
            const double rate = d->options.serialLinePace ? serialBytesPerSecond(req->config().baudrate()) : 0;
            // Paced: a report every tenth of a second of line time.
            const std::size_t step = rate > 0 ? std::max<std::size_t>(1, std::size_t(rate / 10))
                                              : std::max<std::size_t>(1, data.size() / 4 + 1);
            std::size_t sent = 0;
            pbdc::Progress waiting; // no fraction yet: the line is being opened
            writer->Write(waiting);
            while (sent < data.size()) {
                if (ctx->IsCancelled()) refuse(StatusCode::CANCELLED, "cancelled");
                const std::size_t n = std::min(data.size() - sent, step);
                if (rate > 0 && !waitLineTime(ctx, n, rate)) refuse(StatusCode::CANCELLED, "cancelled");
                sent += n;
                pbdc::Progress p;
                p.set_progress(static_cast<float>(sent) / static_cast<float>(data.size()));
                p.set_byteslen(static_cast<long long>(sent));
                if (!writer->Write(p)) refuse(StatusCode::CANCELLED, "client went away");
            }
            std::lock_guard lock(d->mutex);
            lastSent = data;
        });
    }
    Status ListenSerial(ServerContext *ctx, const pbdc::ListenSerialRequest *req,
                        grpc::ServerWriter<pbdc::ListenSerialResponse> *writer) override {
        return serve(ctx, "DirectCommService/ListenSerial", [&] {
            if (req->config().serialport().empty()) refuse(StatusCode::INVALID_ARGUMENT, "no serial port given");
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
                    if (!waitLineTime(ctx, n, rate)) refuse(StatusCode::CANCELLED, "cancelled");
                    got += n;
                    pbdc::ListenSerialResponse count;
                    count.mutable_progress()->set_byteslen(static_cast<long long>(got));
                    if (!writer->Write(count)) refuse(StatusCode::CANCELLED, "client went away");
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
        });
    }

private:
    std::string lastSent; // under the server's lock
};

} // namespace

namespace {

// "/veltradnc.connect.MachineService/Find" -> "MachineService/Find", the key
// of the faults.
std::string methodKey(const char *path) {
    std::string full = path ? path : "";
    const std::size_t slash = full.rfind('/');
    if (slash == std::string::npos || slash == 0) return full;
    const std::string service = full.substr(1, slash - 1);
    const std::size_t dot = service.rfind('.');
    return (dot == std::string::npos ? service : service.substr(dot + 1)) + full.substr(slash);
}

// Applies one call's wire fault to its serialized messages as they go out.
class WireFaultInterceptor final : public grpc::experimental::Interceptor {
public:
    explicit WireFaultInterceptor(WireFault fault) : _fault(std::move(fault)) {}

    void Intercept(grpc::experimental::InterceptorBatchMethods *methods) override {
        if (methods->QueryInterceptionHookPoint(grpc::experimental::InterceptionHookPoints::PRE_SEND_MESSAGE) &&
            _sent++ == _fault.message) {
            grpc::ByteBuffer *buffer = methods->GetSerializedSendMessage();
            std::vector<grpc::Slice> slices;
            std::string bytes;
            if (buffer->Dump(&slices).ok()) {
                for (const auto &slice : slices) bytes.append(reinterpret_cast<const char *>(slice.begin()), slice.size());
            }
            if (_fault.kind == WireFault::Kind::cut) bytes.resize(bytes.size() - std::min(bytes.size(), _fault.cutBytes));
            else bytes = _fault.bytes;
            grpc::Slice slice(bytes);
            *buffer = grpc::ByteBuffer(&slice, 1);
        }
        methods->Proceed();
    }

private:
    WireFault _fault;
    int _sent = 0;
};

class WireFaultFactory final : public grpc::experimental::ServerInterceptorFactoryInterface {
public:
    explicit WireFaultFactory(Impl *d) : d(d) {}
    grpc::experimental::Interceptor *CreateServerInterceptor(grpc::experimental::ServerRpcInfo *info) override {
        auto fault = d->takeWireFault(methodKey(info->method()));
        return fault ? new WireFaultInterceptor(std::move(*fault)) : nullptr;
    }

private:
    Impl *d;
};

std::vector<std::unique_ptr<grpc::experimental::ServerInterceptorFactoryInterface>> wireFaultInterceptors(Impl *d) {
    std::vector<std::unique_ptr<grpc::experimental::ServerInterceptorFactoryInterface>> creators;
    creators.push_back(std::make_unique<WireFaultFactory>(d));
    return creators;
}

} // namespace

StandinServer::StandinServer(Options options) : _impl(std::make_unique<Impl>()) {
    auto *d = _impl.get();
    d->options = std::move(options);
    if (d->options.token.empty()) d->options.token = randomToken();
    if (d->options.configRoot.empty()) {
        d->tempRoot = fs::temp_directory_path() / ("veltra-standin-" + randomToken().substr(0, 12));
        fs::create_directories(d->tempRoot);
        fs::permissions(d->tempRoot, fs::perms::owner_all, fs::perm_options::replace);
        d->options.configRoot = d->tempRoot;
    }
    d->seedMany();
    d->wireFaults = d->options.wireFaults;
    d->options.chunkSize = std::max<std::size_t>(d->options.chunkSize, 1);

    auto add = [&](grpc::ServerBuilder &b, auto service) {
        b.RegisterService(service.get());
        d->services.push_back(std::move(service));
    };
    if (d->options.dncPort >= 0) {
        grpc::ServerBuilder dnc;
        dnc.AddListeningPort("127.0.0.1:" + std::to_string(d->options.dncPort), grpc::InsecureServerCredentials(), &d->dncPort);
        dnc.SetMaxReceiveMessageSize(-1);
        dnc.SetMaxSendMessageSize(-1);
        // A port is this server's alone: by default the runtime lets a second
        // server bind the same port, and the kernel then deals the clients'
        // connections between the two, each with its own token.
        dnc.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
        dnc.experimental().SetInterceptorCreators(wireFaultInterceptors(d));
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
            throw ListenFailure("stand-in DNC server could not listen on port " + std::to_string(d->options.dncPort));
        }
    }
    if (d->options.directCommPort >= 0) {
        grpc::ServerBuilder dc;
        dc.AddListeningPort("127.0.0.1:" + std::to_string(d->options.directCommPort), grpc::InsecureServerCredentials(),
                            &d->dcPort);
        dc.SetMaxReceiveMessageSize(-1);
        dc.SetMaxSendMessageSize(-1);
        dc.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
        dc.experimental().SetInterceptorCreators(wireFaultInterceptors(d));
        add(dc, std::make_unique<DirectCommServiceImpl>(d));
        d->dcServer = dc.BuildAndStart();
        if (!d->dcServer || d->dcPort == 0) {
            throw ListenFailure("stand-in direct-communication server could not listen on port " +
                                std::to_string(d->options.directCommPort));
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
        // The temporary configuration and the machines' folders beside it.
        std::error_code ec;
        fs::remove_all(_impl->tempRoot, ec);
        fs::remove_all(machinesRoot(_impl->tempRoot), ec);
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

void StandinServer::injectWireFault(const std::string &method, WireFault fault) {
    std::lock_guard lock(_impl->mutex);
    _impl->wireFaults.emplace(method, std::move(fault));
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
    _impl->publishQueue(pb::BusMessage::inputQueue, pb::BusMessage::created, id, machineUuid);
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
