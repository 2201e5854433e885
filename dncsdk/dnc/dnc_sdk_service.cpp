#include "dncsdk/dnc/dnc_sdk_service.h"

#include <QTimer>

#include <google/protobuf/util/message_differencer.h>

namespace dncsdk {

bool DncSdkService::localMode = false;

namespace {
QCoro::Task<void> _guard(QCoro::Task<void> task, std::string what) {
    try {
        co_await task;
    } catch (const std::exception &e) {
        dncConsole("[WRN] " + what + " failed: " + e.what());
    } catch (...) {
        dncConsole("[WRN] " + what + " failed");
    }
}
} // namespace

void detachTask(QCoro::Task<void> task, std::string what) {
    // The guard coroutine frees itself when it ends.
    (void)_guard(std::move(task), std::move(what));
}

DncSdkService::DncSdkService() {
    registerService(&_authService);
    registerService(&_networkService);
    registerService(&_fileService);
    registerService(&_machineService);
    registerService(&_machineToolService);
    registerService(&_machineConfigService);
    registerService(&_organisationService);
    registerService(&_organisationConfigService);
    registerService(&_userService);
    registerService(&_userConfigService);
    registerService(&_queueInService);
    registerService(&_queueOutService);
    registerService(&_queueReceivingService);
    registerService(&_protocolService);
    registerService(&_serverService);
    registerService(&_roleService);
    registerService(&_permissionService);
    registerService(&_eventBusService);
    _userListener = makeUserListener([this, alive = std::weak_ptr<bool>(_alive)](BusEventType type, const pb::UserId &id) {
        if (alive.lock()) {
            detachTask(_userUpdated(type, id), "update logged user");
        }
    });
}

DncSdkService::~DncSdkService() { _alive.reset(); }

DncSdkService &DncSdkService::instance() {
    static DncSdkService *const sdk = new DncSdkService(); // lives until the process ends
    return *sdk;
}

InternalDncEventBus &DncSdkService::eventBus() {
    if (!_eventBus) {
        _eventBus = std::make_unique<InternalDncEventBus>([this](std::exception_ptr e) { _onBusError(std::move(e)); },
                                                          getService<SdkEventBusService>());
    }
    return *_eventBus;
}

void DncSdkService::_onBusError(std::exception_ptr error) {
    if (!error) {
        error = std::make_exception_ptr(std::runtime_error(""));
    }
    // A failure while signing in belongs to the sign-in, which reports it.
    if (_signingIn) {
        return;
    }
    // One loss, one report: when a sign-out is already under way (the
    // connection stream or the bus reported first), a second failure of
    // the same loss is not reported again.
    if (!_signingOut) {
        throwErr(error);
    }
    _startSignOut();
}

std::optional<pb::User> DncSdkService::loggedUser() const {
    if (!token) {
        return std::nullopt;
    }
    return _loggedUser;
}

int DncSdkService::subscribeStatus(std::function<void(const DncStatus &)> handler) {
    _statusHandlers.emplace_back(_nextStatusHandle, std::move(handler));
    return _nextStatusHandle++;
}

void DncSdkService::unsubscribeStatus(int handle) {
    std::erase_if(_statusHandlers, [handle](const auto &h) { return h.first == handle; });
}

void DncSdkService::_broadcastStatus() {
    const DncStatus status;
    for (const auto &[handle, handler] : std::vector(_statusHandlers)) {
        handler(status);
    }
}

void DncSdkService::_startSignOut() { detachTask(signOutUser(), "sign-out"); }

QCoro::Task<void> DncSdkService::signInUser(pb::UserId id, std::string newToken) {
    std::exception_ptr failure;
    _signingIn = true;
    _signInAbandoned = false;
    _connectionFailure = nullptr;
    try {
        co_await BaseSdk::signInUser(id.uuid(), std::move(newToken));
        if (localMode) {
            pb::User user;
            *user.mutable_id() = id;
            user.set_name("ravik");
            user.set_displayname("ravik");
            user.set_administrator(true);
            _loggedUser = std::move(user);
        } else {
            _loggedUser = co_await this->user()->read();
        }
        if (_serverConnection) {
            auto old = _serverConnection;
            co_await old->cancel();
            _serverConnection.reset();
        }
        pb::ConnectionRequest request;
        request.mutable_device();
        auto stream = server()->connection(request);
        _serverConnection = stream;
        std::weak_ptr<bool> alive = _alive;
        stream->listen(
            [](const pb::ConnectionResponse &) {},
            [this, alive]() {
                if (!alive.lock()) return;
                if (_signingIn) {
                    if (!_connectionFailure)  // the limit's own failure, when it ended the stream
                        _connectionFailure =
                            std::make_exception_ptr(std::runtime_error("the server ended the connection stream"));
                    return;
                }
                _broadcastStatus();
                _startSignOut();
            },
            [this, alive](std::exception_ptr error) {
                if (!alive.lock()) return;
                if (_signingIn) {
                    _connectionFailure = error;
                    return;
                }
                _broadcastStatus();
                const bool alreadySigningOut = _signingOut.has_value();
                _startSignOut();
                if (!alreadySigningOut) {
                    throwErr(std::make_exception_ptr(ConnectionLostException(error)));
                }
            });
        // The connection stream comes first on the wire: the bus is opened
        // only once the server has taken it (or refused it).
        auto established = stream->whenEstablished();
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, [this, stream] {
            _connectionFailure = std::make_exception_ptr(StatusError(grpc::Status(
                grpc::StatusCode::DEADLINE_EXCEEDED,
                "the server took the connection but did not answer it within " +
                    std::to_string(signInAnswerLimit.count()) + " ms")));
            detachTask(stream->cancel(), "unanswered connection stream");
        });
        limit.start(signInAnswerLimit);
        co_await established;
        limit.stop();
        if (_connectionFailure) {
            std::rethrow_exception(_connectionFailure);
        }
        // The link to the server is there: its listeners learn it now, not
        // only once the bus and the user subscription are up.
        _broadcastStatus();
        co_await eventBus().connect();
        if (!localMode) {
            co_await eventBus().subscribeUser(_userListener);
        }
        if (_connectionFailure) {
            std::rethrow_exception(_connectionFailure);
        }
        _signingIn = false;
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    _signingIn = false;
    _connectionFailure = nullptr;
    // Requests of the sign-in have reported their failure already and raise
    // it wrapped; a failure of a stream (a refused token, a server that is
    // down or restarting, a bus that ended early) is reported here, once.
    bool reported = false;
    try {
        std::rethrow_exception(failure);
    } catch (const GrpcException &) {
        reported = true;
    } catch (...) {
    }
    // A sign-in given up by a sign-out (a start that got no answer) ends
    // with the cancellation of its streams: the one who gave up tells.
    if (!reported && !_signInAbandoned) {
        throwErr(failure);
        failure = std::make_exception_ptr(GrpcException(failure));
    }
    co_await signOutUser();
    std::rethrow_exception(failure);
}

QCoro::Task<void> DncSdkService::signOutUser() {
    if (_signingOut) {
        auto running = *_signingOut;
        co_await running;
        co_return;
    }
    Completion done;
    _signingOut = done;
    if (_signingIn) {
        _signInAbandoned = true;
    }
    std::exception_ptr failure;
    try {
        if (!localMode) {
            co_await eventBus().unsubscribeUser(_userListener);
        }
        co_await eventBus().disconnect();
        // A logout that fails (the server is gone: the very case of a lost
        // connection) must not keep the token and the streams alive, nor add
        // a second report to the loss; it is written to the console only.
        try {
            co_await static_cast<InternalAuthService *>(_auth())->logoutQuietly();
        } catch (const std::exception &e) {
            dncConsole(std::string("[WRN] logout failed: ") + e.what());
        }
        co_await BaseSdk::signOutUser();
        co_await StreamManager::instance().closeAllStreams();
        _loggedUser.reset();
        _serverConnection.reset();
    } catch (...) {
        failure = std::current_exception();
    }
    _signingOut.reset();
    done.complete();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<void> DncSdkService::_userUpdated(BusEventType type, pb::UserId id) {
    (void)type;
    if (!_loggedUser || !google::protobuf::util::MessageDifferencer::Equals(_loggedUser->id(), id)) {
        co_return;
    }
    try {
        auto fresh = co_await user()->read();
        bool changed = fresh.computedpermissions_size() != _loggedUser->computedpermissions_size();
        for (int i = 0; !changed && i < fresh.computedpermissions_size(); ++i) {
            changed = !google::protobuf::util::MessageDifferencer::Equals(fresh.computedpermissions(i),
                                                                          _loggedUser->computedpermissions(i));
        }
        _loggedUser = std::move(fresh);
        if (changed) {
            _notifyPermissionListeners();
        }
    } catch (const std::exception &e) {
        dncConsole(std::string("update logged user failed: ") + e.what());
    }
}

void DncSdkService::_notifyPermissionListeners() {
    for (const auto &listener : _permissionListeners) {
        listener();
    }
}

} // namespace dncsdk
