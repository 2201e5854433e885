/*
 * Replaces the configuration server with maps and vectors in memory, so a test can seed data, run
 * the real service code and then look at what was asked. The services write into one shared log,
 * which gives a single order across them and is also where a test plants failures. The hooks hand
 * the services to the code under test and answer its dialogs from queues the test has filled.
 * Services refer to the log and hooks point back into the server object, so that object must stay
 * in place and outlive whatever uses its hooks.
 */
#pragma once

// Server services of the configuration tests, answering from memory and
// recording the calls in order ("protocol.update", "config.read" ...).

#include "dncsdk/dnc/services/machine_services.h"
#include "dncsdk/shared/exceptions.h"
#include "shared_dnc/src/config/machine_config_service.h"

#include <QCoroSignal>
#include <QAction>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace shared_dnc::testing {

struct CallLog {
    std::vector<std::string> calls;
    // A call named here fails once with this text.
    std::map<std::string, std::string> failNext;
    // A call named here fails once as the client raises a refused call.
    std::map<std::string, grpc::Status> refuseNext;
    // A call named here waits until the gate is triggered before it
    // answers, so that a test can act while it runs.
    std::string holdOn;
    // Awaited through its triggered signal. A trigger is not remembered, so it must come while the
    // call is already waiting.
    QAction gate;
    // The call is logged before a failure is looked up, so a failed call still shows in the log.
    // The services call this inside their coroutines, so the exception reaches whoever awaits the
    // task. A name planted in both maps throws the plain error first and the refusal on the next
    // call.
    void record(const std::string &call)
    {
        calls.push_back(call);
        if (auto it = failNext.find(call); it != failNext.end()) {
            // Copied out first because erase() destroys the text; erasing before the throw is what
            // lets the next call of this name succeed.
            const std::string why = it->second;
            failNext.erase(it);
            throw std::runtime_error(why);
        }
        if (auto it = refuseNext.find(call); it != refuseNext.end()) {
            const grpc::Status status = it->second;
            refuseNext.erase(it);
            throw dncsdk::GrpcException(std::make_exception_ptr(dncsdk::StatusError(status)));
        }
    }
};

class FakeConfigs final : public dncsdk::SdkMachineConfigService {
public:
    explicit FakeConfigs(CallLog &log) : log(log) {}
    CallLog &log;
    // Keyed by uuid, and the id inside each machine should match its key: read() looks at the key,
    // update() stores under the id.
    std::map<std::string, pb::MachineConfig> machines;
    std::vector<pb::Illustration> illustrations;

