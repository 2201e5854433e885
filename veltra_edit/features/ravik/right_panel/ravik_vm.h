#pragma once

// RavikViewModel: the Ravik panel's model: whether the local server runs,
// the server's machines while it does, and the machine the user opened
// (kept across a stop and a start of the server; only the back button
// drops it). Redraws (notifies) when RavikService, the tab manager or the
// machine list (the shared machine list service) notify.
//
// A machine list that could not be read shows why instead of "No machine
// configured".
//
// Threading: UI thread.

#include "dncsdk/dnc/services/machine_services.h"

#include "code_editor/notifier/listener_list.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace dncsdk {
class DncSdkService;
}

namespace veltra_edit {
class RavikService;
}

namespace shared_dnc {
class MachineListService;
}

namespace veltra_edit::ravik_panel {

class RavikViewModel {
public:
    struct Hooks {
        // The error dialog titled with the start error text.
        std::function<QCoro::Task<void>(std::exception_ptr)> startError;
    };

    RavikViewModel(RavikService &service, code_editor::ListenerList<> &panelNotifier, Hooks hooks = {});
    ~RavikViewModel();

    std::vector<dncsdk::pb::Machine> machines() const;
    // Without copying the list: the panel reads only the machines it shows.
    std::size_t machineCount() const;
    const dncsdk::pb::Machine *machineAt(std::size_t index) const;
    // The list's refusal of an absurd size; empty otherwise.
    QString refusal() const;
    bool hasMachineList() const { return bool(_list); }
    bool isBusy() const;
    bool started() const;
    RavikService &service() const { return _service; }
    const std::optional<QString> &error() const { return _error; }
    const std::optional<dncsdk::pb::MachineId> &selected() const { return _selected; }

    QCoro::Task<void> initLoad();
    QCoro::Task<void> startRavik(std::function<QCoro::Task<void>()> action);
    void select(dncsdk::pb::MachineId id);
    void closeMachine();

    code_editor::ListenerHandle addListener(std::function<void()> l) { return _listeners.add(std::move(l)); }
    void removeListener(code_editor::ListenerHandle h) { _listeners.remove(h); }

private:
    void _ravikUpdated();
    void _makeList();
    void _dropList();
    QCoro::Task<void> _load();
    // The error shown in place of the list: the table's words for a failed
    // load of the machine list, none after a load that succeeded.
    void _setError(std::exception_ptr failure);
    void _notify() { _listeners.notify(); }

    RavikService &_service;
    code_editor::ListenerList<> &_panelNotifier;
    Hooks _hooks;
    std::shared_ptr<shared_dnc::MachineListService> _list;
    code_editor::ListenerHandle _listListener = 0;
    code_editor::ListenerHandle _serviceListener = 0;
    code_editor::ListenerHandle _panelListener = 0;
    code_editor::ListenerHandle _tabsListener = 0;
    std::optional<dncsdk::pb::MachineId> _selected;
    bool _busy = false;
    std::optional<QString> _error;
    code_editor::ListenerList<> _listeners;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace veltra_edit::ravik_panel
