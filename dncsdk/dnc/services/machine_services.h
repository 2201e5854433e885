/*
 * Declares the client's operations on machines: looking them up, changing their configuration and
 * protocol settings, handling their tools and pinging a host. Each Sdk interface states the
 * operations as QCoro tasks, and its Internal class implements them for one generated gRPC
 * service. BaseSdk holds registered wrappers as raw BaseService pointers and passes them the
 * channel in connect, so a wrapper must be registered before that call to take part. getService
 * finds a wrapper by dynamic_cast, which lets callers ask for the interface type instead of the
 * implementation.
 */
#pragma once

#include <string>
#include <vector>

#include <QCoroTask>

#include "dncsdk/generated/com.pb.h"
#include "dncsdk/generated/machine.grpc.pb.h"
#include "dncsdk/generated/machine_config.grpc.pb.h"
#include "dncsdk/generated/machine_tool.grpc.pb.h"
#include "dncsdk/generated/network.grpc.pb.h"
#include "dncsdk/generated/protocol.grpc.pb.h"
#include "dncsdk/shared/base_sdk.h"

namespace dncsdk {

namespace pb = ::veltradnc::connect;

// Offers lookups only; changes to a machine go through SdkMachineConfigService, which uses the
// same MachineId type.
class SdkMachineService : public BaseService {
public:
    virtual QCoro::Task<std::vector<pb::Machine>> find() = 0;
    virtual QCoro::Task<pb::Machine> read(pb::MachineId id) = 0;
};

class InternalMachineService final : public SdkMachineService {
public:
    // Stores the pointer and nothing more: registering with BaseSdk::registerService is a separate
    // step, and client starts out null.
    explicit InternalMachineService(BaseSdk *sdk) : sdk(sdk) {}
    // Supplies the connect and disconnect overrides that BaseService leaves pure.
    // BaseSdk::disconnect calls the latter only after the calls still running have ended.
    DNC_CLIENT_LIFECYCLE(pb::MachineService)
    QCoro::Task<std::vector<pb::Machine>> find() override;
    QCoro::Task<pb::Machine> read(pb::MachineId id) override;

    // Not owned: the BaseSdk has to outlive this wrapper and the tasks started through it.
    BaseSdk *sdk;
    std::shared_ptr<ServiceClient> client;
};

class SdkMachineConfigService : public BaseService {
public:
    virtual QCoro::Task<std::vector<pb::MachineConfig>> find() = 0;
    virtual QCoro::Task<pb::MachineConfig> read(pb::MachineId id) = 0;
    virtual QCoro::Task<void> update(pb::MachineConfig config) = 0;
    // Yields just the new id, so a caller that needs the whole configuration has to read it with
    // that id.
    virtual QCoro::Task<pb::MachineId> create(std::string name) = 0;
    virtual QCoro::Task<void> delete_(pb::MachineId id) = 0;
    // Neither enable nor disable returns the configuration, so a caller that shows the state has
    // to read it again.
    virtual QCoro::Task<void> enable(pb::MachineId id) = 0;
    virtual QCoro::Task<void> disable(pb::MachineId id) = 0;
    virtual QCoro::Task<pb::MachineId> legacyImport(std::string file, bool allowInvalidProtocol) = 0;
    // Depends on BaseSdk::connect lifting gRPC's default receive limit, which large images would
    // exceed.
    virtual QCoro::Task<std::vector<pb::Illustration>> findIllustrations() = 0;
    virtual QCoro::Task<pb::IllustrationId> uploadIllustration(pb::Illustration illustration) = 0;
    virtual QCoro::Task<void> deleteIllustration(pb::IllustrationId id) = 0;
};

// `delete` is a C++ keyword; the operation is spelt delete_.
class InternalMachineConfigService final : public SdkMachineConfigService {
public:
    explicit InternalMachineConfigService(BaseSdk *sdk) : sdk(sdk) {}
    DNC_CLIENT_LIFECYCLE(pb::MachineConfigService)
    QCoro::Task<std::vector<pb::MachineConfig>> find() override;
    QCoro::Task<pb::MachineConfig> read(pb::MachineId id) override;
    QCoro::Task<void> update(pb::MachineConfig config) override;
    QCoro::Task<pb::MachineId> create(std::string name) override;
    QCoro::Task<void> delete_(pb::MachineId id) override;
    QCoro::Task<void> enable(pb::MachineId id) override;
    QCoro::Task<void> disable(pb::MachineId id) override;
    QCoro::Task<pb::MachineId> legacyImport(std::string file, bool allowInvalidProtocol) override;
    QCoro::Task<std::vector<pb::Illustration>> findIllustrations() override;
    QCoro::Task<pb::IllustrationId> uploadIllustration(pb::Illustration illustration) override;
    QCoro::Task<void> deleteIllustration(pb::IllustrationId id) override;

