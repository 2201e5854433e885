/*
 * Keeps machine lists and a single machine in step with a server, by loading them and then
 * following bus events. Service::load() runs the subclass's doLoad(), stores a failure instead of
 * passing it on, and notifies listeners. Concrete services subscribe in their constructors, and
 * events then reach their onMachineEvent(), which reloads everything or re-reads one machine. Load
 * and event coroutines may outlive their service, so after a co_await they check a weak reference
 * to _alive before touching members.
 */
#include "shared_dnc/machines/machine_services.h"

#include "dncsdk/dnc/dnc_sdk_service.h"
#include "shared_dnc/dialogs/management_dialogs.h"
#include "shared_dnc/limits.h"
#include "veltraui/toast/toast.h"

#include <QFile>
#include <QFileInfo>
#include <spdlog/spdlog.h>

#include <stdexcept>

namespace shared_dnc {

namespace {

// Machine messages hold no maps, so equal messages serialise alike.
bool sameMachine(const pb::Machine &a, const pb::Machine &b) { return a.SerializeAsString() == b.SerializeAsString(); }

const char *eventName(dncsdk::BusEventType event)
{
    switch (event) {
    case pb::BusMessage::undefined: return "undefined";
    case pb::BusMessage::created: return "created";
    case pb::BusMessage::updated: return "updated";
    case pb::BusMessage::deleted: return "deleted";
    case pb::BusMessage::reordered: return "reordered";
    case pb::BusMessage::other: return "other";
    default: return "unknown";
    }
}

// These events change which machines are listed or their order, so the list services answer them
// with a full reload instead of patching one entry.
bool structural(dncsdk::BusEventType event)
{
    return event == pb::BusMessage::created || event == pb::BusMessage::deleted || event == pb::BusMessage::reordered;
}

// A list past the bound keeps its first machines, in the server's order, and
// raises the note that says how many there were: the pane shows both, so
// that the real machines among them stay at hand.
template <class T>
void keepWithinBound(std::vector<T> &kept, std::vector<T> found)
{
    const std::size_t count = found.size();
    if (count > maxMachines)
        found.erase(found.begin() + static_cast<std::ptrdiff_t>(maxMachines), found.end());
    // Stored before the throw, so the trimmed list is in place when load() turns TooLarge into the
    // refusal text. A count equal to maxMachines raises nothing.
    kept = std::move(found);
    if (count > maxMachines)
        throw TooLarge(tooManyMachinesText(count));
}

}  // namespace

bool sameId(const pb::MachineId &a, const pb::MachineId &b) { return a.uuid() == b.uuid(); }

// Keeps the plain addresses of the bus and the client, so sdk must outlive the services built on
// this source.
MachineSource MachineSource::of(dncsdk::DncSdkService &sdk)
{
    return MachineSource{sdk.machine(), sdk.machineConfig(), &sdk.eventBus(), &sdk};
}

MachineSource MachineSource::process() { return of(dncsdk::DncSdkService::instance()); }

Service::Service(MachineSource source) : _source(source) {}

Service::~Service()
{
    if (!_disposed)
        dispose();
}

void Service::subscribe()
{
    // A source without a bus gives a service that receives no events and changes only through
    // direct calls.
    if (!_source.bus)
        return;
    std::weak_ptr<int> alive = _alive;
    _subscription = dncsdk::makeMachineListener(
        [this, alive](const std::string &topic, dncsdk::BusEventType event, const pb::MachineId &id) {
            // The order matters: _disposed is read through the captured this, which is valid only
            // while _alive has not expired.
            if (alive.expired() || _disposed)
                return;
            dncsdk::detachTask(onMachineEvent(topic, event, id), "machine event");
        });
    dncsdk::detachTask(_source.bus->subscribeMachine(_subscription), "subscribe machine events");
}

// What doLoad() throws does not reach the caller: TooLarge becomes the refusal text, anything else
// the stored exception. Listeners are notified at the start and again once the outcome is known.
QCoro::Task<void> Service::load()
{
    std::weak_ptr<int> alive = _alive;
    notify();
    QString refusal;
    std::exception_ptr failure;
    try {
        co_await doLoad();
    } catch (const TooLarge &e) {
        refusal = e.message();
        spdlog::warn("list refused: {}", refusal.toStdString());
    } catch (...) {
        // Already reported once by the client's error callback.
        failure = std::current_exception();
    }
    // The outcome waits in locals until here because the service may be destroyed or disposed
    // while doLoad() is suspended. Both members are written together, so a successful load clears
    // what an earlier one left.
    if (!alive.expired() && !_disposed) {
        _refusal = refusal;
        _loadFailure = failure;
        notify();
    }
}

// A null error clears the previous one; listeners are notified either way.
void Service::setError(std::exception_ptr error)
{
    _lastError = error;
    notify();
}

void Service::dispose()
{
    if (_disposed)
        return;
    // Set first, so that events arriving while the detached unsubscribe is still under way are
    // ignored by the listener.
    _disposed = true;
    if (_subscription && _source.bus)
        dncsdk::detachTask(_source.bus->unsubscribeMachine(_subscription), "unsubscribe machine events");
    _subscription.reset();
    _listeners = {};
}

// --- MachineConfigListService ---------------------------------------------

MachineConfigListHooks MachineConfigListHooks::standard()
{
    MachineConfigListHooks h;
    h.createMachineDialog = [] { return showCreateMachineDialog(); };
    h.importDialog = [] { return showImportLegacyMachineDialog(); };
    h.readFile = [](const QString &path) {
        QFile file(path);
        // Failure travels as an exception carrying Qt's reason, which importLegacyMachine()
        // catches and shows in its error toast.
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(file.errorString().toStdString());
        return file.readAll().toStdString();
    };
    h.errorToast = [](QString title, QString description) { veltraui::showErrorToast(title, description); };
    h.successToast = [](QString title) { veltraui::showSuccessToast(title); };
    return h;
}

MachineConfigListService::MachineConfigListService(MachineSource source, MachineConfigListHooks hooks)
    : Service(source), _hooks(std::move(hooks))
{
    // Construction only subscribes; the list stays empty until load() is called or an event causes
    // one.
    subscribe();
}

QCoro::Task<void> MachineConfigListService::doLoad()
{
    std::weak_ptr<int> alive = _alive;
    std::vector<pb::MachineConfig> found;
    try {
        found = co_await _source.machineConfig->find();
    } catch (...) {
        // A failed find empties the list, so old machines do not stand beside the failure that
        // load() stores from the rethrow.
        if (!alive.expired())
            _machines.clear();
        throw;
    }
    if (alive.expired())
        co_return;
    keepWithinBound(_machines, std::move(found));
}

QCoro::Task<void> MachineConfigListService::onMachineEvent(std::string, dncsdk::BusEventType event, pb::MachineId id)
{
    std::weak_ptr<int> alive = _alive;
    if (structural(event)) {
        co_await load();
        co_return;
    }
    if (event != pb::BusMessage::updated)
        co_return;
    const auto it = std::find_if(_machines.begin(), _machines.end(), [&](const auto &m) { return sameId(m.id(), id); });
    // An update for a machine not in the list cannot be patched in, so the whole list is loaded.
    if (it == _machines.end()) {
        co_await load();
        co_return;
    }
    // Copied out because the iterator may be invalid once the read below has suspended.
    pb::MachineId wanted = it->id();
    pb::MachineConfig read = co_await _source.machineConfig->read(wanted);
    if (alive.expired() || disposed())
        co_return;
    // The list may have changed while the read was on its way.
    const auto again = std::find_if(_machines.begin(), _machines.end(), [&](const auto &m) { return sameId(m.id(), wanted); });
    // If the machine left the list meanwhile, the read result is dropped rather than added back.
    if (again != _machines.end())
        *again = std::move(read);
    notify();
}

// The request is the opposite of the state last read into the list: a machine listed as enabled is
// sent disable(). An id that is not listed does nothing.
QCoro::Task<void> MachineConfigListService::toggleMachineActivation(pb::MachineId id)
{
    const auto it = std::find_if(_machines.begin(), _machines.end(), [&](const auto &m) { return sameId(m.id(), id); });
    if (it == _machines.end())
        co_return;
    pb::MachineId target = it->id();
    // The list follows through the server's update event.
    if (it->enabled())
        co_await _source.machineConfig->disable(target);
    else
        co_await _source.machineConfig->enable(target);
}

// A cancelled dialog or one without data creates nothing. The list is not touched here; the
// created event reloads it, and the callback may run before that.
QCoro::Task<void> MachineConfigListService::newMachine(std::function<void(const pb::MachineId &)> callback)
{
    const auto answer = co_await _hooks.createMachineDialog();
    if (!answer.confirmed || !answer.data)
        co_return;
    std::string name = answer.data->toStdString();
    pb::MachineId created = co_await _source.machineConfig->create(name);
    if (callback)
        callback(created);
}

// Files are imported one after another, stopping at the first failure. With three files and a
// failure on the second, the third is not tried, the error toast names the second, and the success
// toast still reports one import.
QCoro::Task<void> MachineConfigListService::importLegacyMachine()
{
    std::weak_ptr<int> alive = _alive;
    const auto answer = co_await _hooks.importDialog();
    if (!answer.confirmed || !answer.data || alive.expired())
        co_return;
    const ImportLegacyMachineData data = *answer.data;
    int imported = 0;
    for (const QString &path : data.files) {
        const QString name = QFileInfo(path).fileName();
        std::optional<QString> failure;
        std::string bytes;
        try {
            bytes = _hooks.readFile(path);
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
        if (!failure) {
            // The refusal is told here once, with the file it concerns,
            // instead of the client's bare notice.
            dncsdk::BaseSdk *sdk = _source.client;
            // Remembers whether error reporting was already off, so the code below turns it back
            // on only if this import turned it off.
            const bool wasDisabled = sdk && sdk->errorsDisabled;
            if (sdk)
                sdk->disableOnError();
            try {
                // The new machine arrives through its created event.
                co_await _source.machineConfig->legacyImport(std::move(bytes), data.allowInvalidProtocol);
                ++imported;
            } catch (const std::exception &e) {
                failure = QString::fromUtf8(e.what());
            }
            if (sdk && !wasDisabled)
                sdk->enableOnError();
        }
        if (failure && _hooks.errorToast)
            _hooks.errorToast(QStringLiteral("Import impossible: ") + name, *failure);
        if (alive.expired())
            co_return;
        if (failure)
            break;
    }
    if (imported > 0 && _hooks.successToast)
        _hooks.successToast(imported == 1 ? QStringLiteral("1 machine importée") : QStringLiteral("%1 machines importées").arg(imported));
}

// --- MachineListService ----------------------------------------------------

MachineListService::MachineListService(MachineSource source) : Service(source) { subscribe(); }

QCoro::Task<void> MachineListService::doLoad()
{
    std::weak_ptr<int> alive = _alive;
    std::vector<pb::Machine> found;
    try {
        found = co_await _source.machine->find();
    } catch (...) {
        // Unlike an overlong list, which keeps its first machines, a failed find leaves nothing.
        if (!alive.expired())
            _machines.clear();
        throw;
    }
    if (alive.expired())
        co_return;
    keepWithinBound(_machines, std::move(found));
}

QCoro::Task<void> MachineListService::onMachineEvent(std::string, dncsdk::BusEventType event, pb::MachineId id)
{
    std::weak_ptr<int> alive = _alive;
    if (structural(event)) {
        co_await load();
        co_return;
    }
    if (event != pb::BusMessage::updated)
        co_return;
    const auto it = std::find_if(_machines.begin(), _machines.end(), [&](const auto &m) { return sameId(m.id(), id); });
    // A machine removed below because it was disabled is no longer found when it is updated again;
    // the reload then decides whether it is listed.
    if (it == _machines.end()) {
        co_await load();
        co_return;
    }
    pb::MachineId wanted = it->id();
    pb::Machine read = co_await _source.machine->read(wanted);
    if (alive.expired() || disposed())
        co_return;
    const auto again = std::find_if(_machines.begin(), _machines.end(), [&](const auto &m) { return sameId(m.id(), wanted); });
    if (again != _machines.end()) {
        // The position is taken before erase() invalidates the iterator. With A, B, C and an
        // update for B, it is 1: B is erased and its new version inserted at 1, or, if now
        // disabled, left out, giving A, C.
        const auto at = again - _machines.begin();
        _machines.erase(again);
        if (read.enabled())
            _machines.insert(_machines.begin() + at, std::move(read));
    }
    notify();
}

// --- MachineService ----------------------------------------------------------

MachineService::MachineService(pb::MachineId machineId, MachineSource source)
    : Service(source), _machineId(std::move(machineId))
{
    subscribe();
}

// If the read throws, the machine read earlier stays and load() stores the failure. A disabled
// machine is still stored, but with an error beside it; reading it as enabled clears that error.
QCoro::Task<void> MachineService::doLoad()
{
    std::weak_ptr<int> alive = _alive;
    pb::MachineId id = _machineId;
    pb::Machine read = co_await _source.machine->read(id);
    if (alive.expired())
        co_return;
    // An unchanged machine is not reassigned, so the stored object stays as it is across repeated
    // loads.
    if (!_machine || !sameMachine(*_machine, read))
        _machine = std::move(read);
    if (_machine->enabled())
        setError(nullptr);
    else
        setError(std::make_exception_ptr(std::runtime_error("machine has been disabled")));
}

QCoro::Task<void> MachineService::onMachineEvent(std::string topic, dncsdk::BusEventType event, pb::MachineId id)
{
    if (!sameId(id, _machineId))
        co_return;
    std::weak_ptr<int> alive = _alive;
    if (event == pb::BusMessage::deleted) {
        // The last machine read stays in _machine; the error alone marks the deletion.
        setError(std::make_exception_ptr(std::runtime_error("machine has been deleted")));
        co_return;
    }
    if (event != pb::BusMessage::updated) {
        spdlog::info("machine service: ignored event: {}", eventName(event));
        co_return;
    }
    // Updates on other topics may change any field, including whether the machine is enabled, so
    // they go through load(), which also sets or clears the error.
    if (topic != "domain.machine.status.updated") {
        co_await load();
        co_return;
    }
    pb::MachineId wanted = _machineId;
    pb::Machine read = co_await _source.machine->read(wanted);
    if (alive.expired() || disposed())
        co_return;
    // Only the status is merged; other fields and the error keep their values from the last load.
    // Before a first successful load there is no machine to merge into, so the status is dropped,
    // though listeners are still notified.
    if (_machine)
        *_machine->mutable_status() = read.status();
    notify();
}

}  // namespace shared_dnc