    void connect(const std::shared_ptr<grpc::Channel> &) override {}
    void disconnect() override {}
    // Machines come back in the text order of their uuids, so "m10" stands before "m2".
    QCoro::Task<std::vector<pb::MachineConfig>> find() override
    {
        log.record("config.find");
        std::vector<pb::MachineConfig> out;
        for (const auto &[id, m] : machines)
            out.push_back(m);
        co_return out;
    }
    QCoro::Task<pb::MachineConfig> read(pb::MachineId id) override
    {
        log.record("config.read");
        const auto it = machines.find(id.uuid());
        if (it == machines.end())
            throw std::runtime_error("machine not found");
        // The caller edits its own copy, so a change shows in the map only after update().
        pb::MachineConfig copy = it->second;
        co_return copy;
    }
    QCoro::Task<void> update(pb::MachineConfig config) override
    {
        log.record("config.update");
        // The call is already in the log here but the map still has the old machine, so a test can
        // see the save running. holdOn is not cleared, so later updates wait as well.
        if (log.holdOn == "config.update")
            co_await qCoro(&log.gate, &QAction::triggered);
        // Also inserts: updating an unknown uuid adds the machine.
        machines[config.id().uuid()] = config;
        co_return;
    }
    // The id comes from the number of stored machines: next to a seeded "m1" the new one becomes
    // "m2".
    QCoro::Task<pb::MachineId> create(std::string name) override
    {
        log.record("config.create");
        pb::MachineConfig m;
        // g++ 12 sees an overlapping copy in the inlined "literal" + std::string; there is none.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
        m.mutable_id()->set_uuid("m" + std::to_string(machines.size() + 1));
#pragma GCC diagnostic pop
        m.set_name(name);
        machines[m.id().uuid()] = m;
        pb::MachineId id = m.id();
        co_return id;
    }
    QCoro::Task<void> delete_(pb::MachineId id) override
    {
        log.record("config.delete");
        machines.erase(id.uuid());
        co_return;
    }
    // Enabling and disabling leave the stored machine as it is; a test can check them just by the
    // log.
    QCoro::Task<void> enable(pb::MachineId) override { log.record("config.enable"); co_return; }
    QCoro::Task<void> disable(pb::MachineId) override { log.record("config.disable"); co_return; }
    QCoro::Task<pb::MachineId> legacyImport(std::string, bool) override
    {
        log.record("config.legacyImport");
        co_return pb::MachineId();
    }
    QCoro::Task<std::vector<pb::Illustration>> findIllustrations() override
    {
        log.record("config.findIllustrations");
        std::vector<pb::Illustration> out = illustrations;
        co_return out;
    }
    // The name is part of the log entry, so a test can tell uploads apart. An id sent by the
    // caller is replaced, and the illustration is appended without looking for an existing one.
    QCoro::Task<pb::IllustrationId> uploadIllustration(pb::Illustration illustration) override
    {
        log.record("config.upload:" + illustration.name());
        // g++ 12 sees an overlapping copy in the inlined "literal" + std::string; there is none.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
        illustration.mutable_id()->set_uuid("i" + std::to_string(illustrations.size() + 1));
#pragma GCC diagnostic pop
        illustrations.push_back(illustration);
        pb::IllustrationId id = illustration.id();
        co_return id;
    }
    QCoro::Task<void> deleteIllustration(pb::IllustrationId id) override
    {
        log.record("config.deleteIllustration");
        std::erase_if(illustrations, [&](const auto &i) { return i.id().uuid() == id.uuid(); });
        co_return;
    }
};

// Settings are written under the number of their field in the response and read under the protocol
// type's number, so the fake relies on those two numbers being equal for each protocol.
class FakeProtocols final : public dncsdk::SdkProtocolService {
public:
    explicit FakeProtocols(CallLog &log) : log(log) {}
    CallLog &log;
    // Stored settings by machine and type number.
    std::map<std::pair<std::string, int>, pb::ReadMachineProtocolResponse> stored;
    std::vector<pb::ComPort> ports;

    void connect(const std::shared_ptr<grpc::Channel> &) override {}
    void disconnect() override {}
    QCoro::Task<std::vector<pb::ComPort>> findComPorts() override
    {
        log.record("protocol.ports");
        std::vector<pb::ComPort> out = ports;
        co_return out;
    }
    // Gives the stored settings, or else an empty message of the type asked for. A type number
    // without a field in the response leaves the result unset.
    QCoro::Task<dncsdk::ProtocolMessage> readMachineProtocol(pb::MachineId id, pb::ProtocolType type) override
    {
        log.record("protocol.read:" + std::to_string(type));
        pb::ReadMachineProtocolResponse answer;
        if (auto it = stored.find({id.uuid(), int(type)}); it != stored.end())
            answer = it->second;
        else if (const auto *member = answer.GetDescriptor()->FindFieldByNumber(int(type)))
            answer.GetReflection()->MutableMessage(&answer, member);  // the server's empty settings
        dncsdk::ProtocolMessage out;
        const auto *oneof = answer.GetDescriptor()->FindOneofByName("protocol");
        // New() makes an empty message of the same concrete type and CopyFrom() fills it. The
        // result needs its own message because the one inside the answer dies with the answer.
        if (const auto *f = answer.GetReflection()->GetOneofFieldDescriptor(answer, oneof))
            out.reset(answer.GetReflection()->GetMessage(answer, f).New()), out->CopyFrom(answer.GetReflection()->GetMessage(answer, f));
        co_return out;
    }
    QCoro::Task<void> updateMachineProtocol(pb::MachineId id, const google::protobuf::Message &protocol) override
    {
        log.record("protocol.update");
        pb::ReadMachineProtocolResponse answer;
        const auto *f = answer.GetDescriptor()->FindFieldByName(protocolField(protocol));
        // CopyFrom() needs both messages to be of the same type, so protocolField() must name the
        // field that holds exactly this type.
        answer.GetReflection()->MutableMessage(&answer, f)->CopyFrom(protocol);
        stored[{id.uuid(), f->number()}] = answer;
        co_return;
    }
    // Names that are not listed fall through to "eip700", so a further protocol needs its own line
    // here before it can be stored.
    static std::string protocolField(const google::protobuf::Message &m)
    {
        const std::string name = m.GetDescriptor()->name();
        if (name == "ProtocolSerial") return "serial";
        if (name == "ProtocolFocas") return "focas";
        if (name == "ProtocolFtpSrv") return "ftpsrv";
        if (name == "ProtocolSmb") return "smb";
        if (name == "ProtocolLsv2") return "lsv2";
        if (name == "ProtocolTcBrother") return "tcbrother";
        return "eip700";
    }
};

