/*
 * Pins which entries buildAppMenus enables for a given MenuState and which groups the registered
 * features add. The state is written out by hand, so no tab or window is needed. The first test
 * flattens the menu tree into label paths and looks up the enabled flag of each; the second reads
 * the groups by position, which makes their order part of what is checked.
 */
#include "veltra_edit/core/actions/app_menus.h"

#include <gtest/gtest.h>

namespace {

using namespace veltra_edit;
using code_editor::ActionMenuData;
using code_editor::GroupMenuData;

// label -> enabled, walking groups ("Export/PDF").
std::map<QString, bool> _flatten(const std::vector<GroupPtr> &groups) {
    std::map<QString, bool> out;
    // Held in a std::function because a lambda cannot call itself by name. The prefix grows at
    // each level: "File/" and the subgroup "Export" give "File/Export/PDF". An entry that is
    // neither a group nor an action leaves no key.
    std::function<void(const GroupMenuData &, const QString &)> walk = [&](const GroupMenuData &g, const QString &prefix) {
        for (const auto &m : g.children()) {
            if (auto sub = std::dynamic_pointer_cast<const GroupMenuData>(m)) walk(*sub, prefix + sub->label() + "/");
            else if (std::dynamic_pointer_cast<const ActionMenuData>(m)) out[prefix + m->label()] = m->enabled();
        }
    };
    for (const auto &g : groups) walk(*g, g->label() + "/");
    return out;
}

// Overrides a single menu hook with one entry, so an extra group in the result can be traced to
// this feature.
class Tools : public Feature {
public:
    MenuList menuTools() const override { return {std::make_shared<ActionMenuData>("Threads", [] {})}; }
};
class Nc : public Feature {
public:
    MenuList menuNC() const override { return {std::make_shared<ActionMenuData>("Renumber", [] {})}; }
};

TEST(AppMenus, EnablingRulesFollowTheActiveTab) {
    FeatureManager none;
    const struct {
        const char *name;
        MenuState state;
        std::map<QString, bool> expected;  // the entries whose state depends on the tab
    } cases[] = {
        {"home tab",
         {},
         {{"File/Duplicate", false}, {"File/Save", false}, {"File/Save as...", false}, {"File/Export/PDF", false},
          {"Edit/Undo", false}, {"Edit/Search", false}, {"Edit/Go to/Line", false}, {"Edit/Selection/Program", false}}},
        {"template tab",
         {.editorLike = true},
         {{"File/Duplicate", false}, {"File/Save", true}, {"File/Save as...", false}, {"Edit/Search", true}}},
        {"editor with two panes",
         {.editorLike = true, .editorTab = true, .canUndo = true},
         {{"File/Duplicate", false}, {"File/Save as...", true}, {"File/Export/PDF", false}, {"Edit/Undo", true},
          {"Edit/Redo", false}}},
        {"single editor in a program",
         {.editorLike = true, .editorTab = true, .singleEditor = true, .canGoToNextProgram = true},
         {{"File/Duplicate", true}, {"File/Export/PDF", true}, {"Edit/Go to/Start of the program", false},
          {"Edit/Go to/Next program", true}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto menus = buildAppMenus(c.state, {}, none);
        // The later lookups rely on labels, but this count shows that a manager without features
        // adds no empty group.
        ASSERT_EQ(menus.size(), 2u);  // no feature offers NC or Tools entries
        const auto flat = _flatten(menus);
        for (const auto &[label, enabled] : c.expected) {
            // Stops at a missing label and prints it, because at() on the next line would throw
            // without saying which entry was gone.
            ASSERT_TRUE(flat.count(label)) << label.toStdString();
            EXPECT_EQ(flat.at(label), enabled) << label.toStdString();
        }
        for (const char *always : {"File/New", "File/Open", "File/Help", "File/Quit", "Edit/Settings"})
            EXPECT_TRUE(flat.at(always)) << always;
    }
}

TEST(AppMenus, FeatureGroupsAppearOnlyWithEntries) {
    FeatureManager fm;
    fm.registerFeatures({{"nc", [] { return std::make_unique<Nc>(); }}, {"tools", [] { return std::make_unique<Tools>(); }}});
    auto menus = buildAppMenus({}, {}, fm);
    // File and Edit come first, then one group for each stub. The assertion also guards the
    // indexing below.
    ASSERT_EQ(menus.size(), 4u);
    EXPECT_EQ(menus[2]->label(), "NC Code");
    // The group stays visible but disabled in the default state, while the Tools group is enabled
    // in that same state.
    EXPECT_FALSE(menus[2]->enabled());  // no editor tab
    EXPECT_TRUE(menus[3]->enabled());
    menus = buildAppMenus({.editorLike = true, .editorTab = true}, {}, fm);
    EXPECT_TRUE(menus[2]->enabled());
    // The quit entry is left out of the ribbon and shows its label shortcut.
    const auto quit = std::dynamic_pointer_cast<const code_editor::NoRibbonAction>(menus[0]->children().back());
    // The cast answers null when the last File entry is of another kind, and the next line
    // dereferences it.
    ASSERT_TRUE(quit);
    EXPECT_EQ(quit->shortcut(), QString("Ctrl+Q"));
}

}  // namespace
