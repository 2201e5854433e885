#pragma once

// The three queues of one machine as the DNC server holds them: the output
// queue (programs the server processes and sends to the machine), the input
// queue (programs received from the machine) and the receiving queue (files
// the user asked the server to fetch from the machine's folders).
//
// MachineQueue keeps a local copy of the three lists, applies the server's
// queue events to them and tells its listeners; the queue screens read the
// lists directly and rebuild on every notification. Every action calls the
// server and changes nothing locally: the events bring each change back.
//
// The host supplies what depends on it (opening and saving an element's
// programs) in a subclass, and feeds the bus's queue events to
// onQueueEvent(), which drops events of other machines and events that
// arrive after dispose().
//
// Concurrency: events are applied in arrival order, but each waits for its
// Read, so a later one may finish first; the presence tests keep a list
// free of duplicates. Threading: the user-interface event loop only.

#include "code_editor/notifier/listener_list.h"
#include "dncsdk/dnc/dnc_event_bus.h"
#include "dncsdk/dnc/services/account_services.h"
#include "dncsdk/dnc/services/queue_services.h"
#include "shared_dnc/dialogs/management_dialogs.h"

#include <QCoroTask>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace dncsdk {
class DncSdkService;
}

namespace shared_dnc {

namespace pb = ::veltradnc::connect;
class MachineService;

// The server calls of the queues.
struct QueueCalls {
    dncsdk::SdkQueueInService *input = nullptr;
    dncsdk::SdkQueueOutService *output = nullptr;
    dncsdk::SdkQueueReceivingService *receiving = nullptr;
    dncsdk::SdkFileService *file = nullptr;

    static QueueCalls of(dncsdk::DncSdkService &sdk);
    static QueueCalls process();
};

// How the queue asks and tells the user; empty members take the kit's
// dialogs and toasts.
struct QueueHooks {
    // The delete confirmation; true when confirmed.
    std::function<QCoro::Task<bool>(QString text, QString mainButton)> confirmDelete;
    // A confirmation with "Oui" and "Non"; true for "Oui".
    std::function<QCoro::Task<bool>(QString text)> confirm;
    std::function<QCoro::Task<void>(QString title, QString text)> info;
    std::function<void(QString text)> warn;
    // The replace dialog; nothing when not confirmed.
    std::function<QCoro::Task<std::optional<InputQueueReplaceResponse>>(QString source, QString name, bool removalAllowed)>
        replaceDialog;
};

class MachineQueue {
public:
    MachineQueue(std::shared_ptr<MachineService> machine, QueueCalls calls = QueueCalls::process(), QueueHooks hooks = {});
    virtual ~MachineQueue();
    MachineQueue(const MachineQueue &) = delete;
    MachineQueue &operator=(const MachineQueue &) = delete;

    code_editor::ListenerHandle addListener(std::function<void()> l) { return _listeners.add(std::move(l)); }
    void removeListener(code_editor::ListenerHandle h) { _listeners.remove(h); }

    const std::shared_ptr<MachineService> &machineService() const { return _machine; }
    const pb::MachineId &machineId() const;
    const std::vector<pb::InputElement> &inputs() const { return _inputs; }
    const std::vector<pb::OutputElement> &outputs() const { return _outputs; }
    const std::vector<pb::ReceivingElement> &receivings() const { return _receivings; }
    // The message of a queue refused for its size by a reload after an
    // event; empty while every queue is kept.
    QString refusal() const;

    // Clears the three lists and reads them again, one after the other; a
    // failed List is raised and leaves the later lists empty. No
    // notification: the caller rebuilds after awaiting it.
    QCoro::Task<void> load();

