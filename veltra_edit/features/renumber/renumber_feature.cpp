/*
 * Turns a menu click or a shortcut into a rewrite of the active G-code tab. An action checks the
 * tab, awaits its option dialog, wraps the answered options in a rewrite function and passes that
 * to one shared path, which either shows the refusal or announces the changed document. The
 * dialogs, the tab manager and the rewrite options come from one hooks record. The coroutines use
 * the feature again after their awaits, so it has to outlive a running action.
 */
#include "veltra_edit/features/renumber/renumber_feature.h"

#include "veltra_edit/core/tabs/editor_tab.h"
#include "veltra_edit/features/format/format_feature.h"
#include "veltra_edit/features/renumber/renumber_dialogs.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltraui/dialogs/dialogs.h"
#include "veltraui/icons/icons.h"
#include "veltraui/theme/theme.h"

#include <spdlog/spdlog.h>

namespace veltra_edit {

using code_editor::FileLine;
using code_editor::ShortcutModiferState;
using namespace gtools;
using namespace veltra_edit::format;
using namespace veltra_edit::renumber;

namespace {

// Lines and blocks are moved over on success only, so a failed result gives an outcome that
// carries just its error.
RewriteOutcome _fromResult(RenumberResult r) {
    RewriteOutcome out;
    if (r.ok()) {
        out.lines = std::move(*r.lines);
        out.blocks = std::move(r.blocks);
    } else {
        out.error = r.error;
    }
    return out;
}

}  // namespace

RenumberFeature::RenumberFeature() : RenumberFeature(Hooks{}) {}

RenumberFeature::RenumberFeature(Hooks hooks) : _hooks(std::move(hooks)) {
    // Only empty hooks are filled, so a caller can replace one dialog and keep the others;
    // afterwards all three can be called without a check.
    if (!_hooks.renumberDialog) _hooks.renumberDialog = [] { return showRenumberDialog(); };
    if (!_hooks.removeNumberDialog) _hooks.removeNumberDialog = [] { return showRemoveNumberDialog(); };
    if (!_hooks.errorDialog)
        _hooks.errorDialog = [](QString message) {
            return veltraui::showErrorDialog(veltraui::ErrorValue::fromText(std::move(message)));
        };
}

void RenumberFeature::init() { notifyMenuListener(); }

void RenumberFeature::dispose() {
    notifyMenuListener();
    Feature::dispose();
}

TabManager &RenumberFeature::_tabs() const { return _hooks.tabs ? *_hooks.tabs : TabManager::instance(); }

// Also false when no editor tab is active, as on the home page.
bool RenumberFeature::_isGCode() const {
    const EditorTab *tab = activeEditorTab(_tabs());
    return tab && tab->fileType() == FileType::gcode;
}

FeatureShortcutMap RenumberFeature::actions() const {
    auto *self = const_cast<RenumberFeature *>(this);
    using S = ShortcutModiferState;
    FeatureShortcutMap map;
    // The two states are Shift and Alt, in that order. Requiring the other key to be up keeps
    // Ctrl+Shift+Alt+R from starting either action.
    map[Qt::Key_R] = {
        ctrlShortcut(S::down, S::up, [self] { veltraui::runDetached(self->renumber(), "renumbering"); }),
        ctrlShortcut(S::up, S::down, [self] { veltraui::runDetached(self->removeNumber(), "number removal"); }),
    };
    return map;
}

MenuList RenumberFeature::menuNC() const {
    const auto &t = i18n::t().menu.gcode.numbering;
    auto *self = const_cast<RenumberFeature *>(this);
    using code_editor::ActionMenuData;
    std::vector<code_editor::MenuDataPtr> entries{
        std::make_shared<ActionMenuData>(t.number, [self] { veltraui::runDetached(self->renumber(), "renumbering"); },
                                         true, ncMenuIcon(0xE710), QStringLiteral("Ctrl+Shift+R")),
        std::make_shared<ActionMenuData>(t.removeNumber,
                                         [self] { veltraui::runDetached(self->removeNumber(), "number removal"); },
                                         true, ncMenuIcon(0xE894), QStringLiteral("Ctrl+Alt+R")),
    };
    // The enabled state is taken when the menu is built, so it follows a tab change only through a
    // new menu.
    return {std::make_shared<code_editor::GroupMenuData>(t.button, std::move(entries), _isGCode(), ncMenuIcon(0xE8C8), 300)};
}

QCoro::Task<void> RenumberFeature::_rewrite(RewriteFunction rewrite) {
    // Looked up again after the option dialog has closed: the rewrite goes to the tab that is
    // active now.
    EditorTab *tab = activeEditorTab(_tabs());
    if (!tab) co_return;
    // The tab may be gone by the time the rewrite ends; this pointer then reads null instead of
    // dangling.
    QPointer<EditorTab> guard(tab);
    auto task = rewriteDocument(activePaneLocator(tab), std::move(rewrite), _hooks.rewrite);
    const std::optional<QString> refused = co_await std::move(task);
    if (refused) {
        spdlog::error("renumbering refused: {}", refused->toStdString());
        auto shown = _hooks.errorDialog(*refused);
        co_await std::move(shown);
        co_return;
    }
    notifyRewritten(guard);
}

QCoro::Task<void> RenumberFeature::renumber() {
    if (!_isGCode()) co_return;
    auto shown = _hooks.renumberDialog();
    const std::optional<RenumberCfg> cfg = co_await std::move(shown);
    if (!cfg) co_return;
    const RenumberCfg options = *cfg;
    // Holds its own copy of the options and uses nothing of the feature, so it does not depend on
    // this coroutine's locals.
    RewriteFunction rewrite = [options](gtools::LineRange lines, const gtools::Slicing &how) {
        return _fromResult(GCodeRenumber::renumberLines(lines, options, how));
    };
    auto run = _rewrite(std::move(rewrite));
    co_await std::move(run);
}

QCoro::Task<void> RenumberFeature::removeNumber() {
    if (!_isGCode()) co_return;
    auto shown = _hooks.removeNumberDialog();
    const std::optional<RemoveNumberCfg> cfg = co_await std::move(shown);
    if (!cfg) co_return;
    const RemoveNumberCfg options = *cfg;
    RewriteFunction rewrite = [options](gtools::LineRange lines, const gtools::Slicing &how) {
        return _fromResult(GCodeRenumber::removeLines(lines, options, how));
    };
    auto run = _rewrite(std::move(rewrite));
    co_await std::move(run);
}

}  // namespace veltra_edit
