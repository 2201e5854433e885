#pragma once

// The thread calculator as a feature: its Tools-menu entry opens the modal
// thread calculator dialog, once at a time.

#include "veltra_edit/features/tool_threading/calculator_feature.h"
#include "veltraui/dialogs/dialogs.h"

namespace veltra_edit::threading {

class ToolThreadingFeature : public CalculatorFeature {
public:
    // Default: showThreadingDialog.
    explicit ToolThreadingFeature(ShowDialog show = {});

    MenuList menuTools() const override;
    QCoro::Task<void> openThreadingDialog() { return openDialog(); }
};

// The dialog shell: its content is the calculator with a Close button that
// calls `confirm` without data.
class ThreadingDialog : public veltraui::DialogWidget<std::monostate> {
public:
    QWidget *build(Cancel cancel, Confirm confirm) override;
};

// Shows the dialog (dismissible: a click beside it or Escape close it too)
// and completes when it has closed.
QCoro::Task<void> showThreadingDialog();

}  // namespace veltra_edit::threading
