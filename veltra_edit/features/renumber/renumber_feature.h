#pragma once

// RenumberFeature: the renumbering at the user's disposal. A "Numbering"
// group of the NC-code menu (enabled for G-code tabs), two shortcuts and the
// two option dialogs. A refusal of the renumbering (a dynamic reference, an
// unknown format) is logged and shown in the error dialog, and the document
// stays as it was; a success is one undo step.

#include "veltra_edit/core/tabs/tab_manager.h"
#include "veltra_edit/features/feature/feature.h"
#include "veltra_edit/features/format/document_rewrite.h"
#include "gtools/gcode_renumber.h"

#include <QCoroTask>

#include <functional>
#include <optional>

namespace veltra_edit {

class RenumberFeature : public Feature {
public:
    struct Hooks {
        // Default: the dialogs of renumber_dialogs.h.
        std::function<QCoro::Task<std::optional<gtools::RenumberCfg>>()> renumberDialog;
        std::function<QCoro::Task<std::optional<gtools::RemoveNumberCfg>>()> removeNumberDialog;
        // Shows a refusal; default: the kit's error dialog.
        std::function<QCoro::Task<void>(QString message)> errorDialog;
        TabManager *tabs = nullptr;  // null: the process-wide one
        veltra_edit::format::RewriteOptions rewrite;
    };

    RenumberFeature();
    explicit RenumberFeature(Hooks hooks);

    void init() override;
    void dispose() override;
    FeatureShortcutMap actions() const override;
    MenuList menuNC() const override;

    QCoro::Task<void> renumber();
    QCoro::Task<void> removeNumber();

private:
    TabManager &_tabs() const;
    bool _isGCode() const;
    QCoro::Task<void> _rewrite(veltra_edit::format::RewriteFunction rewrite);

    Hooks _hooks;
};

}  // namespace veltra_edit
