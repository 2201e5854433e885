/*
 * Connects the panel to RavikService, a panel notifier and the tab manager, and turns their
 * notifications into redraws and machine list loads. The list is made when the service is found
 * running or a start action has finished, and dropped when the service reports that it has
 * stopped. Loads run as coroutines that share _busy and _error with the start sequence. Each
 * callback and each resumed load checks _alive before it touches the model, because the model can
 * be destroyed while one is pending.
 */
#include "veltra_edit/features/ravik/right_panel/ravik_vm.h"

#include "dncsdk/dnc/dnc_sdk_service.h"
#include "shared_dnc/failures.h"
#include "shared_dnc/machines/machine_services.h"
#include "veltra_edit/core/tabs/tab_manager.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltra_edit/service/ravik_service/ravik_service.h"
#include "veltraui/dialogs/dialogs.h"

#include <spdlog/spdlog.h>

namespace veltra_edit::ravik_panel {

using i18n::t;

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
    // A service that already runs gets its list here, but no load: _ravikUpdated() loads only when
    // it makes the list itself, so initLoad() or a panel notification has to follow.
    if (_service.started()) _makeList();
    std::weak_ptr<bool> alive = _alive;
    _serviceListener = _service.addListener([this, alive] {
        if (alive.lock()) _ravikUpdated();
    });
    // Without a list this reload still runs: it clears the error and ends with _busy false.
    _panelListener = _panelNotifier.add([this, alive] {
        if (alive.lock()) veltraui::runDetached(_load(), "machine list reload");
    });
    _tabsListener = TabManager::instance().addListener([this, alive] {
        if (alive.lock()) _notify();
    });
}

RavikViewModel::~RavikViewModel() {
    // Reset first, so a callback that arrives during the teardown finds its weak pointer expired.
    // The service and the panel notifier are held by reference and must outlive this model, as
    // their handles are given back here.
    _alive.reset();
    _dropList();
    _service.removeListener(_serviceListener);
    _panelNotifier.remove(_panelListener);
    TabManager::instance().removeListener(_tabsListener);
}

std::vector<dncsdk::pb::Machine> RavikViewModel::machines() const {
    return _list ? _list->machines() : std::vector<dncsdk::pb::Machine>{};
}

std::size_t RavikViewModel::machineCount() const { return _list ? _list->size() : 0; }

const dncsdk::pb::Machine *RavikViewModel::machineAt(std::size_t index) const { return _list ? _list->at(index) : nullptr; }

QString RavikViewModel::refusal() const { return _list ? _list->refusal() : QString(); }

bool RavikViewModel::isBusy() const { return _busy || _service.busy(); }
bool RavikViewModel::started() const { return _service.started(); }

void RavikViewModel::_dropList() {
    if (!_list) return;
    // The listener goes before dispose(), so nothing the list reports while it shuts down can
    // reach _notify().
    _list->removeListener(_listListener);
    _list->dispose();
    _list.reset();
}

void RavikViewModel::_makeList() {
    _list = std::make_shared<shared_dnc::MachineListService>(shared_dnc::MachineSource::of(_service.sdk()));
    std::weak_ptr<bool> alive = _alive;
    _listListener = _list->addListener([this, alive] {
        if (alive.lock()) _notify();
    });
}

// A stop drops the list, a start without a list makes and loads one, and a change while the list
// exists only redraws.
void RavikViewModel::_ravikUpdated() {
    if (!_service.started()) {
        _dropList();
        // A stopped server offers its start again, not the last load's error.
        _error.reset();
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
    std::exception_ptr failure;
    try {
        if (_list) {
            auto loading = _list->load();
            co_await std::move(loading);
            if (!alive.lock()) co_return;
            // The service may have stopped during the await, and _ravikUpdated() has then dropped
            // the list; there is no failure left to read.
            if (_list) failure = _list->loadFailure();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Needed a second time: an exception out of the await skips the check inside the try.
    if (!alive.lock()) co_return;
    // The error is set before the busy state ends, so one notification shows both.
    _setError(failure);
    _busy = false;
    _notify();
}

QCoro::Task<void> RavikViewModel::initLoad() {
    auto loading = _load();
    co_await std::move(loading);
}

namespace {
// The failure inside the call frame's wrapper, as the server answered it.
std::exception_ptr _unwrapped(const std::exception_ptr &failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const dncsdk::GrpcException &wrapped) {
        // A wrapper that carries no inner error is returned as it is, so the result is null only
        // for a null wrapper.
        return wrapped.error() ? wrapped.error() : failure;
    } catch (...) {
        return failure;
    }
}
}  // namespace

void RavikViewModel::_setError(std::exception_ptr failure) {
    // Cleared first, so a null failure, as after a good load, leaves no error.
    _error.reset();
    if (!failure) return;
    // The client's callback has toasted the failure; the pane says in the
    // table's words why it shows no machine, and the log keeps the detail.
    QString why;
    switch (shared_dnc::failureKind(failure)) {
    case shared_dnc::FailureKind::connectionLost: why = t().features.ravik.errors.connectionLost; break;
    case shared_dnc::FailureKind::malformedAnswer: why = t().features.ravik.errors.malformedAnswer; break;
    default:
        // A live server's refusal says what the server said; anything else
        // has no words of its own for the user.
        why = dncsdk::statusCodeOf(_unwrapped(failure)) ? QString::fromUtf8(dncsdk::GrpcException(_unwrapped(failure)).what())
                                                         : t().base.error.occurred;
        break;
    }
    spdlog::warn("machine list not loaded: {}", dncsdk::errorText(failure));
    _error = why;
}

// Runs `action`, then loads the machines, and stays busy until any error dialog is done. What
// `action` throws goes to the startError hook; a failure the list itself recorded goes to _error
// and shows in the pane.
QCoro::Task<void> RavikViewModel::startRavik(std::function<QCoro::Task<void>()> action) {
    std::weak_ptr<bool> alive = _alive;
    _busy = true;
    _notify();
    // C++ allows no co_await inside a catch handler, so the exception is kept and the dialog
    // awaited after the try.
    std::exception_ptr failure;
    try {
        auto starting = action();
        co_await std::move(starting);
        if (!alive.lock()) co_return;
        // The service may have notified during `action`, in which case _ravikUpdated() has already
        // made the list and it is used again.
        if (!_list) _makeList();
        auto loading = _list->load();
        co_await std::move(loading);
        if (!alive.lock()) co_return;
        if (_list) _setError(_list->loadFailure());
    } catch (...) {
        failure = std::current_exception();
    }
    bool cancelled = false;
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const StartCancelled &) {
            cancelled = true;  // the user's own choice: nothing to tell
        } catch (...) {
        }
    }
    if (failure && !cancelled) {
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
