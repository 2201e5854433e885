#pragma once

// MachineToolService: the tools, with their offsets, of one machine at a
// time, as the DNC server keeps them. Every tool view reads this one list;
// the view whose model loaded last decides what all of them show.
//
// Server failures are reported by the DNC client's error callback and end
// the operation; a failed Find leaves the list as it was but the new machine
// id already stored (so a later load of it without reload fetches nothing).
//
// Threading: UI thread.

#include "code_editor/notifier/listener_list.h"
#include "dncsdk/dnc/services/machine_services.h"

#include <QCoroTask>

#include <optional>
#include <vector>

namespace dncsdk {
class DncSdkService;
}

namespace veltra_edit {

class MachineToolService {
public:
    explicit MachineToolService(dncsdk::DncSdkService *sdk = nullptr);
    static MachineToolService &instance();

    // Fetches the machine's tools when the id differs from the held one or
    // `reload` is set; otherwise does nothing.
    QCoro::Task<void> load(dncsdk::pb::MachineId id, bool reload = false);

    const std::optional<dncsdk::pb::MachineId> &machineId() const { return _machineId; }
    const std::vector<dncsdk::pb::MachineTool> &tools() const { return _tools; }
    dncsdk::DncSdkService &sdk() const { return *_sdk; }

    code_editor::ListenerHandle addListener(std::function<void()> l) { return _listeners.add(std::move(l)); }
    void removeListener(code_editor::ListenerHandle h) { _listeners.remove(h); }

private:
    dncsdk::DncSdkService *_sdk;
    std::optional<dncsdk::pb::MachineId> _machineId;
    std::vector<dncsdk::pb::MachineTool> _tools;
    code_editor::ListenerList<> _listeners;
};

}  // namespace veltra_edit
