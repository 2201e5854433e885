#include "veltra_edit/service/ravik_service/ravik_service.h"

#include "dncsdk/dnc/dnc_sdk_service.h"
#include "dncsdk/shared/completion.h"
#include "ravik/ravik_ffi.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltra_edit/core/services/service_locator.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <spdlog/spdlog.h>

#include <cstdlib>
#include <memory>

namespace veltra_edit {

QCoro::Task<void> runOnOwnThread(std::function<void()> call) {
    auto failure = std::make_shared<std::exception_ptr>();
    std::unique_ptr<QThread> thread(QThread::create([call = std::move(call), failure] {
        try {
            call();
        } catch (...) {
            *failure = std::current_exception();
        }
    }));
    // Connected before the start, so that a call that ends at once is not
    // missed; delivered on this (the event loop's) thread.
    dncsdk::Completion finished;
    QObject::connect(thread.get(), &QThread::finished, thread.get(), [finished]() mutable { finished.complete(); });
    thread->start();
    co_await finished;
    thread->wait();
    if (*failure) std::rethrow_exception(*failure);
}

RavikService::RavikService(ravik::LibRavik *lib, dncsdk::DncSdkService *sdk, int port)
    : _lib(lib ? lib : &ravik::LibRavik::instance()),
      _sdk(sdk ? sdk : &dncsdk::DncSdkService::instance()),
      _port(port > 0 ? port : serverPort()) {
    // The client's status event: its connection stream came up or went. A
    // start or stop under way decides the flags itself.
    // Taken up in the next turn: the client tells the status before it
    // signs out, and listeners that drop their bus subscriptions at once
    // would send them to the lost server and add a second report.
    std::weak_ptr<bool> alive = _alive;
    _statusHandle = _sdk->subscribeStatus([this, alive](const dncsdk::DncStatus &) {
        // Only while running: a start's own sign-in tells the status too.
        if (!_started || _busy) return;
        QTimer::singleShot(0, QCoreApplication::instance(), [this, alive] {
            if (!alive.lock() || !_started || _busy) return;
            spdlog::warn("the local DNC server's connection was lost");
            _started = false;
            notifyListeners();
        });
    });
}

RavikService::~RavikService() {
    _alive.reset();
    _sdk->unsubscribeStatus(_statusHandle);
}

RavikService &RavikService::instance() {
    auto &l = locator();
    if (!l.isRegistered<RavikService>()) l.registerLazySingleton<RavikService>([] { return std::make_unique<RavikService>(); });
    return l.get<RavikService>();
}

int RavikService::serverPort() {
    const char *configured = std::getenv("VELTRA_STANDIN_DNC_PORT");
    if (configured && *configured) {
        const int port = std::atoi(configured);
        if (port > 0 && port < 65536) return port;
    }
    return defaultPort;
}

namespace {
bool _isRavikError(const std::exception_ptr &e) {
    try {
        std::rethrow_exception(e);
    } catch (const ravik::RavikException &) {
        return true;
    } catch (...) {
        return false;
    }
}
}  // namespace

// One start's wait for its sign-in: whichever comes first of the sign-in's
// end, the time limit and the user's cancel completes `decided`.
struct RavikService::StartRace {
    dncsdk::Completion decided;
    dncsdk::Completion signedIn;  // the sign-in task's own end
    bool finished = false, cancelled = false;
    std::exception_ptr failure;
    QTimer timer;
};

void RavikService::cancelStart() {
    if (!_starting) return;
    _startCancelRequested = true;
    if (!_startRace) return;  // still in the native start: ends after it
    _startRace->cancelled = true;
    _startRace->decided.complete();
}

QCoro::Task<void> RavikService::_signInBounded(std::string token) {
    if (_startCancelRequested) throw StartCancelled();
    auto race = std::make_shared<StartRace>();
    _startRace = race;
    auto signing = [](dncsdk::DncSdkService *sdk, std::string token, std::shared_ptr<StartRace> race) -> QCoro::Task<void> {
        try {
            auto inner = sdk->signInUser(dncsdk::pb::UserId(), std::move(token));
            co_await std::move(inner);
        } catch (...) {
            race->failure = std::current_exception();
        }
        race->finished = true;
        race->decided.complete();
        race->signedIn.complete();
    };
    race->timer.setSingleShot(true);
    QObject::connect(&race->timer, &QTimer::timeout, [weak = std::weak_ptr<StartRace>(race)] {
        if (auto r = weak.lock()) r->decided.complete();
    });
    race->timer.start(_startTimeout);
    dncsdk::detachTask(signing(_sdk, std::move(token), race), "local DNC sign-in");
    dncsdk::Completion decided = race->decided;
    co_await decided;
    race->timer.stop();
    if (_startRace == race) _startRace.reset();
    if (race->finished) {
        if (race->failure) std::rethrow_exception(race->failure);
        co_return;
    }
    // Neither answer nor failure: the sign-out cancels the streams the
    // sign-in waits on, which then ends with their cancellation.
    spdlog::error("local DNC server start: no sign-in answer after {} ms{}", _startTimeout.count(),
                  race->cancelled ? " (cancelled by the user)" : "");
    try {
        auto signingOut = _sdk->signOutUser();
        co_await std::move(signingOut);
    } catch (const std::exception &e) {
        spdlog::debug("sign-out after an unanswered start: {}", e.what());
    }
    dncsdk::Completion ended = race->signedIn;
    co_await ended;
    if (race->cancelled) throw StartCancelled();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(_startTimeout).count();
    throw StartTimeoutError(i18n::t().features.ravik.errors.startTimeout(QString::number(seconds)).toStdString());
}

QCoro::Task<void> RavikService::start() {
    if (_started && _lib->getServerState() == ravik::ServerState::started) {
        spdlog::debug("local DNC server start asked while it runs");
        co_return;
    }
    _busy = true;
    _started = false;
    _starting = true;
    _startCancelRequested = false;
    notifyListeners();
    std::exception_ptr failure;
    try {
        ravik::LibRavik *lib = _lib;
        auto native = runOnOwnThread([lib] { lib->startServerSync(); });
        co_await std::move(native);
    } catch (...) {
        failure = std::current_exception();
        if (_isRavikError(failure)) spdlog::error("local DNC server start failed: {}", dncsdk::errorText(failure));
    }
    if (!failure) {
        try {
            auto connecting = _sdk->connect(QStringLiteral("127.0.0.1"), _port);
            co_await std::move(connecting);
            std::string token = _lib->getAuthToken();
            auto signing = _signInBounded(std::move(token));
            co_await std::move(signing);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    _starting = false;
    if (failure) {
        _busy = false;
        notifyListeners();
        std::rethrow_exception(failure);
    }
    spdlog::info("local DNC server started on port {}, client signed in", _port);
    _started = true;
    _busy = false;
    notifyListeners();
}

QCoro::Task<void> RavikService::stop() {
    _busy = true;
    _started = false;
    notifyListeners();
    // Signed out first: a stop the user asked for is no lost connection,
    // and the client's streams and subscriptions must not fail one by one
    // against a server that goes, each with its own error report.
    if (_sdk->token) {
        try {
            auto signingOut = _sdk->signOutUser();
            co_await std::move(signingOut);
        } catch (const std::exception &e) {
            spdlog::warn("sign-out before the stop failed: {}", e.what());
        }
    }
    ravik::LibRavik *lib = _lib;
    std::exception_ptr failure;
    try {
        auto native = runOnOwnThread([lib] { lib->stopServerSync(); });
        co_await std::move(native);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && _isRavikError(failure)) spdlog::error("local DNC server stop failed: {}", dncsdk::errorText(failure));
    if (!failure) spdlog::info("local DNC server stopped");
    _busy = false;
    notifyListeners();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace veltra_edit
