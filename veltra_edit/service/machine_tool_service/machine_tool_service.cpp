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

QCoro::Task<void> MachineToolService::load(dncsdk::pb::MachineId id, bool reload) {
    if (!reload && _machineId && _machineId->uuid() == id.uuid()) co_return;
    _machineId = id;
    auto finding = _sdk->machineTool()->find(id);
    auto tools = co_await std::move(finding);
    _tools = std::move(tools);
    _listeners.notify();
}

}  // namespace veltra_edit