class FakeNetwork final : public dncsdk::SdkNetworkService {
public:
    explicit FakeNetwork(CallLog &log) : log(log) {}
    CallLog &log;
    void connect(const std::shared_ptr<grpc::Channel> &) override {}
    void disconnect() override {}
    QCoro::Task<pb::SimplePingResponse> simplePing(std::string host) override
    {
        log.record("ping:" + host);
        pb::SimplePingResponse r;
        // Other hosts, "localhost" included, get an answer without success rather than an
        // exception.
        r.set_success(host == "127.0.0.1");
        co_return r;
    }
};

// The three fakes, and hooks that answer dialogs from queued answers.
struct FakeServer {
    // Declared before the services because they bind to it when they are constructed.
    CallLog log;
    FakeConfigs configs{log};
    FakeProtocols protocols{log};
    FakeNetwork network{log};
    // Answers are taken from the front, one for each dialog. The test must queue enough of them,
    // since front() on an empty vector is undefined.
    std::vector<std::optional<FilterType>> filterAnswers;
    std::vector<bool> deleteAnswers;
    std::vector<veltraui::DialogResponse<pb::Illustration>> illustrationAnswers;
    std::vector<std::pair<QString, QString>> toasts;
    std::vector<QString> deleteTexts;

    // The dialogs read their queues through this object, so answers queued after the hooks were
    // handed out still count.
    MachineConfigHooks hooks()
    {
        MachineConfigHooks h;
        h.config = &configs;
        h.protocol = &protocols;
        h.network = &network;
        h.createFilterDialog = [this]() -> QCoro::Task<std::optional<FilterType>> {
            auto a = filterAnswers.front();
            filterAnswers.erase(filterAnswers.begin());
            co_return a;
        };
        h.deleteConfirm = [this](QString text) -> QCoro::Task<bool> {
            deleteTexts.push_back(text);
            const bool a = deleteAnswers.front();
            deleteAnswers.erase(deleteAnswers.begin());
            co_return a;
        };
        h.illustrationDialog = [this](std::optional<pb::Illustration>) -> QCoro::Task<veltraui::DialogResponse<pb::Illustration>> {
            auto a = illustrationAnswers.front();
            illustrationAnswers.erase(illustrationAnswers.begin());
            co_return a;
        };
        h.infoToast = [this](QString t, QString d) { toasts.emplace_back(t, d); };
        return h;
    }

    // The reference stays valid while further machines are added, so a test can keep filling the
    // machine in. Nothing is logged.
    pb::MachineConfig &addMachine(const std::string &uuid, pb::ProtocolType type)
    {
        auto &m = configs.machines[uuid];
        m.mutable_id()->set_uuid(uuid);
        m.set_name("Fraiseuse");
        m.set_protocoltype(type);
        return m;
    }
};

inline pb::MachineId machineId(const std::string &uuid)
{
    pb::MachineId id;
    id.set_uuid(uuid);
    return id;
}

}  // namespace shared_dnc::testing
