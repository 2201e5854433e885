#pragma once

// MachineToolService: the tools, with their offsets, of each machine, as the
// DNC server keeps them. Each machine's list is its own: a tool view shows
// and writes only the tools of its machine, whatever other tabs load.
//
// Server failures are reported by the DNC client's error callback and end
// the operation; a failed Find leaves that machine's list as it was and
// not loaded, so the next load of it asks the server again.
//
// Threading: UI thread.

#include "code_editor/notifier/listener_list.h"
#include "dncsdk/dnc/services/machine_services.h"

#include <QCoroTask>

#include <map>
#include <string>
#include <vector>

namespace dncsdk {
class DncSdkService;
}

namespace veltra_edit {

class MachineToolService {
public:
    explicit MachineToolService(dncsdk::DncSdkService *sdk = nullptr);
    static MachineToolService &instance();

    // Fetches the machine's tools when they were not loaded yet or
    // `reload` is set; otherwise does nothing.
    QCoro::Task<void> load(dncsdk::pb::MachineId id, bool reload = false);

    bool loaded(const dncsdk::pb::MachineId &id) const { return _tools.count(id.uuid()) > 0; }
    // Offsets the server accepted for a tool: its offsets in the list take
    // the written values (an offset written without a value has none), so
    // that the cards show what the machine now holds without a reload.
    void written(const dncsdk::pb::MachineToolId &tool, const std::vector<dncsdk::pb::UpdateOffset> &offsets);
    // The machine's tools in the server's order; empty until loaded.
    const std::vector<dncsdk::pb::MachineTool> &tools(const dncsdk::pb::MachineId &id) const;
    dncsdk::DncSdkService &sdk() const { return *_sdk; }

    code_editor::ListenerHandle addListener(std::function<void()> l) { return _listeners.add(std::move(l)); }
    void removeListener(code_editor::ListenerHandle h) { _listeners.remove(h); }

private:
    dncsdk::DncSdkService *_sdk;
    std::map<std::string, std::vector<dncsdk::pb::MachineTool>> _tools;  // by machine uuid
    code_editor::ListenerList<> _listeners;
};

}  // namespace veltra_edit
