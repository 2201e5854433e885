#include "veltra_edit/ui/workbench/right_panel/right_panel.h"

#include "veltraui/icons/icons.h"
#include "veltraui/theme/theme.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QToolButton>

using namespace veltra_edit;

namespace {

constexpr char16_t stripGlyph = 0xE713;
constexpr char16_t actionGlyph = 0xE72C;

class RightPanelThemeTest : public ::testing::Test {
protected:
    void TearDown() override { veltraui::ThemeManager::instance().setMode(veltraui::ThemeMode::light); }

    std::unique_ptr<RightPanel> makePanel() {
        Pane pane;
        pane.key = QStringLiteral("pane");
        pane.title = QStringLiteral("Pane");
        pane.icon = stripGlyph;
        pane.content = &content;
        pane.actions.push_back(PaneAction{actionGlyph, [] {}});
        return std::make_unique<RightPanel>(std::vector<Pane>{pane}, pane, nullptr);
    }

    static QImage iconImage(const QToolButton *b, int size) { return b->icon().pixmap(size).toImage(); }

    // The strip, the open pane and every icon in the colours of the theme
    // applied now.
    static void expectCurrentTheme(const RightPanel &panel) {
        const auto &th = veltraui::theme();
        const auto *strip = panel.findChild<QWidget *>(QStringLiteral("rightButtons"));
        const auto *pane = panel.findChild<QWidget *>(QStringLiteral("rightPane"));
        ASSERT_TRUE(strip && pane);
        EXPECT_TRUE(strip->styleSheet().contains(th.backgroundSecondary.name(QColor::HexArgb)))
            << strip->styleSheet().toStdString();
        EXPECT_TRUE(pane->styleSheet().contains(th.layerOnMica.name(QColor::HexArgb))) << pane->styleSheet().toStdString();
        ASSERT_EQ(panel.buttons().size(), 1u);
        EXPECT_EQ(iconImage(panel.buttons()[0], 18), veltraui::glyphIcon(stripGlyph, th.textPrimary, 18).pixmap(18).toImage());
        QToolButton *action = nullptr;
        for (auto *b : pane->findChildren<QToolButton *>()) action = b;
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(iconImage(action, 14), veltraui::glyphIcon(actionGlyph, th.textPrimary, 14).pixmap(14).toImage());
    }

    QWidget content;  // the feature's pane body, outlives the panels
};

// Built in one theme and switched live to the other and back: a strip
// that kept the colours it was built with stays light in the dark theme.
TEST_F(RightPanelThemeTest, FollowsALiveSwitchBothWays) {
    auto &themes = veltraui::ThemeManager::instance();
    for (auto start : {veltraui::ThemeMode::light, veltraui::ThemeMode::dark}) {
        SCOPED_TRACE(start == veltraui::ThemeMode::light ? "built light" : "built dark");
        themes.setMode(start);
        auto panel = makePanel();
        expectCurrentTheme(*panel);
        themes.setMode(start == veltraui::ThemeMode::light ? veltraui::ThemeMode::dark : veltraui::ThemeMode::light);
        expectCurrentTheme(*panel);
        themes.setMode(start);
        expectCurrentTheme(*panel);
    }
}

}  // namespace
