#pragma once

// What the four workshop calculators share as features: one Tools-menu
// entry that opens the calculator in a modal dialog, disabled while that
// dialog is shown, so that a calculator is never open twice. Every opening
// starts from the calculator's defaults; nothing entered is stored.

#include "veltra_edit/features/feature/feature.h"

#include <QCoroTask>
#include <QIcon>

#include <functional>

namespace veltra_edit {

class CalculatorFeature : public Feature {
public:
    // Shows the dialog and completes when it has closed (its response is of
    // no use to the feature). Tests hand in their own.
    using ShowDialog = std::function<QCoro::Task<void>()>;

    bool dialogOpen() const { return _open; }

protected:
    explicit CalculatorFeature(ShowDialog show) : _show(std::move(show)) {}

    // Does nothing while the dialog is open. Otherwise marks it open,
    // notifies the menu listeners (the entry turns disabled), waits for the
    // dialog, clears the mark and notifies again, also when showing failed.
    QCoro::Task<void> openDialog();

    // The one Tools-menu entry: enabled exactly while no dialog is open; its
    // action starts `open` without waiting (a failure is logged).
    MenuList toolsEntry(const QIcon &icon, const QString &label, std::function<QCoro::Task<void>()> open) const;

private:
    ShowDialog _show;
    bool _open = false;
};

}  // namespace veltra_edit
