#pragma once

// The manual offset editing dialog of one machine tool: one number box per
// offset, in the tool's order, starting from the offset's current value (or
// empty). Save answers an UpdateOffset for every offset, changed or not,
// with valueToWrite set only where the box holds a number; "Annuler" answers
// nothing.
//
// Threading: UI thread.

#include "dncsdk/dnc/services/machine_services.h"
#include "veltraui/dialogs/dialogs.h"

#include <QCoroTask>

#include <optional>
#include <utility>
#include <vector>

namespace veltra_edit {

// Each offset of the tool with the value to write, in the tool's order.
using ToolOffsetValues = std::vector<std::pair<dncsdk::pb::MachineToolOffset, std::optional<double>>>;

ToolOffsetValues initialToolOffsetValues(const dncsdk::pb::MachineTool &tool);
std::vector<dncsdk::pb::UpdateOffset> toolOffsetUpdates(const ToolOffsetValues &values);

class ToolOffsetDialog : public veltraui::DialogWidget<std::vector<dncsdk::pb::UpdateOffset>> {
public:
    explicit ToolOffsetDialog(dncsdk::pb::MachineTool tool) : _tool(std::move(tool)) {}
    QWidget *build(Cancel cancel, Confirm confirm) override;

private:
    dncsdk::pb::MachineTool _tool;
};

// Not dismissible by a click outside; none unless saved.
QCoro::Task<std::optional<std::vector<dncsdk::pb::UpdateOffset>>> showToolOffsetDialog(dncsdk::pb::MachineTool tool);

}  // namespace veltra_edit
