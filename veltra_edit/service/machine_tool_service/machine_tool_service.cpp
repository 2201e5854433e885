/*
 * Caches tool lists by machine uuid: load fills an entry from the server, written patches accepted
 * offsets into it, and tools hands it out by reference. Listeners hear of a change after the map
 * holds it.
 */
#include "veltra_edit/service/machine_tool_service/machine_tool_service.h"

#include "dncsdk/dnc/dnc_sdk_service.h"
#include "veltra_edit/core/services/service_locator.h"

namespace veltra_edit {

MachineToolService::MachineToolService(dncsdk::DncSdkService *sdk)
    : _sdk(sdk ? sdk : &dncsdk::DncSdkService::instance()) {}

MachineToolService &MachineToolService::instance() {
    auto &l = locator();
    if (!l.isRegistered<MachineToolService>())
        l.registerLazySingleton<MachineToolService>([] { return std::make_unique<MachineToolService>(); });
    return l.get<MachineToolService>();
}

// `id` is taken by value because it is used again after the wait.
QCoro::Task<void> MachineToolService::load(dncsdk::pb::MachineId id, bool reload) {
    if (!reload && loaded(id)) co_return;
    auto finding = _sdk->machineTool()->find(id);
    auto tools = co_await std::move(finding);
    // An empty answer is stored too, so a machine without tools counts as loaded.
    _tools[id.uuid()] = std::move(tools);
    _listeners.notify();
}

void MachineToolService::written(const dncsdk::pb::MachineToolId &tool, const std::vector<dncsdk::pb::UpdateOffset> &offsets) {
    bool changed = false;
    for (auto &[machine, tools] : _tools) {
        for (auto &t : tools) {
            if (t.id().uuid() != tool.uuid()) continue;
            for (const auto &u : offsets) {
                for (auto &o : *t.mutable_offsets()) {
                    if (o.id().uuid() != u.id().uuid()) continue;
                    if (u.has_valuetowrite()) *o.mutable_value() = u.valuetowrite();
                    else o.clear_value();
                    // Set on a match, even if the value is the same; listeners are told once per
                    // call.
                    changed = true;
                }
            }
        }
    }
    if (changed) _listeners.notify();
}

const std::vector<dncsdk::pb::MachineTool> &MachineToolService::tools(const dncsdk::pb::MachineId &id) const {
    // Gives unknown machines something that outlives the call to refer to.
    static const std::vector<dncsdk::pb::MachineTool> none;
    const auto it = _tools.find(id.uuid());
    return it == _tools.end() ? none : it->second;
}

}  // namespace veltra_edit
