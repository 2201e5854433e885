/*
 * Turns a snapshot of the active tab, a set of callbacks and the enabled features into the list of
 * top-level menu groups. Each fixed entry pairs a callback with either a flag of the snapshot or a
 * constant `true`, so the enabling rules are settled here and hold until the menus are built
 * again. Feature entries go in before the fixed closing entries of File and Edit, and they alone
 * fill the two further groups.
 */
#include "veltra_edit/core/actions/app_menus.h"

#include "veltra_edit/i18n/strings.g.h"

namespace veltra_edit {

namespace {

using code_editor::ActionMenuData;
using code_editor::DividerMenuData;
using code_editor::GroupMenuData;
using code_editor::MenuDataPtr;

// `shortcut` is only text handed on with the entry. The keys that app_shortcuts.cpp routes stand
// in its own table, so a changed combination must be changed in both places.
MenuDataPtr _action(const QString &label, const std::function<void()> &action, bool enabled,
                    std::optional<QString> shortcut = std::nullopt) {
    return std::make_shared<ActionMenuData>(label, action, enabled, std::nullopt, std::move(shortcut));
}

QIcon _quitIcon() {
    // A 10-px glyph-less square: the menus reserve the icon's width.
    QPixmap p(10, 10);
    // A new pixmap has undefined content until it is filled; without this the reserved space could
    // show stray pixels.
    p.fill(Qt::transparent);
    return QIcon(p);
}

}  // namespace

std::vector<GroupPtr> buildAppMenus(const MenuState &s, const MenuActions &a, const FeatureManager &features) {
    const auto &t = i18n::t();

    // For a template tab just `editorLike` is set: Save is enabled while Save as, Duplicate and
    // the PDF export are not. An editor tab with two panes gets Save and Save as, but still
    // neither Duplicate nor the export, which need `singleEditor`.
    std::vector<MenuDataPtr> file{
        _action(t.menu.file.newFile, a.newFile, true, QStringLiteral("Ctrl+N")),
        _action(t.base.buttons.open, a.openFiles, true, QStringLiteral("Ctrl+O")),
        _action(t.base.buttons.duplicate, a.duplicateTab, s.singleEditor, QStringLiteral("Ctrl+Shift+D")),
        _action(t.base.buttons.save, a.saveTab, s.editorLike, QStringLiteral("Ctrl+S")),
        _action(t.base.buttons.saveAs, a.saveAsTab, s.editorTab, QStringLiteral("Ctrl+Shift+S")),
        std::make_shared<GroupMenuData>(t.menu.file.export_.button,
                                        std::vector<MenuDataPtr>{_action(t.menu.file.export_.pdf, a.exportToPdf, s.singleEditor)}),
    };
    // Added before Help, the divider and Quit, so that Quit stays last however many entries the
    // features bring.
    for (const auto &m : features.menuFile()) file.push_back(m);
    file.push_back(_action(t.base.buttons.help, a.openDocumentation, true));
    file.push_back(DividerMenuData::instance());
    file.push_back(std::make_shared<code_editor::NoRibbonAction>(t.base.buttons.quit, a.quit, true, _quitIcon(),
                                                                 QStringLiteral("Ctrl+Q"), true));

    std::vector<MenuDataPtr> edit{
        _action(t.menu.edit.undo, a.undo, s.canUndo, QStringLiteral("Ctrl+Z")),
        _action(t.menu.edit.redo, a.redo, s.canRedo, QStringLiteral("Ctrl+Shift+Z")),
        _action(t.menu.edit.search, a.find, s.editorLike, QStringLiteral("Ctrl+F")),
        _action(t.menu.edit.replace, a.replace, s.editorLike, QStringLiteral("Ctrl+R")),
        std::make_shared<GroupMenuData>(
            t.menu.edit.selection.title,
            std::vector<MenuDataPtr>{_action(t.menu.edit.selection.all, a.selectAll, s.editorLike, QStringLiteral("Ctrl+A")),
                                     _action(t.menu.edit.selection.program, a.selectProgram, s.editorLike)}),
        std::make_shared<GroupMenuData>(
            t.menu.edit.goto_.title,
            std::vector<MenuDataPtr>{_action(t.menu.edit.goto_.line, a.goToLine, s.editorLike, QStringLiteral("Ctrl+G")),
                                     _action(t.menu.edit.goto_.startProgram, a.goToStartProgram, s.canGoToStartProgram),
                                     _action(t.menu.edit.goto_.nextProgram, a.goToNextProgram, s.canGoToNextProgram)}),
    };
    for (const auto &m : features.menuEdit()) edit.push_back(m);
    edit.push_back(DividerMenuData::instance());
    edit.push_back(_action(t.menu.edit.settings, a.openSettings, true));

    std::vector<GroupPtr> groups{std::make_shared<GroupMenuData>(t.menu.file.button, std::move(file)),
                                 std::make_shared<GroupMenuData>(t.menu.edit.button, std::move(edit))};
    // An empty list leaves its group out altogether. With entries, the NC group is listed for
    // other tabs too and `editorTab` is passed on to it, while Tools does not depend on the tab.
    auto nc = features.menuNC();
    if (!nc.empty()) groups.push_back(std::make_shared<GroupMenuData>(t.menu.gcode.button, std::move(nc), s.editorTab));
    auto tools = features.menuTools();
    if (!tools.empty()) groups.push_back(std::make_shared<GroupMenuData>(t.menu.tools.button, std::move(tools)));
    return groups;
}

}  // namespace veltra_edit
