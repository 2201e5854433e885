#pragma once

// FormatFeature: the formatter at the user's disposal. A "Formatting" group
// of the NC-code menu, three shortcuts and the three option dialogs; every
// action rewrites the whole document of the active pane of the active
// editor tab through `rewriteDocument`, so one undo takes it back (readable
// formatting: two, the first giving the machine-formatted text).
//
// Machine and readable formatting and comment removal need a G-code tab;
// editor-comment and START removal work on every editor tab.

#include "veltra_edit/core/tabs/tab_manager.h"
#include "veltra_edit/features/feature/feature.h"
#include "gtools/gcode_formatter.h"
#include "veltra_edit/features/format/document_rewrite.h"

#include <QCoroTask>

#include <functional>
#include <optional>

namespace veltra_edit {

class EditorTab;

// Shared by the NC-code features: a menu icon in the theme's text colour,
// and a Ctrl shortcut with the given Shift and Alt states (Meta up).
QIcon ncMenuIcon(char16_t glyph);
FeatureShortcut ctrlShortcut(code_editor::ShortcutModiferState shift, code_editor::ShortcutModiferState alt,
                             std::function<void()> action);

class FormatFeature : public Feature {
public:
    struct Hooks {
        // The option dialogs; each answers the confirmed options or none.
        // Default: the dialogs of format_dialogs.h.
        std::function<QCoro::Task<std::optional<gtools::MachineFormatCfg>>()> machineDialog;
        std::function<QCoro::Task<std::optional<gtools::HumanFormatCfg>>()> readableDialog;
        std::function<QCoro::Task<std::optional<gtools::RemoveCommentFormatCfg>>()> removeCommentDialog;
        TabManager *tabs = nullptr;  // null: the process-wide one
        veltra_edit::format::RewriteOptions rewrite;
    };

    FormatFeature();
    explicit FormatFeature(Hooks hooks);

    void init() override;
    FeatureShortcutMap actions() const override;
    MenuList menuNC() const override;

    QCoro::Task<void> formatMachine();
    QCoro::Task<void> formatReadable();
    QCoro::Task<void> formatRemoveComment();
    QCoro::Task<void> removeEditorComment();
    void removeStart();

    // Machine formatting followed by the spacing step of readable
    // formatting: two history steps, the machine-formatted text first.
    static veltra_edit::format::RewriteOutcome readableLines(gtools::LineRange lines, const gtools::HumanFormatCfg &cfg,
                                                             const gtools::Slicing &how = {});

private:
    TabManager &_tabs() const;
    bool _isGCode() const;
    QCoro::Task<void> _rewrite(veltra_edit::format::RewriteFunction rewrite);

    Hooks _hooks;
};

// Finds the active pane of the tab again after a wait, as long as it still
// shows the same document; the other rewriting features use it too.
veltra_edit::format::PaneLocator activePaneLocator(EditorTab *tab);

// Tells the tab's listeners that a rewrite ran, once the window has drawn
// the new text: a tab's change makes the shell rebuild its menus and its
// ribbon on the UI thread, which the text need not wait for. Nothing when
// the tab goes first.
void notifyRewritten(EditorTab *tab);

}  // namespace veltra_edit
