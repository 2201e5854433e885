#pragma once

// MachineQueueRavik: the three queues of one machine (output, receiving,
// input) as the Ravik panel shows them, fed by the event bus's queue events
// of this machine, and the operations that turn queue files into read-only
// editor tabs and saved files.
//
// The lists are read again from the server after each event of the machine
// (a reload in flight takes the next event with it); failed reloads keep
// the previous content. Server failures have been reported by the DNC
// client's error callback.
//
// Threading: UI thread.

#include "dncsdk/dnc/dnc_event_bus.h"
#include "dncsdk/dnc/services/machine_services.h"
#include "dncsdk/dnc/services/queue_services.h"

#include "code_editor/src/notifier/listener_list.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace dncsdk {
class DncSdkService;
}

namespace veltra_edit::ravik_panel {

// The name proposed when saving a received program: a leading ":" becomes
// "O"; a name without extension takes the extension of the machine's first
// filter mask.
QString proposedSaveName(const std::string &name, const std::optional<dncsdk::pb::Machine> &machine);

class MachineQueueRavik {
public:
    struct Hooks {
        // Opens bytes as a read-only tab (id, title, hex); the file manager's.
        std::function<QCoro::Task<void>(QString id, QString title, QByteArray bytes, bool hex)> openContent;
        // The save picker with a proposed name; none when cancelled.
        std::function<QCoro::Task<std::optional<QString>>(QString name)> savePicker;
        std::function<void(QString title, QString description)> successToast;
        std::function<QCoro::Task<void>(std::exception_ptr)> errorDialog;
        // The progress dialog around a download: shown, then closed after
        // at least 1 s on screen.
        std::function<std::function<QCoro::Task<void>()>(QString title)> progress;
    };

    MachineQueueRavik(dncsdk::pb::MachineId machine, dncsdk::DncSdkService &sdk, Hooks hooks = {});
    ~MachineQueueRavik();

    void setMachine(std::optional<dncsdk::pb::Machine> machine) { _machine = std::move(machine); }

    QCoro::Task<void> load();
    void _onData(dncsdk::BusDataType type, dncsdk::BusEventType event, const std::optional<dncsdk::pb::QueueElementId> &element,
                 const dncsdk::pb::MachineId &machine);

    QCoro::Task<void> downloadProcessInput(dncsdk::pb::InputElement element, bool hex);
    QCoro::Task<void> downloadProcessOutput(dncsdk::pb::OutputElement element, bool hex);
    QCoro::Task<void> requestSaveInput(dncsdk::pb::InputElement element);
    QCoro::Task<bool> requestTransfer(dncsdk::pb::OutputElement element);
    QCoro::Task<void> fetch(std::vector<std::string> remotePaths);

    const std::vector<dncsdk::pb::OutputElement> &output() const { return _output; }
    const std::vector<dncsdk::pb::InputElement> &input() const { return _input; }
    const std::vector<dncsdk::pb::ReceivingElement> &receiving() const { return _receiving; }
    int reloads() const { return _reloads; }

    code_editor::ListenerHandle addListener(std::function<void()> l) { return _listeners.add(std::move(l)); }
    void removeListener(code_editor::ListenerHandle h) { _listeners.remove(h); }

private:
    QCoro::Task<void> _loader(QString id, QString title, std::function<QCoro::Task<QByteArray>()> download, bool hex);
    QCoro::Task<void> _reload();

    dncsdk::pb::MachineId _id;
    dncsdk::DncSdkService &_sdk;
    Hooks _hooks;
    std::optional<dncsdk::pb::Machine> _machine;
    dncsdk::QueueListener _listener;
    bool _subscribed = false;
    bool _reloading = false;
    bool _reloadAgain = false;
    int _reloads = 0;
    std::vector<dncsdk::pb::OutputElement> _output;
    std::vector<dncsdk::pb::InputElement> _input;
    std::vector<dncsdk::pb::ReceivingElement> _receiving;
    code_editor::ListenerList<> _listeners;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace veltra_edit::ravik_panel
