#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCoroTask>

#include "dncsdk/dnc/dnc_event_bus.h"
#include "dncsdk/dnc/services/account_services.h"
#include "dncsdk/dnc/services/machine_services.h"
#include "dncsdk/dnc/services/queue_services.h"
#include "dncsdk/shared/base_sdk.h"

namespace dncsdk {

// Argument of the status event; carries nothing.
struct DncStatus {};

// The client of the DNC server: owns every DNC wrapper, signs a user in and
// out, holds the server connection stream and the event bus.
// Event-loop only. The application uses the process-wide instance();
// separate instances exist for tests, each with its own wrappers and bus.
class DncSdkService final : public BaseSdk {
public:
    DncSdkService();
    ~DncSdkService() override;

    static DncSdkService &instance();

    // Process-wide: sign-in builds the built-in administrator "ravik"
    // instead of reading the user from the server.
    static bool localMode;
    // How long sign-in waits for the server to take its connection stream.
    // A server that accepts the connection and then says nothing would
    // otherwise leave the sign-in pending for ever; past the limit it fails
    // as a server that does not answer (DEADLINE_EXCEEDED). Longer than the
    // application's own limit on a start (15 s), which tells the user first.
    std::chrono::milliseconds signInAnswerLimit{20000};

    SdkAuthService *_auth() const { return getService<SdkAuthService>(); }
    SdkNetworkService *network() const { return getService<SdkNetworkService>(); }
    SdkFileService *file() const { return getService<SdkFileService>(); }
    SdkMachineService *machine() const { return getService<SdkMachineService>(); }
    SdkMachineToolService *machineTool() const { return getService<SdkMachineToolService>(); }
    SdkMachineConfigService *machineConfig() const { return getService<SdkMachineConfigService>(); }
    SdkUserService *user() const { return getService<SdkUserService>(); }
    SdkQueueInService *inputQueue() const { return getService<SdkQueueInService>(); }
    SdkQueueOutService *outputQueue() const { return getService<SdkQueueOutService>(); }
    SdkQueueReceivingService *receivingQueue() const { return getService<SdkQueueReceivingService>(); }
    SdkProtocolService *protocol() const { return getService<SdkProtocolService>(); }
    SdkServerService *server() const { return getService<SdkServerService>(); }

    InternalDncEventBus &eventBus();

    // Absent while no token is held.
    std::optional<pb::User> loggedUser() const;

    QCoro::Task<void> signInUser(pb::UserId id, std::string token);
    QCoro::Task<void> signOutUser();

    // Status event: returns a handle for unsubscribeStatus.
    int subscribeStatus(std::function<void(const DncStatus &)> handler);
    void unsubscribeStatus(int handle);

    void addPermissionListener(std::function<void()> listener) { _permissionListeners.push_back(std::move(listener)); }

    QCoro::Task<void> _userUpdated(BusEventType type, pb::UserId id);
    void _notifyPermissionListeners();

private:
    void _broadcastStatus();
    void _startSignOut();
    void _onBusError(std::exception_ptr error);

    InternalAuthService _authService{this};
    InternalNetworkService _networkService{this};
    InternalFileService _fileService{this};
    InternalMachineService _machineService{this};
    InternalMachineToolService _machineToolService{this};
    InternalMachineConfigService _machineConfigService{this};
    InternalOrganisationService _organisationService;
    InternalOrganisationConfigService _organisationConfigService;
    InternalUserService _userService{this};
    InternalUserConfigService _userConfigService;
    InternalQueueInService _queueInService{this};
    InternalQueueOutService _queueOutService{this};
    InternalQueueReceivingService _queueReceivingService{this};
    InternalProtocolService _protocolService{this};
    InternalServerService _serverService{this};
    InternalRoleService _roleService;
    InternalPermissionService _permissionService;
    InternalEventBusService _eventBusService{this};

    std::vector<std::pair<int, std::function<void(const DncStatus &)>>> _statusHandlers;
    int _nextStatusHandle = 1;
    std::vector<std::function<void()>> _permissionListeners;
    std::optional<Completion> _signingOut;
    // While a sign-in runs, the failures of its streams are its own: it
    // reports the first one once and raises it; the streams' handlers only
    // record what they saw.
    bool _signingIn = false;
    bool _signInAbandoned = false;  // a sign-out came while signing in
    std::exception_ptr _connectionFailure;
    std::unique_ptr<InternalDncEventBus> _eventBus;
    std::optional<pb::User> _loggedUser;
    std::shared_ptr<DncStream<pb::ConnectionResponse>> _serverConnection;
    UserListener _userListener;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// Runs a task nobody awaits; its failure is written to the console instead
// of being lost or crossing the event loop.
void detachTask(QCoro::Task<void> task, std::string what);

} // namespace dncsdk
