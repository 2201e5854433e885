#pragma once

// RavikMachineViewModel: one machine of the Ravik panel: its machine service
// (the record, followed through the bus's machine events), its queues, and
// the actions of its header: queue the open program for sending, open the
// remote files and the tool management.
//
// Sending never sends an unsaved or stale version: a modified document is
// saved first (after asking), nothing is sent when the save is refused or
// fails, and nothing when the active tab changed or has new changes by the
// time the save is over.
//
// Threading: UI thread.

#include "veltra_edit/features/ravik/right_panel/machine_queue.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace dncsdk {
class DncSdkService;
}

namespace shared_dnc {
class MachineService;
}

namespace veltra_edit::ravik_panel {

// "veltrafs://config/" and the path with forward slashes (on POSIX without
// its leading slash).
QString queueVirtualPath(const QString &path);

// What sending reads of the active editor tab, and what it calls.
struct SendHooks {
    // The active editor tab as an identity (null: none).
    std::function<const void *()> activeTab;
    std::function<int()> paneCount;
    std::function<bool()> needSave;
    std::function<QCoro::Task<bool>()> save;
    std::function<std::optional<QString>()> activePath;
    // The save-before-queue confirmation; true for "Save and add".
    std::function<QCoro::Task<bool>()> confirmSave;
    std::function<void(QString)> errorToast;
    std::function<QCoro::Task<void>(std::vector<std::string>)> append;
};
// The hooks over the workbench's active editor tab, the kit's dialogs and
// the output queue of `machine`.
SendHooks workbenchSendHooks(dncsdk::DncSdkService &sdk, dncsdk::pb::MachineId machine);

// Queues the active document; true when it was appended.
QCoro::Task<bool> sendCurrentFile(SendHooks hooks);

class RavikMachineViewModel {
public:
    RavikMachineViewModel(dncsdk::pb::MachineId id, dncsdk::DncSdkService &sdk);
    ~RavikMachineViewModel();

    // Loads the machine; a failure has been reported by the client and
    // leaves the machine unloaded.
    QCoro::Task<void> init();

    const dncsdk::pb::MachineId &id() const { return _id; }
    const std::optional<dncsdk::pb::Machine> &machine() const;
    shared_dnc::MachineService &service() const { return *_service; }
    // The machine's name, or its id while it could not be read.
    QString name() const;
    // Made on first use: the first drawing of the queues.
    MachineQueueRavik &machineQueue();
    bool busy() const { return _busy; }

    bool canSend() const;
    bool hasRemote() const { return machine() && machine()->status().hasremotecontrol(); }
    bool hasToolManagement() const { return machine() && machine()->enabletoolmanagement(); }
    bool connected() const { return machine() && machine()->status().connected(); }

    QCoro::Task<void> sendCurrentFile();
    QCoro::Task<void> openRemote();
    QCoro::Task<void> openToolManagement();

    code_editor::ListenerHandle addListener(std::function<void()> l) { return _listeners.add(std::move(l)); }
    void removeListener(code_editor::ListenerHandle h) { _listeners.remove(h); }

private:
    dncsdk::pb::MachineId _id;
    dncsdk::DncSdkService &_sdk;
    std::shared_ptr<shared_dnc::MachineService> _service;
    code_editor::ListenerHandle _serviceListener = 0;
    std::unique_ptr<MachineQueueRavik> _queue;
    bool _busy = false;
    code_editor::ListenerList<> _listeners;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace veltra_edit::ravik_panel
