/*
 * Checks how CompareDialogState judges and returns the choice of two sides, with no dialog on
 * screen. Each test builds a state from an optional initial path and the open tabs, sets the tab,
 * fileMode and pathInput of a side, then reads canCompare() or answer(). PathTab supplies tabs
 * whose path the test fixes.
 */
#include "compare/dialogs/compare_dialog.h"

#include <gtest/gtest.h>

using namespace compare;

namespace {

// A tab with a fixed path (none for an unsaved new document).
class PathTab : public veltraui::ATab {
public:
    PathTab(QString title, std::optional<QString> path)
        : ATab(title, true, title), _path(std::move(path)) {}
    QWidget *build() override { return nullptr; }
    std::optional<QString> path() const override { return _path; }

private:
    std::optional<QString> _path;
};

}  // namespace

// When the Compare button is allowed, side by side: tabs, files, or one of
// each; the same tab or the same path twice never compares.
TEST(CompareDialog, CanCompareRules) {
    // The cases and states below hold plain pointers to these tabs, so the tabs are declared first
    // and outlive them.
    PathTab a(QStringLiteral("a.nc"), QStringLiteral("C:\\a.nc"));
    PathTab b(QStringLiteral("b.nc"), QStringLiteral("C:\\b.nc"));
    PathTab fresh(QStringLiteral("new"), std::nullopt);

    struct Side {
        veltraui::ATab *tab = nullptr;
        bool fileMode = false;
        QString path{};
    };
    struct Case {
        const char *name;
        std::vector<veltraui::ATab *> tabs;
        Side left, right;
        bool expected;
    };
    // With an empty tab list the paths count although fileMode is false. With tabs, fileMode
    // decides: a and the file C:\a.nc share one path and give false, while c:\a.nc differs in the
    // case of one letter and gives true.
    const Case cases[] = {
        {"no tabs: two different files", {}, {nullptr, false, "x.nc"}, {nullptr, false, "y.nc"}, true},
        {"no tabs: one file only", {}, {nullptr, false, "x.nc"}, {}, false},
        {"no tabs: the same file twice", {}, {nullptr, false, "x.nc"}, {nullptr, false, "x.nc"}, false},
        {"two different tabs", {&a, &b}, {&a}, {&b}, true},
        {"the same tab twice", {&a, &b}, {&a}, {&a}, false},
        {"a new tab and any file", {&fresh}, {&fresh}, {nullptr, true, "C:\\a.nc"}, true},
        {"a tab and its own file", {&a}, {&a}, {nullptr, true, "C:\\a.nc"}, false},
        {"a tab and its file in another case", {&a}, {&a}, {nullptr, true, "c:\\a.nc"}, true},
        {"file mode with nothing chosen", {&a, &b}, {&a, true}, {&b}, false},
    };
    for (const Case &c : cases) {
        // A fresh state for each row, so no choice carries over from the row before.
        CompareDialogState state(std::nullopt, c.tabs);
        for (const bool left : {true, false}) {
            const Side &s = left ? c.left : c.right;
            state.side(left).tab = s.tab;
            state.side(left).fileMode = s.fileMode;
            state.side(left).pathInput = s.path;
        }
        EXPECT_EQ(state.canCompare(), c.expected) << c.name;
        // The answer must exist exactly when the button is allowed.
        EXPECT_EQ(state.answer().has_value(), c.expected) << c.name;
    }
}

TEST(CompareDialog, InitialPathAndAnswer) {
    PathTab a(QStringLiteral("a.nc"), QStringLiteral("/p/a.nc"));
    PathTab b(QStringLiteral("b.nc"), QStringLiteral("/p/b.nc"));
    // An initial path that no open tab has leaves the left side without a tab.
    CompareDialogState unmatched(QStringLiteral("/p/none.nc"), {&a, &b});
    EXPECT_FALSE(unmatched.side(true).tab);

    CompareDialogState state(QStringLiteral("/p/b.nc"), {&a, &b});
    EXPECT_EQ(state.side(true).tab, &b);
    state.side(false).fileMode = true;
    state.side(false).pathInput = QStringLiteral("/q/c.nc");
    const auto files = state.answer();
    // Stops the test here when there is no answer, since the lines below dereference it.
    ASSERT_TRUE(files);
    EXPECT_EQ(files->leftTab, &b);
    EXPECT_EQ(files->leftPath, QStringLiteral("/p/b.nc"));
    EXPECT_FALSE(files->rightTab);
    EXPECT_EQ(files->rightPath, QStringLiteral("/q/c.nc"));
    // Back out of file mode: the tab choice counts again (none chosen yet).
    state.side(false).fileMode = false;
    // The path typed before is still in pathInput but no longer counts, so the right side is
    // empty.
    EXPECT_FALSE(state.canCompare());
}
