#pragma once

// MachineQueueRavik: the program's machine queue. The shared queue holds
// the lists and the server actions; this part follows the bus's queue
// events of the machine and turns the queues' files into read-only editor
// tabs and saved files.
//
// Threading: UI thread.

#include "shared_dnc/queues/machine_queue.h"

#include "dncsdk/dnc/dnc_event_bus.h"
#include "dncsdk/dnc/services/machine_services.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace veltra_edit::ravik_panel {

// The name proposed when saving a received program: a leading ":" becomes
// "O"; a name without extension takes the extension of the machine's first
// filter mask.
QString proposedSaveName(const std::string &name, const std::optional<dncsdk::pb::Machine> &machine);

class MachineQueueRavik final : public shared_dnc::MachineQueue {
public:
    // Empty members take the file manager and the kit's dialogs.
    struct Hooks {
        // Opens bytes as a read-only tab (id, title, hex).
        std::function<QCoro::Task<void>(QString id, QString title, QByteArray bytes, bool hex)> openContent;
        // The save picker with a proposed name; none when cancelled.
        std::function<QCoro::Task<std::optional<QString>>(QString name)> savePicker;
        std::function<void(QString title, QString description)> successToast;
        std::function<QCoro::Task<void>(std::exception_ptr)> errorDialog;
        // Shows the progress dialog of a download and gives its close,
        // which keeps it at least 1 s on screen.
        std::function<std::function<QCoro::Task<void>()>(QString title)> progress;
    };

    // A null bus: no events (tests hand them to _onData).
    MachineQueueRavik(std::shared_ptr<shared_dnc::MachineService> machine, shared_dnc::QueueCalls calls,
                      dncsdk::InternalDncEventBus *bus, Hooks hooks = {}, shared_dnc::QueueHooks queueHooks = {});
    ~MachineQueueRavik() override;

    // The bus's queue listener: the update runs detached, and its failure
    // leaves the lists as they were.
    void _onData(dncsdk::BusDataType type, dncsdk::BusEventType event, const std::optional<dncsdk::pb::QueueElementId> &element,
                 const dncsdk::pb::MachineId &machine);

    QCoro::Task<void> requestSaveInput(dncsdk::pb::InputElement element) override;
    QCoro::Task<void> downloadProcessInput(dncsdk::pb::InputElement element, bool hex) override;
    QCoro::Task<void> downloadProcessOutput(dncsdk::pb::OutputElement element, bool hex) override;
    QCoro::Task<void> downloadMachineInput(dncsdk::pb::InputChild child, bool hex) override;
    QCoro::Task<void> downloadMachineOutput(dncsdk::pb::OutputChild child, bool hex) override;

    void dispose() override;

private:
    QCoro::Task<void> _loader(QString id, QString title, std::function<QCoro::Task<QByteArray>()> download, bool hex);

    Hooks _hooks;
    dncsdk::InternalDncEventBus *_bus;
    dncsdk::QueueListener _listener;
    bool _subscribed = false;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace veltra_edit::ravik_panel
