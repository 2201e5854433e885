/*
 * Turns offsets into badge text and runs one machine's requests to the tool service and the
 * server. Loads go through the service, which holds the list; single refreshes and writes go
 * straight to the server's machine tool interface. Only init() turns a failure into the error
 * state, while the other tasks let it pass to their caller.
 */
#include "veltra_edit/ui/tool_management/tool/tool_model.h"

#include "dncsdk/dnc/dnc_sdk_service.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltra_edit/ui/dialogs/tool_offset_dialog.h"

#include <charconv>
#include <cmath>

namespace veltra_edit {

QString offsetValueText(double value) {
    char buffer[400];
    // Plain decimals in the range where people read them so (0.0001, not
    // 1e-04); exponents outside it. Either is the shortest that reads back.
    const double magnitude = std::fabs(value);
    // Comparisons with NaN are false, so NaN takes the general form, as infinity does.
    const bool plain = magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e21);
    const auto result = plain ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
                              : std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    // 2 is written as "2" and becomes "2.0"; 1e21 comes out as "1e+21" and is left alone because
    // of its e.
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";  // n: nan, inf stays as it is
    return QString::fromStdString(text);
}

QString offsetBadgeText(const dncsdk::pb::MachineToolOffset &offset) {
    QString value = QStringLiteral("-");
    if (offset.has_value()) {
        // NaN or infinity is no reading of the machine; saying so beats
        // showing a number that was never there.
        const double v = offset.value().value();
        value = std::isfinite(v) ? offsetValueText(v) : i18n::t().features.ravik.tooltips.invalidOffset;
    }
    return QString::fromStdString(offset.name()) + QStringLiteral(": ") + value;
}

ToolModel::ToolModel(dncsdk::pb::Machine machine, MachineToolService &service, Hooks hooks)
    : _machine(std::move(machine)), _service(service), _hooks(std::move(hooks)) {
    if (!_hooks.editOffsets) _hooks.editOffsets = showToolOffsetDialog;
}

QCoro::Task<void> ToolModel::init() {
    _busy = true;
    try {
        auto loading = _service.load(_machine.id());
        co_await std::move(loading);
    } catch (const std::exception &e) {
        _error = e.what();
    }
    _busy = false;
}

QCoro::Task<void> ToolModel::refresh() {
    auto loading = _service.load(_machine.id(), true);
    co_await std::move(loading);
    // Reached only after a successful load; if the load throws, the earlier error stays.
    _error.reset();
}

// Taken by value, so the tool lives in the coroutine's frame while the request is awaited.
QCoro::Task<void> ToolModel::refreshTool(dncsdk::pb::MachineTool tool) {
    auto refreshing = _service.sdk().machineTool()->refresh(tool.id());
    co_await std::move(refreshing);
}

QCoro::Task<void> ToolModel::refreshAllTool() {
    auto loading = _service.load(_machine.id(), true);
    co_await std::move(loading);
    // A copy read after the reload, so changes to the service's list during the awaits below
    // cannot disturb the loop.
    const std::vector<dncsdk::pb::MachineTool> tools = _service.tools(_machine.id());
    for (const auto &tool : tools) {
        auto refreshing = refreshTool(tool);
        co_await std::move(refreshing);
    }
}

QCoro::Task<void> ToolModel::editTool(dncsdk::pb::MachineTool tool) {
    auto asking = _hooks.editOffsets(tool);
    auto offsets = co_await std::move(asking);
    // Closed without saving: nothing is sent.
    if (!offsets) co_return;
    // Copied before the move below, because the same offsets are needed once the server has
    // answered.
    const std::vector<dncsdk::pb::UpdateOffset> sent = *offsets;
    auto updating = _service.sdk().machineTool()->update(tool.id(), std::move(*offsets));
    co_await std::move(updating);
    // A refused write throws at the await above, so the service takes over only accepted values.
    _service.written(tool.id(), sent);
}

}  // namespace veltra_edit
