#include "veltra_edit/features/tool_threading/calculator_feature.h"

#include "veltraui/dialogs/dialogs.h"

namespace veltra_edit {

QCoro::Task<void> CalculatorFeature::openDialog() {
    if (_open) co_return;
    _open = true;
    notifyMenuListener();
    std::exception_ptr failure;
    try {
        auto shown = _show();
        co_await std::move(shown);
    } catch (...) {
        failure = std::current_exception();
    }
    // A failed dialog must not leave the entry disabled for the rest of the run.
    _open = false;
    notifyMenuListener();
    if (failure) std::rethrow_exception(failure);
}

MenuList CalculatorFeature::toolsEntry(const QIcon &icon, const QString &label,
                                       std::function<QCoro::Task<void>()> open) const {
    // The feature lives for the whole run, so the action may keep `open`'s
    // captured `this`.
    auto action = [open = std::move(open)] { veltraui::runDetached(open(), "calculator dialog"); };
    return {std::make_shared<code_editor::ActionMenuData>(label, std::move(action), !_open, icon)};
}

}  // namespace veltra_edit
