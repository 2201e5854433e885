#pragma once

// The triangle calculator as a feature: its Tools-menu entry opens the
// triangle dialog, once at a time. The dialog closes only by its Ok button.

#include "veltra_edit/features/tool_threading/calculator_feature.h"
#include "veltraui/dialogs/dialogs.h"

namespace veltra_edit::triangle {

enum class ToolTriangleDialogType { triangle };

class ToolTriangleFeature : public CalculatorFeature {
public:
    // Default: showTriangleDialog.
    explicit ToolTriangleFeature(ShowDialog show = {});

    MenuList menuTools() const override;
    QCoro::Task<void> calculateTriangle() { return openDialog(); }
};

// Title, the calculator, and "Ok", which confirms; neither a click beside
// it nor Escape closes it.
class TriangleDialog : public veltraui::DialogWidget<std::monostate> {
public:
    QWidget *build(Cancel cancel, Confirm confirm) override;
};

QCoro::Task<void> showTriangleDialog();

}  // namespace veltra_edit::triangle
