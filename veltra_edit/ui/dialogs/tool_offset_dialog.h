#pragma once

// The manual offset editing dialog of one machine tool: one number box per
// offset, in the tool's order, starting from the offset's current value (or
// empty). Save answers an UpdateOffset, with its valueToWrite, for every
// offset whose box holds a number; an empty box (an offset the machine sent
// without a value or as no number, or one cleared) writes nothing.
// "Annuler" answers nothing. Tab moves from box to box and Enter saves.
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
// What Save sends: one UpdateOffset with its value per offset that has one.
std::vector<dncsdk::pb::UpdateOffset> toolOffsetWrites(const ToolOffsetValues &values);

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
