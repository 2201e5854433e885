/*
 * Declares the wrappers around the DNC server's gRPC services for files, user, authentication,
 * server connection and event bus. They come in pairs: an abstract Sdk class that callers program
 * against, and a final Internal class that holds the client and sends the calls through a BaseSdk.
 * DncSdkService owns the Internal objects as members, passes itself in as their sdk and gives out
 * Sdk pointers for some of them. The wrappers at the end offer no calls and take part in
 * connecting alone.
 */
#pragma once

#include <string>
#include <vector>

#include <QCoroTask>

#include "dncsdk/generated/auth.grpc.pb.h"
#include "dncsdk/generated/eventbus.grpc.pb.h"
#include "dncsdk/generated/file.grpc.pb.h"
#include "dncsdk/generated/organisation.grpc.pb.h"
#include "dncsdk/generated/permission.grpc.pb.h"
#include "dncsdk/generated/server.grpc.pb.h"
#include "dncsdk/generated/user.grpc.pb.h"
#include "dncsdk/shared/base_sdk.h"

namespace dncsdk {

namespace pb = ::veltradnc::connect;
namespace pbfile = ::veltradnc::connect::file;

// Reached through DncSdkService::file(). Paths are plain strings at this level; the implementation
// wraps them in VirtualPath messages.
class SdkFileService : public BaseService {
public:
    virtual QCoro::Task<std::vector<pbfile::FsEntity>> readDir(std::string path) = 0;
    virtual QCoro::Task<pbfile::FsEntity> read(std::string path) = 0;
    virtual QCoro::Task<pbfile::FsEntityExist> exist(std::string path) = 0;
    virtual QCoro::Task<void> remove(bool recursive, std::string path) = 0;
    virtual QCoro::Task<std::string> activeRemotePath(pb::MachineId id) = 0;
    virtual QCoro::Task<void> setRemotePath(std::string path) = 0;
    // Not a coroutine, unlike the calls above: there is no task to await, and the caller gets
    // shared ownership of the stream.
    virtual std::shared_ptr<DncStream<pbfile::WatchEvent>> watch(std::string path) = 0;
};

class InternalFileService final : public SdkFileService {
public:
    // Must do no more than store the pointer: DncSdkService passes itself in from its member
    // initialisers, when its later members do not exist yet.
    explicit InternalFileService(BaseSdk *sdk) : sdk(sdk) {}
    DNC_CLIENT_LIFECYCLE(pbfile::FileService)
    QCoro::Task<std::vector<pbfile::FsEntity>> readDir(std::string path) override;
    QCoro::Task<pbfile::FsEntity> read(std::string path) override;
    QCoro::Task<pbfile::FsEntityExist> exist(std::string path) override;
    QCoro::Task<void> remove(bool recursive, std::string path) override;
    QCoro::Task<std::string> activeRemotePath(pb::MachineId id) override;
    QCoro::Task<void> setRemotePath(std::string path) override;
    std::shared_ptr<DncStream<pbfile::WatchEvent>> watch(std::string path) override;

    // Not owned. In DncSdkService the wrapper is a member of the very object this points to, so
    // the pointer stays valid for the wrapper's whole life.
    BaseSdk *sdk;
    std::shared_ptr<ServiceClient> client;
};

class SdkUserService : public BaseService {
public:
    virtual QCoro::Task<pb::User> read() = 0;
};

class InternalUserService final : public SdkUserService {
public:
    explicit InternalUserService(BaseSdk *sdk) : sdk(sdk) {}
    DNC_CLIENT_LIFECYCLE(pb::UserService)
    QCoro::Task<pb::User> read() override;

