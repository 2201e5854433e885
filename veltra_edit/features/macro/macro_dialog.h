#pragma once

// The macro dialog: name, description, colour and the ordered actions of
// one macro, each action with the inputs of its kind. It edits the macro it
// is given in place (the settings page gives a clone) and never touches the
// macros file. Dismissible; UI thread.

#include "veltra_edit/features/macro/macro_data.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace veltra_edit::macro {

// The kind's title ("Open", "Execute", "Synchronize", "Compare", "Close").
QString macroActionTypeTitle(MacroActionType type);

// The six colours of the dialog, as #aarrggbb.
const QStringList &macroColors();

struct MacroDialogHooks {
    // One file from the open picker; none when cancelled.
    std::function<QCoro::Task<std::optional<QString>>()> pickFile;
    // The synchronisation configurations: (id, name), in their order.
    std::function<std::vector<std::pair<QString, QString>>()> syncConfigs;
    static MacroDialogHooks defaults();
};

// The confirmed macro (the very object worked on) or null.
QCoro::Task<std::shared_ptr<MacroData>> showMacroDialog(std::shared_ptr<MacroData> macro,
                                                        MacroDialogHooks hooks = MacroDialogHooks::defaults());

}  // namespace veltra_edit::macro
