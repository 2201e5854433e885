/*
 * Keeps the panel's machine list together with its busy, error and selection state.
 * RavikMachineList reads the machines from the server, on request and after machine events, and
 * merges reads that overlap. RavikViewModel holds such a list while the service runs, makes it
 * when the service starts, drops it when it stops, and passes its changes on to its own listeners.
 * The weak references to _alive let a callback or a resumed coroutine notice that its object has
 * gone.
 */
#include "veltra_edit/features/ravik/src/right_panel/ravik/ravik_vm.h"

#include "dncsdk/dnc/dnc_sdk_service.h"
#include "veltra_edit/core/tabs/tab_manager.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltra_edit/service/ravik_service/ravik_service.h"
#include "veltraui/src/dialogs/dialogs.h"

namespace veltra_edit::ravik_panel {

using i18n::t;

RavikMachineList::RavikMachineList(dncsdk::DncSdkService &sdk) : _sdk(sdk) {
    std::weak_ptr<bool> alive = _alive;
    // The event's content is not used: whatever happened to a machine, the whole list is read
    // again. If that read fails, the list keeps its previous machines.
    _listener = dncsdk::makeMachineListener([this, alive](const std::string &, dncsdk::BusEventType, const dncsdk::pb::MachineId &) {
        if (!alive.lock()) return;
        auto quiet = [](RavikMachineList *self) -> QCoro::Task<void> {
            try {
                auto loading = self->load();
                co_await std::move(loading);
            } catch (...) {
            }
        };
        veltraui::runDetached(quiet(this), "machine list update");
    });
    auto subscribe = [](RavikMachineList *self, std::weak_ptr<bool> guard) -> QCoro::Task<void> {
        try {
            auto subscribing = self->_sdk.eventBus().subscribeMachine(self->_listener);
            co_await std::move(subscribing);
            // Set only after the bus has accepted the listener, so the destructor does not
            // unsubscribe one that was never registered.
            if (guard.lock()) self->_subscribed = true;
        } catch (...) {
        }
    };
    veltraui::runDetached(subscribe(this, alive), "machine list subscription");
}

RavikMachineList::~RavikMachineList() {
    // First of all, so that a callback the bus still holds finds no owner and returns.
    // Unsubscribing runs detached because a destructor cannot wait for it.
    _alive.reset();
    if (_subscribed) dncsdk::detachTask(_sdk.eventBus().unsubscribeMachine(_listener), "machine list unsubscription");
}

// Runs one read at a time. If three callers arrive during a read, they set _again together, so one
// further read follows and all three wait for its end; each thus gets a list read after its own
// call.
QCoro::Task<void> RavikMachineList::load() {
    if (_loading) {
        // The read under way takes this one with it; its end is ours.
        _again = true;
        // A copy in this coroutine's frame, since the next load puts another completion into
        // _inFlight.
        dncsdk::Completion running = *_inFlight;
        co_await running;
        co_return;
    }
    _loading = true;
    dncsdk::Completion done;
    _inFlight = done;
    std::weak_ptr<bool> alive = _alive;
    std::exception_ptr failure;
    do {
        // Cleared before the read, not after it, so a request that arrives while the read is
        // suspended is still seen at the end of the loop.
        _again = false;
        try {
            auto finding = _sdk.machine()->find();
            auto machines = co_await std::move(finding);
            if (!alive.lock()) {
                // Callers waiting on this read must be released even though the list has gone;
                // otherwise they would stay suspended.
                done.complete();
                co_return;
            }
            _machines = std::move(machines);
            _listeners.notify();
        } catch (...) {
            // Ends the loop even if another read was asked for; the waiting callers get this
            // failure through the completion.
            failure = std::current_exception();
            _again = false;
        }
    } while (_again);
    // Must come before the completion: a caller resumed by it may call load again and has to start
    // a new read, not wait on the finished one.
    _loading = false;
    if (failure) done.fail(failure);
    else done.complete();
    if (failure) std::rethrow_exception(failure);
}

RavikViewModel::RavikViewModel(RavikService &service, code_editor::ListenerList<> &panelNotifier, Hooks hooks)
    : _service(service), _panelNotifier(panelNotifier), _hooks(std::move(hooks)) {
    if (!_hooks.startError) {
        _hooks.startError = [](std::exception_ptr e) -> QCoro::Task<void> {
            veltraui::ErrorDialogOptions options;
            options.title = t().features.ravik.errors.startErrorTitle;
            auto showing = veltraui::showErrorDialog(veltraui::ErrorValue::fromException(e), options);
            co_await std::move(showing);
        };
    }
    // Only makes the list; its first read is left to initLoad.
    if (_service.started()) _makeList();
    std::weak_ptr<bool> alive = _alive;
    _serviceListener = _service.addListener([this, alive] {
        if (alive.lock()) _ravikUpdated();
    });
    _panelListener = _panelNotifier.add([this, alive] {
        if (alive.lock()) veltraui::runDetached(_load(), "machine list reload");
    });
    _tabsListener = TabManager::instance().addListener([this, alive] {
        if (alive.lock()) _notify();
    });
}

RavikViewModel::~RavikViewModel() {
    _alive.reset();
    _list.reset();
    _service.removeListener(_serviceListener);
    _panelNotifier.remove(_panelListener);
    TabManager::instance().removeListener(_tabsListener);
}

const std::vector<dncsdk::pb::Machine> &RavikViewModel::machines() const {
    // Gives the returned reference something to point to while there is no list.
    static const std::vector<dncsdk::pb::Machine> none;
    return _list ? _list->machines() : none;
}

bool RavikViewModel::isBusy() const { return _busy || _service.busy(); }
bool RavikViewModel::started() const { return _service.started(); }

void RavikViewModel::_makeList() {
    _list = std::make_unique<RavikMachineList>(_service.sdk());
    std::weak_ptr<bool> alive = _alive;
    _listListener = _list->addListener([this, alive] {
        if (alive.lock()) _notify();
    });
}

// Only the change from stopped to started makes and reads a list; later notifications of a running
// service just pass on. Stopping drops the machines with the list.
void RavikViewModel::_ravikUpdated() {
    if (!_service.started()) {
        _list.reset();
    } else if (!_list) {
        _makeList();
        veltraui::runDetached(_load(), "machine list load");
    }
    _notify();
}

QCoro::Task<void> RavikViewModel::_load() {
    std::weak_ptr<bool> alive = _alive;
    _busy = true;
    _notify();
    try {
        if (_list) {
            auto loading = _list->load();
            co_await std::move(loading);
        }
    } catch (...) {
        // Reported by the DNC client's error callback.
    }
    if (!alive.lock()) co_return;
    _busy = false;
    _notify();
}

// Unlike _load, keeps the failure's text in _error so that the panel can show it.
QCoro::Task<void> RavikViewModel::initLoad() {
    std::weak_ptr<bool> alive = _alive;
    _busy = true;
    _notify();
    try {
        if (_list) {
            auto loading = _list->load();
            co_await std::move(loading);
        }
    } catch (const std::exception &e) {
        if (alive.lock()) _error = QString::fromUtf8(e.what());
    }
    if (!alive.lock()) co_return;
    _busy = false;
    _notify();
}

QCoro::Task<void> RavikViewModel::startRavik(std::function<QCoro::Task<void>()> action) {
    std::weak_ptr<bool> alive = _alive;
    _busy = true;
    _notify();
    std::exception_ptr failure;
    try {
        auto starting = action();
        co_await std::move(starting);
        if (!alive.lock()) co_return;
        // The service's own notification may have made the list during the action; load then joins
        // the read already under way.
        if (!_list) _makeList();
        auto loading = _list->load();
        co_await std::move(loading);
    } catch (...) {
        // Carried out of the handler because co_await is not allowed inside a catch block. A
        // failed start and a failed first read end in the same dialog, and the model stays busy
        // until it is closed.
        failure = std::current_exception();
    }
    if (failure) {
        auto showing = _hooks.startError(failure);
        co_await std::move(showing);
    }
    if (!alive.lock()) co_return;
    _busy = false;
    _notify();
}

void RavikViewModel::select(dncsdk::pb::MachineId id) {
    _selected = std::move(id);
    _notify();
}

void RavikViewModel::closeMachine() {
    _selected.reset();
    _notify();
}

}  // namespace veltra_edit::ravik_panel
