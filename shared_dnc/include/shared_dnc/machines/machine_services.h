#pragma once

// The services behind the machine lists of the management screens and the
// Ravik panel: each loads its data through the DNC client, keeps it, follows
// the machine events of the server's event bus and tells its listeners, on
// which the views rebuild. Screens never change a service's data: they ask
// the server, and the server's events bring the change back.
//
// Load pattern: load() notifies, runs doLoad(), swallows its failure (the
// client has already reported it once) and notifies again.
//
// Subscriptions: a service subscribes its machine handler when created and
// unsubscribes in dispose(). Both are asynchronous on the bus; an event that
// arrives after dispose() is dropped.
//
// Threading: the user-interface event loop only.

#include "code_editor/notifier/listener_list.h"
#include "dncsdk/dnc/dnc_event_bus.h"
#include "dncsdk/dnc/services/machine_services.h"
#include "shared_dnc/dialogs/management_dialogs.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dncsdk {
class BaseSdk;
class DncSdkService;
}

namespace shared_dnc {

namespace pb = ::veltradnc::connect;

// Where the services send their calls and take their events from. A null
// bus means no events (tests feed the handlers themselves).
struct MachineSource {
    dncsdk::SdkMachineService *machine = nullptr;
    dncsdk::SdkMachineConfigService *machineConfig = nullptr;
    dncsdk::InternalDncEventBus *bus = nullptr;
    // Whose error notices a legacy import holds back while it names the
    // refused file itself; null: none held back.
    dncsdk::BaseSdk *client = nullptr;

    static MachineSource of(dncsdk::DncSdkService &sdk);
    // The process-wide client.
    static MachineSource process();
};

class Service {
public:
    virtual ~Service();
    Service(const Service &) = delete;
    Service &operator=(const Service &) = delete;

    code_editor::ListenerHandle addListener(std::function<void()> l) { return _listeners.add(std::move(l)); }
    void removeListener(code_editor::ListenerHandle h) { _listeners.remove(h); }

    // Never fails.
    QCoro::Task<void> load();
    // Only notifies; the error is kept for whoever wants to show it.
    void setError(std::exception_ptr error);
    std::exception_ptr lastError() const { return _lastError; }
    // The message of the last load when it refused a list for its size;
    // empty after a load that kept its list.
    const QString &refusal() const { return _refusal; }
    // The failure of the last load (the client has reported it already),
    // for a view that must not show an empty list as if it were the
    // server's answer; none after a load that succeeded or refused its list.
    std::exception_ptr loadFailure() const { return _loadFailure; }
    virtual void dispose();

    // The machine events, as the bus hands them to machine listeners.
    virtual QCoro::Task<void> onMachineEvent(std::string topic, dncsdk::BusEventType event, pb::MachineId id) = 0;

protected:
    explicit Service(MachineSource source);
    virtual QCoro::Task<void> doLoad() = 0;
    void notify() const { _listeners.notify(); }
    // Subscribes onMachineEvent; called by the subclasses' constructors.
    void subscribe();
    bool disposed() const { return _disposed; }

    MachineSource _source;
    // Expires with the service: a handler checks it after every await.
    std::shared_ptr<int> _alive = std::make_shared<int>(0);

private:
    code_editor::ListenerList<> _listeners;
    dncsdk::MachineListener _subscription;
    std::exception_ptr _lastError;
    QString _refusal;
    std::exception_ptr _loadFailure;
    bool _disposed = false;
};

// What the configuration list asks of the user and the file system.
struct MachineConfigListHooks {
    std::function<QCoro::Task<veltraui::DialogResponse<QString>>()> createMachineDialog;
    std::function<QCoro::Task<veltraui::DialogResponse<ImportLegacyMachineData>>()> importDialog;
    // Reads a legacy file picked by the user; fails with a readable reason.
    std::function<std::string(const QString &path)> readFile;
    std::function<void(QString title, QString description)> errorToast;
    std::function<void(QString title)> successToast;
    static MachineConfigListHooks standard();
};

class MachineConfigListService final : public Service {
public:
    explicit MachineConfigListService(MachineSource source = MachineSource::process(),
                                      MachineConfigListHooks hooks = MachineConfigListHooks::standard());

    std::vector<pb::MachineConfig> machines() const { return _machines; }
    std::size_t size() const { return _machines.size(); }
    // One configuration by position, for views that build rows on demand;
    // null past the end.
    const pb::MachineConfig *at(std::size_t index) const { return index < _machines.size() ? &_machines[index] : nullptr; }

    QCoro::Task<void> toggleMachineActivation(pb::MachineId id);
    // Asks for a name; the callback gets the new machine's id.
    QCoro::Task<void> newMachine(std::function<void(const pb::MachineId &)> callback);
    // Reads and sends the chosen legacy files one at a time; the first file
    // that cannot be read or that the server refuses is named with the
    // reason and ends the import (the files after it are not tried).
    QCoro::Task<void> importLegacyMachine();

    QCoro::Task<void> onMachineEvent(std::string topic, dncsdk::BusEventType event, pb::MachineId id) override;

protected:
    QCoro::Task<void> doLoad() override;

private:
    MachineConfigListHooks _hooks;
    std::vector<pb::MachineConfig> _machines;
};

class MachineListService final : public Service {
public:
    explicit MachineListService(MachineSource source = MachineSource::process());

    std::vector<pb::Machine> machines() const { return _machines; }
    std::size_t size() const { return _machines.size(); }
    const pb::Machine *at(std::size_t index) const { return index < _machines.size() ? &_machines[index] : nullptr; }

    // A machine that an update reports disabled leaves the list.
    QCoro::Task<void> onMachineEvent(std::string topic, dncsdk::BusEventType event, pb::MachineId id) override;

protected:
    QCoro::Task<void> doLoad() override;

private:
    std::vector<pb::Machine> _machines;
};

class MachineService final : public Service {
public:
    explicit MachineService(pb::MachineId machineId, MachineSource source = MachineSource::process());

    const pb::MachineId &machineId() const { return _machineId; }
    const std::optional<pb::Machine> &machine() const { return _machine; }
    bool connected() const { return _machine && _machine->status().connected(); }

    // Events of other machines are ignored.
    QCoro::Task<void> onMachineEvent(std::string topic, dncsdk::BusEventType event, pb::MachineId id) override;

protected:
    QCoro::Task<void> doLoad() override;

private:
    const pb::MachineId _machineId;
    std::optional<pb::Machine> _machine;
};

bool sameId(const pb::MachineId &a, const pb::MachineId &b);

}  // namespace shared_dnc
