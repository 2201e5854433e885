#pragma once

// ToolModel: the view model of one machine's tool management tab. It reads
// the process-wide MachineToolService (whose notifications rebuild the view)
// and asks the server to read tools again or to write offsets. Nothing
// reloads the list by itself: after a request the cards keep their states
// until the user refreshes; only the offsets of a write the server
// accepted show their written values at once.
//
// Threading: UI thread.

#include "dncsdk/dnc/services/machine_services.h"
#include "veltra_edit/service/machine_tool_service/machine_tool_service.h"

#include <QCoroTask>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace veltra_edit {

// The shortest text that reads back as the same number, ".0" added to a
// whole number (2.0, 0.125).
QString offsetValueText(double value);
// "name: value", or "name: -" without a value.
QString offsetBadgeText(const dncsdk::pb::MachineToolOffset &offset);

class ToolModel {
public:
    struct Hooks {
        // The offset dialog; none unless saved.
        std::function<QCoro::Task<std::optional<std::vector<dncsdk::pb::UpdateOffset>>>(dncsdk::pb::MachineTool)>
            editOffsets;
    };

    ToolModel(dncsdk::pb::Machine machine, MachineToolService &service, Hooks hooks = {});

    // The first load (no reload); a failure becomes the error state only.
    QCoro::Task<void> init();
    QCoro::Task<void> refresh();
    QCoro::Task<void> refreshTool(dncsdk::pb::MachineTool tool);
    // Reads the list again, then asks for each tool in turn; the first
    // failure ends the walk.
    QCoro::Task<void> refreshAllTool();
    QCoro::Task<void> editTool(dncsdk::pb::MachineTool tool);

    const dncsdk::pb::Machine &machine() const { return _machine; }
    MachineToolService &service() const { return _service; }
    bool busy() const { return _busy; }
    const std::optional<std::string> &error() const { return _error; }

private:
    dncsdk::pb::Machine _machine;
    MachineToolService &_service;
    Hooks _hooks;
    bool _busy = false;
    std::optional<std::string> _error;
};

}  // namespace veltra_edit