    BaseSdk *sdk;
    std::shared_ptr<ServiceClient> client;
};

// The settings message of one protocol: a copy of whichever member is set.
using ProtocolMessage = std::unique_ptr<google::protobuf::Message>;

// Settings travel as the protobuf base class because their concrete type differs by protocol. A
// reader has to test the result for null and then cast it to the concrete message before using its
// fields.
class SdkProtocolService : public BaseService {
public:
    virtual QCoro::Task<std::vector<pb::ComPort>> findComPorts() = 0;
    // Absent (nullptr) when the answer has no member set.
    virtual QCoro::Task<ProtocolMessage> readMachineProtocol(pb::MachineId id, pb::ProtocolType type) = 0;
    // The message comes by reference, unlike the id. A coroutine does not copy what a reference
    // refers to, so the caller should keep the message alive until the task has finished.
    virtual QCoro::Task<void> updateMachineProtocol(pb::MachineId id, const google::protobuf::Message &protocol) = 0;
};

class InternalProtocolService final : public SdkProtocolService {
public:
    explicit InternalProtocolService(BaseSdk *sdk) : sdk(sdk) {}
    DNC_CLIENT_LIFECYCLE(pb::ProtocolService)
    QCoro::Task<std::vector<pb::ComPort>> findComPorts() override;
    QCoro::Task<ProtocolMessage> readMachineProtocol(pb::MachineId id, pb::ProtocolType type) override;
    QCoro::Task<void> updateMachineProtocol(pb::MachineId id, const google::protobuf::Message &protocol) override;

    BaseSdk *sdk;
    std::shared_ptr<ServiceClient> client;
};

class SdkMachineToolService : public BaseService {
public:
    // Unlike the find operations without arguments above, this one is limited to the tools of one
    // machine.
    virtual QCoro::Task<std::vector<pb::MachineTool>> find(pb::MachineId id) = 0;
    // Returns no tool data; the caller gets that through find.
    virtual QCoro::Task<void> refresh(pb::MachineToolId id) = 0;
    virtual QCoro::Task<void> update(pb::MachineToolId id, std::vector<pb::UpdateOffset> offsets) = 0;
};

class InternalMachineToolService final : public SdkMachineToolService {
public:
    explicit InternalMachineToolService(BaseSdk *sdk) : sdk(sdk) {}
    DNC_CLIENT_LIFECYCLE(pb::MachineToolService)
    QCoro::Task<std::vector<pb::MachineTool>> find(pb::MachineId id) override;
    QCoro::Task<void> refresh(pb::MachineToolId id) override;
    QCoro::Task<void> update(pb::MachineToolId id, std::vector<pb::UpdateOffset> offsets) override;

    BaseSdk *sdk;
    std::shared_ptr<ServiceClient> client;
};

class SdkNetworkService : public BaseService {
public:
    // The task completing is not the ping's verdict: the caller has to look into the returned
    // response.
    virtual QCoro::Task<pb::SimplePingResponse> simplePing(std::string host) = 0;
};

class InternalNetworkService final : public SdkNetworkService {
public:
    explicit InternalNetworkService(BaseSdk *sdk) : sdk(sdk) {}
    DNC_CLIENT_LIFECYCLE(pb::NetworkService)
    QCoro::Task<pb::SimplePingResponse> simplePing(std::string host) override;

    BaseSdk *sdk;
    std::shared_ptr<ServiceClient> client;
};

// French display texts of a tool's exchange state.
struct MachineToolOffsetStateExt {
    // Static, so a view can name a state without a service or a connection.
    static QString stateName(pb::MachineTool::State state);
};

} // namespace dncsdk
