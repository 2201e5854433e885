#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCoroTask>

#include "dncsdk/dnc/services/account_services.h"
#include "dncsdk/generated/eventbus.pb.h"

namespace dncsdk {

using BusEventType = pb::BusMessage::EventType;
using BusDataType = pb::BusMessage::DataType;

// Listeners are shared function objects and compare by identity: the same
// listener object subscribed and unsubscribed is "equal", two lambdas with
// the same body are not.
using MachineListener = std::shared_ptr<std::function<void(const std::string &topic, BusEventType, const pb::MachineId &)>>;
using OrganisationListener = std::shared_ptr<std::function<void(BusEventType, const pb::OrganisationId &)>>;
using UserListener = std::shared_ptr<std::function<void(BusEventType, const pb::UserId &)>>;
using RoleListener = std::shared_ptr<std::function<void(BusEventType, const pb::RoleId &)>>;
using NetmapListener = std::shared_ptr<std::function<void(BusEventType, const pb::NetMapId &, bool status)>>;
using QueueListener = std::shared_ptr<
    std::function<void(BusDataType, BusEventType, const std::optional<pb::QueueElementId> &, const pb::MachineId &)>>;
using FileExtractionListener = std::shared_ptr<std::function<void(BusEventType, const pb::UserId &)>>;

template <class F, class... Args>
MachineListener makeMachineListener(F f) { return std::make_shared<typename MachineListener::element_type>(std::move(f)); }
template <class F>
QueueListener makeQueueListener(F f) { return std::make_shared<typename QueueListener::element_type>(std::move(f)); }
template <class F>
UserListener makeUserListener(F f) { return std::make_shared<typename UserListener::element_type>(std::move(f)); }

// Base of the event bus: its own listeners, told after every change of the
// listener lists.
class DncEventBus {
public:
    virtual ~DncEventBus() = default;
    void addListener(std::function<void()> listener) { _busListeners.push_back(std::move(listener)); }

protected:
    void _notifyBusListeners();

private:
    std::vector<std::function<void()>> _busListeners;
};

// The server's event bus: one stream per client, its id learnt from the
// first (Metadata) item, topics subscribed while somebody listens.
// Event-loop only.
class InternalDncEventBus final : public DncEventBus {
public:
    // Receives a failure of the bus stream, or nullptr when it ended.
    using ErrorHandler = std::function<void(std::exception_ptr)>;

    InternalDncEventBus(ErrorHandler errorHandler, SdkEventBusService *service);

    QCoro::Task<void> connect();
    QCoro::Task<void> disconnect();

    QCoro::Task<void> subscribeUser(UserListener listener);
    QCoro::Task<void> subscribeMachine(MachineListener listener);
    QCoro::Task<void> subscribeQueue(QueueListener listener);
    QCoro::Task<void> unsubscribeUser(UserListener listener);
    QCoro::Task<void> unsubscribeMachine(MachineListener listener);
    QCoro::Task<void> unsubscribeQueue(QueueListener listener);

    bool isEnabled() const { return _enabled; }
    const std::optional<std::string> &streamId() const { return _streamId; }

    void _onData(const pb::ListenResponse &response);
    void _onError(std::exception_ptr error);
    void _onDone();

    SdkEventBusService *service;

private:
    template <class L>
    QCoro::Task<void> _subscribe(std::vector<L> &list, L listener, const char *topic);
    template <class L>
    QCoro::Task<void> _unsubscribe(std::vector<L> &list, L listener, const char *topic);

    ErrorHandler _errorHandler;
    std::shared_ptr<DncStream<pb::ListenResponse>> _stream;
    std::optional<std::string> _streamId;
    bool _enabled = false;
    std::optional<Completion> _ready;

    std::vector<MachineListener> _machineListeners;
    std::vector<OrganisationListener> _organisationListeners;
    std::vector<UserListener> _userListeners;
    std::vector<RoleListener> _roleListeners;
    std::vector<NetmapListener> _netmapListeners;
    std::vector<QueueListener> _queueListeners;
    std::vector<FileExtractionListener> _fileExtractionListeners;
};

} // namespace dncsdk