    // One queue event: no id reloads that queue; deleted removes; the other
    // kinds read the element first. A failed read is raised and changes
    // nothing; otherwise the listeners are told, also when nothing changed.
    // A reloaded queue beyond the bound of load() is refused as load()
    // refuses it: that list is emptied and refusal() says why until a
    // later reload of it keeps its list.
    QCoro::Task<void> updateInput(dncsdk::BusEventType event, std::optional<pb::QueueElementId> id);
    QCoro::Task<void> updateOutput(dncsdk::BusEventType event, std::optional<pb::QueueElementId> id);
    QCoro::Task<void> updateReceiving(dncsdk::BusEventType event, std::optional<pb::QueueElementId> id);
    // What the bus hands a queue listener. Events of another machine and of
    // another data type are ignored; a failure has already been reported by
    // the client and is dropped here.
    QCoro::Task<void> onQueueEvent(dncsdk::BusDataType type, dncsdk::BusEventType event,
                                   std::optional<pb::QueueElementId> id, pb::MachineId machine);

    virtual void dispose();
    bool disposed() const { return _disposed; }
    // Expires when the queue is destroyed, for views that may outlive it.
    std::weak_ptr<int> lifetime() const { return _alive; }

    // The host's part.
    virtual QCoro::Task<void> requestSaveInput(pb::InputElement element) = 0;
    virtual QCoro::Task<void> downloadProcessInput(pb::InputElement element, bool hex) = 0;
    virtual QCoro::Task<void> downloadProcessOutput(pb::OutputElement element, bool hex) = 0;
    virtual QCoro::Task<void> downloadMachineInput(pb::InputChild child, bool hex) = 0;
    virtual QCoro::Task<void> downloadMachineOutput(pb::OutputChild child, bool hex) = 0;
    // The compare entries of an input element; without a host comparison it
    // only logs.
    virtual QCoro::Task<void> compareInput(pb::InputElement element, bool withSourceFile);
    // Whether the host can compare the element with the file it came from
    // (its source); the entry is offered only then. Without a host
    // comparison: never.
    virtual bool comparesWithSource(const pb::InputElement &element) const;

    // Element operations: one server call each (the clears and the replace
    // ask first). Failures are reported by the client and raised.
    QCoro::Task<void> removeInput(pb::QueueElementId id);
    QCoro::Task<void> clearInput();
    QCoro::Task<void> requestReplaceInput(pb::InputElement element);
    QCoro::Task<void> removeOutput(pb::QueueElementId id);
    QCoro::Task<void> clearOutput();
    QCoro::Task<void> requestTransferOutput(pb::QueueElementId id);
    QCoro::Task<void> requestTransferChildOutput(pb::QueueChildId id);
    QCoro::Task<void> cancelTransferOutput(pb::QueueElementId id);
    QCoro::Task<void> cancelTransferChildOutput(pb::QueueChildId id);
    QCoro::Task<void> requestProcessOutput(pb::QueueElementId id);
    QCoro::Task<void> toggleSplitOutput(pb::OutputElement element);
    QCoro::Task<void> appendOutputQueue(std::vector<std::string> paths);
    // Asks the server to fetch machine files into the receiving queue.
    QCoro::Task<void> removeDownload(std::vector<std::string> paths);
    QCoro::Task<void> removeReceiving(pb::QueueElementId id);
    QCoro::Task<void> cancelTransferReceiving(pb::QueueElementId id);

protected:
    void notify() const { _listeners.notify(); }
    const QueueCalls &calls() const { return _calls; }
    const QueueHooks &hooks() const { return _hooks; }

private:
    QCoro::Task<void> _confirmOverride(bool exists, bool child, std::string id);

    std::shared_ptr<MachineService> _machine;
    QueueCalls _calls;
    QueueHooks _hooks;
    code_editor::ListenerList<> _listeners;
    std::vector<pb::InputElement> _inputs;
    std::vector<pb::OutputElement> _outputs;
    std::vector<pb::ReceivingElement> _receivings;
    // Input, output and receiving, in that order.
    std::array<QString, 3> _refusals;
    bool _disposed = false;
    // Expires with the queue: an update checks it after its read.
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
};

}  // namespace shared_dnc
