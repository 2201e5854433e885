/*
 * Turns menu entries and shortcuts into edits of the active document. A formatting action checks
 * the tab, waits for its options, packs them into a rewrite function and passes that to
 * `_rewrite`, which runs it through `rewriteDocument` and then tells the tab's listeners. Because
 * a tab can close or show another document during a wait, tabs are held by QPointer and the pane
 * is looked up again through a locator. START removal takes a shorter path and edits the pane
 * directly, with no dialog and no wait.
 */
#include "veltra_edit/features/format/format_feature.h"

#include "veltra_edit/core/tabs/editor_tab.h"
#include "veltra_edit/features/format/format_dialogs.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltraui/dialogs/dialogs.h"
#include "veltraui/icons/icons.h"
#include "veltraui/theme/theme.h"

#include <QTimer>

#include <spdlog/spdlog.h>

namespace veltra_edit {

QIcon ncMenuIcon(char16_t glyph) { return veltraui::glyphIcon(glyph, veltraui::theme().textPrimary, 16); }

FeatureShortcut ctrlShortcut(code_editor::ShortcutModiferState shift, code_editor::ShortcutModiferState alt,
                             std::function<void()> action) {
    FeatureShortcut s;
    s.ctrl = code_editor::ShortcutModiferState::down;
    s.shift = shift;
    s.alt = alt;
    // Meta has to be up, so Ctrl+Alt+Meta+C does not count as Ctrl+Alt+C.
    s.meta = code_editor::ShortcutModiferState::up;
    s.action = std::move(action);
    return s;
}

using code_editor::FileLine;
using code_editor::ShortcutModiferState;
using namespace gtools;
using namespace veltra_edit::format;

namespace {

// Adds the one thing the formatter does not decide, where the cursor goes. `firstStepStore` is
// left alone, since these rewrites make a single history step; `readableLines` fills it for its
// two.
RewriteOutcome _fromFormatted(FormattedLines r, CursorRule cursor) {
    RewriteOutcome out;
    out.lines = std::move(r.lines);
    out.blocks = std::move(r.blocks);
    out.removed = std::move(r.removed);
    out.cursor = cursor;
    return out;
}

}  // namespace

// The locator may run long after this call, so it holds nothing alive: the QPointer turns null
// with the tab, the weak pointer expires with the document. With a null tab or no active pane,
// `doc` stays empty and the locator answers null from the start.
PaneLocator activePaneLocator(EditorTab *tab) {
    QPointer<EditorTab> guard(tab);
    code_editor::Controller *pane = tab ? tab->activePane() : nullptr;
    std::weak_ptr<code_editor::FileService> doc;
    if (pane) doc = pane->sharedFileService();
    return [guard, doc]() -> code_editor::Controller * {
        if (!guard) return nullptr;
        // The pane is asked for anew, so another pane of the tab will do if it shows the same
        // document. Identity counts here, not equal text.
        code_editor::Controller *now = guard->activePane();
        const auto held = doc.lock();
        return now && held && now->sharedFileService() == held ? now : nullptr;
    };
}

// Accepts null because `_rewrite` passes a guarded pointer that may have been cleared during its
// wait. The tab is also the timer's context object, so Qt drops the call if the tab is destroyed
// within the delay.
void notifyRewritten(EditorTab *tab) {
    if (!tab) return;
    // A timer, not a queued call (which a single shot of 0 ms is): queued
    // calls go before the pending paint, timers after it.
    QTimer::singleShot(1, tab, [tab] { emit tab->changed(); });
}

FormatFeature::FormatFeature() : FormatFeature(Hooks{}) {}

// Fills the empty dialog hooks once, so the actions can call them without a check.
FormatFeature::FormatFeature(Hooks hooks) : _hooks(std::move(hooks)) {
    if (!_hooks.machineDialog) _hooks.machineDialog = [] { return showMachineFormatDialog(); };
    if (!_hooks.readableDialog) _hooks.readableDialog = [] { return showReadableFormatDialog(); };
    if (!_hooks.removeCommentDialog) _hooks.removeCommentDialog = [] { return showRemoveCommentDialog(); };
}

void FormatFeature::init() { notifyMenuListener(); }

TabManager &FormatFeature::_tabs() const { return _hooks.tabs ? *_hooks.tabs : TabManager::instance(); }

bool FormatFeature::_isGCode() const {
    const EditorTab *tab = activeEditorTab(_tabs());
    return tab && tab->fileType() == FileType::gcode;
}

// The actions are not const while this method is, hence the cast. The closures keep the bare
// pointer, so the feature has to outlive the map.
FeatureShortcutMap FormatFeature::actions() const {
    auto *self = const_cast<FormatFeature *>(this);
    // A task is created when the shortcut fires, not when the map is built. `what` is kept as a
    // pointer, so pass a string literal.
    auto run = [self](QCoro::Task<void> (FormatFeature::*action)(), const char *what) {
        return [self, action, what] { veltraui::runDetached((self->*action)(), what); };
    };
    using S = ShortcutModiferState;
    FeatureShortcutMap map;
    map[Qt::Key_L] = {ctrlShortcut(S::up, S::down, run(&FormatFeature::formatReadable, "readable formatting")),
                      ctrlShortcut(S::down, S::up, run(&FormatFeature::formatMachine, "machine formatting"))};
    map[Qt::Key_C] = {ctrlShortcut(S::up, S::down, run(&FormatFeature::formatRemoveComment, "comment removal"))};
    return map;
}

// The enabled states are a snapshot of the tab active now; a menu built for a G-code tab does not
// change by itself when another tab comes up.
MenuList FormatFeature::menuNC() const {
    const auto &t = i18n::t().menu.gcode.format;
    auto *self = const_cast<FormatFeature *>(this);
    const bool gcode = _isGCode();
    auto detached = [self](QCoro::Task<void> (FormatFeature::*action)(), const char *what) {
        return [self, action, what] { veltraui::runDetached((self->*action)(), what); };
    };
    using code_editor::ActionMenuData;
    // The key texts are written out by hand, apart from `actions()`: change a shortcut in both
    // places. The last two entries stay enabled because their methods do not ask for G-code.
    std::vector<code_editor::MenuDataPtr> entries{
        std::make_shared<ActionMenuData>(t.removeComment, detached(&FormatFeature::formatRemoveComment, "comment removal"),
                                         gcode, ncMenuIcon(0xE894), QStringLiteral("Ctrl+Alt+C")),
        std::make_shared<ActionMenuData>(t.formatReadable, detached(&FormatFeature::formatReadable, "readable formatting"),
                                         gcode, ncMenuIcon(0xE8A5), QStringLiteral("Ctrl+Alt+L")),
        std::make_shared<ActionMenuData>(t.formatMachine, detached(&FormatFeature::formatMachine, "machine formatting"),
                                         gcode, ncMenuIcon(0xE70F), QStringLiteral("Ctrl+Shift+L")),
        std::make_shared<ActionMenuData>(t.removeEditorComment,
                                         detached(&FormatFeature::removeEditorComment, "editor-comment removal"), true,
                                         ncMenuIcon(0xE894)),
        std::make_shared<ActionMenuData>(t.removeStart, [self] { self->removeStart(); }, true, ncMenuIcon(0xE7A7)),
    };
    return {std::make_shared<code_editor::GroupMenuData>(t.button, std::move(entries), true, ncMenuIcon(0xE70F), 300)};
}

// Looks the tab up itself, which for the actions with a dialog is after the dialog has closed.
// Without an editor tab it does nothing, and `removeEditorComment` relies on that.
QCoro::Task<void> FormatFeature::_rewrite(RewriteFunction rewrite) {
    EditorTab *tab = activeEditorTab(_tabs());
    if (!tab) co_return;
    QPointer<EditorTab> guard(tab);
    auto task = rewriteDocument(activePaneLocator(tab), std::move(rewrite), _hooks.rewrite);
    const std::optional<QString> refused = co_await std::move(task);
    // The formatter refuses nothing; a failure here is a fault to log.
    if (refused) spdlog::error("formatting failed: {}", refused->toStdString());
    notifyRewritten(guard);
}

QCoro::Task<void> FormatFeature::formatMachine() {
    // Checked before the dialog, so no options are asked for when there is nothing to format.
    if (!_isGCode()) co_return;
    auto shown = _hooks.machineDialog();
    const std::optional<MachineFormatCfg> cfg = co_await std::move(shown);
    if (!cfg) co_return;
    const MachineFormatCfg options = *cfg;
    RewriteFunction rewrite = [options](gtools::LineRange lines, const gtools::Slicing &how) {
        return _fromFormatted(GCodeFormatter::machineLines(lines, options, how), CursorRule::sameLine);
    };
    auto run = _rewrite(std::move(rewrite));
    co_await std::move(run);
}

// With both options on, "G01 X10. Y.5" first becomes "G01X10.Y.5" and then "G01 X10 Y0.5"; the
// first text is kept in `firstStepStore` for the undo between them.
RewriteOutcome FormatFeature::readableLines(gtools::LineRange lines, const HumanFormatCfg &cfg,
                                            const gtools::Slicing &how) {
    RewriteOutcome out;
    out.cursor = CursorRule::sameLine;
    // Machine formatting without removeEmptyLine keeps every line, so both
    // steps keep the line count. Its lines go straight into the first
    // step's store, which the spacing then reads.
    gtools::Slicing inBlocks = how;
    // Set on a copy: the first step needs blocks for its store, while the caller's own choice
    // still decides the form of the final result.
    inBlocks.inBlocks = true;
    FormattedLines machine =
        GCodeFormatter::machineLines(lines, MachineFormatCfg{true, true, false, false, false}, inBlocks);
    // A stopped step may have left its blocks incomplete, so no store is built from them.
    if (how.stopped()) return out;
    // An empty range has no last line to ask, and the index would be -1.
    const FileLine::OwnLineEnd lastEnd =
        lines.empty() ? FileLine::OwnLineEnd::document : lines[lines.size() - 1].ownLineEnd();
    std::shared_ptr<code_editor::LineStore> first = format::stepStore(std::move(machine.blocks), lastEnd);
    // A line that the spacing gives back as it was shares the document's text.
    if (how.inBlocks)
        out.blocks = GCodeFormatter::humanBlocks(*first, cfg, lines, how);
    else
        out.lines = GCodeFormatter::humanLines(*first, cfg, lines, how);
    // Moved last, since the spacing step above still reads the store through `first`.
    out.firstStepStore = std::move(first);
    return out;
}

QCoro::Task<void> FormatFeature::formatReadable() {
    if (!_isGCode()) co_return;
    auto shown = _hooks.readableDialog();
    const std::optional<HumanFormatCfg> cfg = co_await std::move(shown);
    if (!cfg) co_return;
    const HumanFormatCfg options = *cfg;
    RewriteFunction rewrite = [options](gtools::LineRange lines, const gtools::Slicing &how) {
        return readableLines(lines, options, how);
    };
    auto run = _rewrite(std::move(rewrite));
    co_await std::move(run);
}

QCoro::Task<void> FormatFeature::formatRemoveComment() {
    if (!_isGCode()) co_return;
    auto shown = _hooks.removeCommentDialog();
    const std::optional<RemoveCommentFormatCfg> cfg = co_await std::move(shown);
    if (!cfg) co_return;
    const RemoveCommentFormatCfg options = *cfg;
    RewriteFunction rewrite = [options](gtools::LineRange lines, const gtools::Slicing &how) {
        return _fromFormatted(GCodeFormatter::removeCommentLines(lines, options, how), CursorRule::shiftedLineEnd);
    };
    auto run = _rewrite(std::move(rewrite));
    co_await std::move(run);
}

QCoro::Task<void> FormatFeature::removeEditorComment() {
    RewriteFunction rewrite = [](gtools::LineRange lines, const gtools::Slicing &how) {
        return _fromFormatted(GCodeFormatter::removeEditorCommentLines(lines, how), CursorRule::shiftedLine);
    };
    auto run = _rewrite(std::move(rewrite));
    co_await std::move(run);
}

// Bypasses `rewriteDocument`, so the check for a writable document has to be made here.
void FormatFeature::removeStart() {
    EditorTab *tab = activeEditorTab(_tabs());
    code_editor::Controller *pane = tab ? tab->activePane() : nullptr;
    if (!pane || !pane->isWritable()) return;
    GCodeFormatter::removeStart(*pane);
}

}  // namespace veltra_edit