    BaseSdk *sdk;
    std::shared_ptr<ServiceClient> client;
};

// The quiet logout is not part of this interface, so code that goes through DncSdkService::_auth()
// sees logout alone; the other form needs the Internal class.
class SdkAuthService : public BaseService {
public:
    virtual QCoro::Task<long long> logout() = 0;
};

class InternalAuthService final : public SdkAuthService {
public:
    explicit InternalAuthService(BaseSdk *sdk) : sdk(sdk) {}
    DNC_CLIENT_LIFECYCLE(::auth::AuthService)
    // 0 without any call when there is no token.
    QCoro::Task<long long> logout() override;
    // The same call without report; sign-out uses it (the server may be gone).
    QCoro::Task<long long> logoutQuietly();

    BaseSdk *sdk;
    std::shared_ptr<ServiceClient> client;
};

class SdkServerService : public BaseService {
public:
    virtual std::shared_ptr<DncStream<pb::ConnectionResponse>> connection(pb::ConnectionRequest request) = 0;
};

class InternalServerService final : public SdkServerService {
public:
    explicit InternalServerService(BaseSdk *sdk) : sdk(sdk) {}
    DNC_CLIENT_LIFECYCLE(pb::ServerService)
    std::shared_ptr<DncStream<pb::ConnectionResponse>> connection(pb::ConnectionRequest request) override;

    BaseSdk *sdk;
    std::shared_ptr<ServiceClient> client;
};

class SdkEventBusService : public BaseService {
public:
    virtual std::shared_ptr<DncStream<pb::ListenResponse>> listen() = 0;
    // Arguments are taken by value because a coroutine can outlive the call expression; references
    // to temporaries could dangle after the first suspension.
    virtual QCoro::Task<std::vector<std::string>> subscribe(std::string streamId, std::vector<std::string> topics) = 0;
    virtual QCoro::Task<std::vector<std::string>> unsubscribe(std::string streamId,
                                                              std::vector<std::string> topics) = 0;
};

class InternalEventBusService final : public SdkEventBusService {
public:
    explicit InternalEventBusService(BaseSdk *sdk) : sdk(sdk) {}
    DNC_CLIENT_LIFECYCLE(pb::EventBusService)
    std::shared_ptr<DncStream<pb::ListenResponse>> listen() override;
    QCoro::Task<std::vector<std::string>> subscribe(std::string streamId, std::vector<std::string> topics) override;
    QCoro::Task<std::vector<std::string>> unsubscribe(std::string streamId, std::vector<std::string> topics) override;

    BaseSdk *sdk;
    std::shared_ptr<ServiceClient> client;
};

// Wrappers that only take part in connecting: they create their client and
// keep no reference to it.
class SdkOrganisationService : public BaseService {};
class SdkOrganisationConfigService : public BaseService {};
class SdkUserConfigService : public BaseService {};
class SdkRoleService : public BaseService {};
class SdkPermissionService : public BaseService {};

// DNC_CONNECT_ONLY(Role) defines InternalRoleService on top of SdkRoleService and calls
// pb::RoleService::NewStub, so the one name must fit both the Sdk class and the generated service.
// NewStub returns a unique_ptr; dropping it destroys the stub at the end of that statement, which
// is why disconnect has nothing to release.
#define DNC_CONNECT_ONLY(Name)                                                                          \
    class Internal##Name##Service final : public Sdk##Name##Service {                                   \
    public:                                                                                             \
        void connect(const std::shared_ptr<grpc::Channel> &channel) override {                          \
            (void)pb::Name##Service::NewStub(channel);                                                  \
        }                                                                                               \
        void disconnect() override {}                                                                   \
    };
// These classes have no sdk pointer, as they send no calls. A wrapper that gains a call needs the
// sdk and client members, and so a class written out like the ones above.
DNC_CONNECT_ONLY(Organisation)
DNC_CONNECT_ONLY(OrganisationConfig)
DNC_CONNECT_ONLY(UserConfig)
DNC_CONNECT_ONLY(Role)
DNC_CONNECT_ONLY(Permission)
#undef DNC_CONNECT_ONLY

} // namespace dncsdk
