/*
 * Holds one event stream from the server and hands its messages to the listener list that fits
 * their data type. connect() opens the stream and returns once the metadata item has brought the
 * stream id, without which no topic can be subscribed. A topic is requested when its list gets a
 * first listener and given up when the last one leaves. The _enabled flag decides whether the end
 * or failure of a stream reaches the error handler.
 */
#include "dncsdk/dnc/dnc_event_bus.h"

#include <algorithm>

namespace dncsdk {

namespace {
const char *const kTopicUser = "domain.user";
const char *const kTopicMachine = "domain.machine";
const char *const kTopicQueue = "domain.queue";

// Bus messages carry ids as plain strings; this wraps one in whichever protobuf id message the
// listeners expect.
template <class Id>
Id _id(const std::string &uuid) {
    Id id;
    id.set_uuid(uuid);
    return id;
}
} // namespace

// Walks the list itself, not a copy, so a listener must not call addListener from inside its call.
void DncEventBus::_notifyBusListeners() {
    for (const auto &listener : _busListeners) {
        listener();
    }
}

InternalDncEventBus::InternalDncEventBus(ErrorHandler errorHandler, SdkEventBusService *service)
    : service(service), _errorHandler(std::move(errorHandler)) {}

QCoro::Task<void> InternalDncEventBus::connect() {
    if (_stream) {
        dncConsole("[ERR] eventbus: _stream is not null during connect");
    }
    if (_enabled) {
        dncConsole("[ERR] eventbus: already enabled during connect");
    }
    bool emptied = false;
    // Listeners of an earlier stream must go: one left in a list would make the next _subscribe
    // take the topic as already requested, and the new stream would not be subscribed to it.
    auto drop = [&](auto &list, const char *what) {
        if (!list.empty()) {
            dncConsole("[WRN] " + std::to_string(list.size()) + " " + what + " listeners during disconnect");
            list.clear();
            emptied = true;
        }
    };
    drop(_machineListeners, "machine");
    drop(_organisationListeners, "organisation");
    drop(_userListeners, "user");
    drop(_roleListeners, "role");
    drop(_queueListeners, "queue");
    drop(_fileExtractionListeners, "fileExtraction");
    drop(_netmapListeners, "netmap");

    // Cleared before the cancel, so that the old stream's end is not reported as a loss.
    _enabled = false;
    if (_stream) {
        auto old = _stream;
        co_await old->cancel();
    }
    // Until the new id arrives, _subscribe throws NoStreamException rather than using the old
    // stream's id.
    _ready.reset();
    _streamId.reset();
    _enabled = true;
    _stream = service->listen();
    // Stored before listen() installs the callbacks, so that even an early item or failure finds
    // the completion this coroutine waits on.
    Completion ready;
    _ready = ready;
    _stream->listen([this](const pb::ListenResponse &r) { _onData(r); }, [this]() { _onDone(); },
                    [this](std::exception_ptr e) { _onError(std::move(e)); });
    // Fails when the stream fails or ends before its id arrived, so that the
    // sign-in that waits here does not wait for ever.
    co_await ready;
    // Told last, so that a listener that reacts by subscribing finds the new stream id in place.
    if (emptied) {
        _notifyBusListeners();
    }
}

QCoro::Task<void> InternalDncEventBus::disconnect() {
    if (!_stream) {
        co_return;
    }
    // A wanted end is no loss: with the flag down, _onDone and _onError leave the error handler
    // alone.
    _enabled = false;
    auto stream = _stream;
    co_await stream->cancel();
    // A connect() that ran during the wait may have stored a new stream, which must stay.
    if (_stream == stream) {
        _stream.reset();
    }
}

// Before the id has arrived, a failure goes both ways: it ends the wait in connect() and, as
// _enabled is already set there, reaches the error handler too.
void InternalDncEventBus::_onError(std::exception_ptr error) {
    if (_ready && !_ready->isDone()) {
        _ready->fail(error);
    }
    if (_enabled) {
        _errorHandler(error);
    }
}

void InternalDncEventBus::_onDone() {
    if (_ready && !_ready->isDone()) {
        _ready->fail(std::make_exception_ptr(std::runtime_error("event bus ended before its stream id")));
    }
    // A null exception tells the handler that the stream ended without an error.
    if (_enabled) {
        _errorHandler(nullptr);
    }
}

void InternalDncEventBus::_onData(const pb::ListenResponse &response) {
    if (response.has_metadata()) {
        // The id is set before the wait ends, so that whoever resumes from connect() can subscribe
        // at once.
        _streamId = response.metadata().streamid();
        if (_ready) {
            _ready->complete();
        }
        return;
    }
    if (!response.has_busmessage()) {
        return;
    }
    const auto &m = response.busmessage();
    const auto event = m.eventtype();
    switch (m.datatype()) {
    case pb::BusMessage::machine:
    case pb::BusMessage::machineStatus:
    case pb::BusMessage::machineTool: {
        const auto id = _id<pb::MachineId>(m.id());
        // Each case calls a copy of its list: a listener may unsubscribe itself during the call,
        // and the copied shared pointers keep the function objects alive meanwhile.
        for (const auto &l : std::vector(_machineListeners)) (*l)(m.topic(), event, id);
        break;
    }
    case pb::BusMessage::organisation: {
        const auto id = _id<pb::OrganisationId>(m.id());
        for (const auto &l : std::vector(_organisationListeners)) (*l)(event, id);
        break;
    }
    case pb::BusMessage::inputQueue:
    case pb::BusMessage::outputQueue:
    case pb::BusMessage::receivingQueue: {
        // A queue message names its machine in refid and may lack an element: with an empty id and
        // refid "m1", listeners get nullopt and machine m1.
        std::optional<pb::QueueElementId> element;
        if (!m.id().empty()) {
            element = _id<pb::QueueElementId>(m.id());
        }
        const auto machine = _id<pb::MachineId>(m.refid());
        for (const auto &l : std::vector(_queueListeners)) (*l)(m.datatype(), event, element, machine);
        break;
    }
    case pb::BusMessage::fileExtraction: {
        // The user is taken from refid here, not from id as in the user case.
        const auto id = _id<pb::UserId>(m.refid());
        for (const auto &l : std::vector(_fileExtractionListeners)) (*l)(event, id);
        break;
    }
    case pb::BusMessage::user: {
        const auto id = _id<pb::UserId>(m.id());
        for (const auto &l : std::vector(_userListeners)) (*l)(event, id);
        break;
    }
    case pb::BusMessage::role: {
        const auto id = _id<pb::RoleId>(m.id());
        for (const auto &l : std::vector(_roleListeners)) (*l)(event, id);
        break;
    }
    case pb::BusMessage::netmap:
    case pb::BusMessage::netmapStatus: {
        const auto id = _id<pb::NetMapId>(m.id());
        // Both netmap types share one list; the flag tells listeners which of them came.
        const bool status = m.datatype() == pb::BusMessage::netmapStatus;
        for (const auto &l : std::vector(_netmapListeners)) (*l)(event, id, status);
        break;
    }
    default:
        break;
    }
}

// Only the first listener of a list costs a request; later ones share the topic. A failed request
// goes to the error handler, not to the caller.
template <class L>
QCoro::Task<void> InternalDncEventBus::_subscribe(std::vector<L> &list, L listener, const char *topic) {
    if (!_stream || !_streamId) {
        throw NoStreamException();
    }
    if (list.empty()) {
        try {
            std::vector<std::string> topics{std::string(topic)};
            co_await service->subscribe(*_streamId, std::move(topics));
        } catch (...) {
            _errorHandler(std::current_exception());
        }
    }
    list.push_back(std::move(listener));
    _notifyBusListeners();
}

// Removes one entry, found by pointer identity. A listener subscribed twice, as in [A, A], needs
// two calls, and only the second empties the list and gives up the topic.
template <class L>
QCoro::Task<void> InternalDncEventBus::_unsubscribe(std::vector<L> &list, L listener, const char *topic) {
    if (list.empty()) {
        co_return;
    }
    auto it = std::find(list.begin(), list.end(), listener);
    const bool removed = it != list.end();
    if (removed) {
        list.erase(it);
    }
    // After disconnect() has cleared _enabled, the listener is still removed but no request is
    // sent.
    if (_enabled && _stream && _streamId && list.empty()) {
        try {
            std::vector<std::string> topics{std::string(topic)};
            co_await service->unsubscribe(*_streamId, std::move(topics));
        } catch (...) {
            _errorHandler(std::current_exception());
        }
    }
    if (removed) {
        _notifyBusListeners();
    }
}

// Each pair below must name the same list and topic, because whether the list is empty stands for
// whether the topic is subscribed.
QCoro::Task<void> InternalDncEventBus::subscribeUser(UserListener l) { co_await _subscribe(_userListeners, std::move(l), kTopicUser); }
QCoro::Task<void> InternalDncEventBus::subscribeMachine(MachineListener l) { co_await _subscribe(_machineListeners, std::move(l), kTopicMachine); }
QCoro::Task<void> InternalDncEventBus::subscribeQueue(QueueListener l) { co_await _subscribe(_queueListeners, std::move(l), kTopicQueue); }
QCoro::Task<void> InternalDncEventBus::unsubscribeUser(UserListener l) { co_await _unsubscribe(_userListeners, std::move(l), kTopicUser); }
QCoro::Task<void> InternalDncEventBus::unsubscribeMachine(MachineListener l) { co_await _unsubscribe(_machineListeners, std::move(l), kTopicMachine); }
QCoro::Task<void> InternalDncEventBus::unsubscribeQueue(QueueListener l) { co_await _unsubscribe(_queueListeners, std::move(l), kTopicQueue); }

} // namespace dncsdk
