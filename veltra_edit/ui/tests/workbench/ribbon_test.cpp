#include "veltra_edit/ui/workbench/ribbon/ribbon.h"

#include <gtest/gtest.h>

#include <QApplication>

using namespace veltra_edit;
using namespace code_editor;

namespace {

MenuDataPtr action(const QString &label, bool enabled = true) {
    return std::make_shared<ActionMenuData>(label, [] {}, enabled);
}
MenuDataPtr group(const QString &label, std::vector<MenuDataPtr> children, bool enabled = true) {
    return std::make_shared<GroupMenuData>(label, std::move(children), enabled);
}

std::vector<MenuDataPtr> fileAndEdit() {
    return {group("File", {action("New"), action("Open")}), group("Edit", {action("Undo")})};
}

TEST(RibbonTest, SelectingTogglesOrSwitchesAndTheWheelStopsAtTheEnds) {
    Ribbon r(RibbonMode::hover);
    r.setMenu(fileAndEdit());
    int notified = 0;
    r.addListener([&] { ++notified; });

    EXPECT_FALSE(r.currentMenu().has_value()) << "closed in hover mode";
    r.setSelected(0);
    EXPECT_TRUE(r.isOpen());
    ASSERT_TRUE(r.currentMenu().has_value());
    EXPECT_EQ(r.currentMenu()->size(), 2u);
    r.setSelected(0);
    EXPECT_FALSE(r.isOpen()) << "the selected tab again closes it";
    r.setSelected(1);
    EXPECT_TRUE(r.isOpen());
    EXPECT_EQ(r.selectedIndex(), 1);

    r.next();
    EXPECT_EQ(r.selectedIndex(), 1) << "stops at Edit";
    r.previous();
    r.previous();
    EXPECT_EQ(r.selectedIndex(), 0) << "stops at File";

    r.deactivate();
    EXPECT_FALSE(r.isOpen());
    const int before = notified;
    r.deactivate();
    EXPECT_EQ(notified, before) << "deactivating a closed ribbon does nothing";

    r.setSelected(7);
    EXPECT_EQ(r.selectedIndex(), 3) << "clamped to the four top menus";
}

TEST(RibbonTest, ShowModeAlwaysHasAPanelAndAModeChangeCloses) {
    Ribbon r(RibbonMode::show);
    r.setMenu(fileAndEdit());
    EXPECT_TRUE(r.currentMenu().has_value());
    EXPECT_TRUE(r.currentEnabled());
    r.setSelected(0);
    r.setSelected(0);
    EXPECT_TRUE(r.currentMenu().has_value()) << "clicking the selected tab twice changes nothing visible";

    r.setSelected(1);
    ASSERT_TRUE(r.isOpen());
    r.preferenceChanged(RibbonMode::slide);
    EXPECT_EQ(r.mode(), RibbonMode::slide);
    EXPECT_FALSE(r.isOpen());
    EXPECT_FALSE(r.currentMenu().has_value());
    EXPECT_EQ(r.selectedIndex(), 1) << "the selection survives a mode change";

    r.setMenu({group("File", {})});
    EXPECT_EQ(r.selectedIndex(), 0) << "lowered when the menus shrink";
}

TEST(RibbonLayoutTest, NarrowPanelsOverflowEveryLaterActionIntoTheList) {
    const std::vector<MenuDataPtr> entries{
        group("A", {action("a1"), action("a2")}),
        group("B", {action("b1"), action("b2", false)}),
        std::make_shared<NoRibbonAction>("Quit", [] {}),
        action("root"),
    };
    // 35 + 2 * 90 = 215: exactly two actions fit.
    const RibbonPiece panel = layoutRibbon(250, entries, true);
    ASSERT_EQ(panel.children.size(), 4u);  // group A, divider, group B (empty), overflow
    const RibbonPiece &a = panel.children[0];
    EXPECT_EQ(a.label, "A");
    ASSERT_EQ(a.children.size(), 2u);
    EXPECT_EQ(a.children[0].kind, RibbonPiece::Kind::icon);
    EXPECT_EQ(panel.children[1].kind, RibbonPiece::Kind::divider);
    const RibbonPiece &b = panel.children[2];
    EXPECT_EQ(b.kind, RibbonPiece::Kind::group);
    EXPECT_TRUE(b.children.empty()) << "no divider once the overflow started";
    const RibbonPiece &more = panel.children[3];
    ASSERT_EQ(more.kind, RibbonPiece::Kind::overflow);
    ASSERT_EQ(more.overflow.size(), 3u);
    EXPECT_EQ(more.overflow[0].first->label(), "b1");
    EXPECT_FALSE(more.overflow[1].second) << "a disabled entry stays disabled in the list";
    EXPECT_EQ(more.overflow[2].first->label(), "root");

    // Wide enough: dividers between groups, a root action wrapped in its own group.
    const RibbonPiece wide = layoutRibbon(2000, entries, true);
    ASSERT_EQ(wide.children.size(), 5u);
    EXPECT_EQ(wide.children[1].kind, RibbonPiece::Kind::divider);
    EXPECT_EQ(wide.children[3].kind, RibbonPiece::Kind::divider);
    EXPECT_EQ(wide.children[4].kind, RibbonPiece::Kind::group);
    EXPECT_EQ(wide.children[4].children[0].label, "root");

    // A disabled top menu disables every icon.
    const RibbonPiece off = layoutRibbon(2000, entries, false);
    EXPECT_FALSE(off.children[0].children[0].enabled);
}

TEST(RibbonLayoutTest, LabelSizeByWordCount) {
    struct Case {
        const char *label;
        int size, lines;
    };
    const Case cases[] = {{"Open", 12, 1}, {"Save as", 11, 2}, {"Go to line", 10, 3}, {"Go to the line", 10, 3}};
    for (const Case &c : cases) {
        const auto s = ribbonLabelStyle(c.label);
        EXPECT_EQ(s.pointSize, c.size) << c.label;
        EXPECT_EQ(s.maxLines, c.lines) << c.label;
    }
}

TEST(RibbonLayoutTest, LabelLinesWrapOnlyWhenAWordNoLongerFits) {
    QFont f;
    f.setPixelSize(11);
    const QFontMetrics fm(f);
    // Widths from the font itself, so the cases hold whatever font is installed.
    const int saveAs = fm.horizontalAdvance(QStringLiteral("Save as..."));
    const int longest = fm.horizontalAdvance(QStringLiteral("Duplicate"));
    struct Case {
        const char *label;
        int width, maxLines;
        QStringList lines;
    };
    const Case cases[] = {
        {"Save as...", saveAs + 2, 2, {"Save as..."}},
        {"Save as...", saveAs - 2, 2, {"Save", "as..."}},
        {"Duplicate", longest + 2, 1, {"Duplicate"}},
    };
    for (const Case &c : cases) EXPECT_EQ(ribbonLabelLines(c.label, fm, c.width, c.maxLines), c.lines) << c.label;

    // Four narrow words on at most three lines: the last one takes the rest, cut.
    const QStringList four = ribbonLabelLines(QStringLiteral("Go to the line"), fm, fm.horizontalAdvance("line") + 1, 3);
    ASSERT_EQ(four.size(), 3);
    EXPECT_EQ(four[0], "Go");
    EXPECT_TRUE(four[2].endsWith(QChar(0x2026))) << four[2].toStdString();
    // A word wider than the slot is cut, never spilled over.
    const QStringList cut = ribbonLabelLines(QStringLiteral("Duplicate"), fm, longest / 2, 1);
    ASSERT_EQ(cut.size(), 1);
    EXPECT_LE(fm.horizontalAdvance(cut[0]), longest / 2);
}

// Every label fits its 74 px in every language: whole words at a ribbon
// size where they can, long German words broken with a hyphen, never cut.
TEST(RibbonLayoutTest, LabelsFitInEveryLanguage) {
    const QFont ui = QApplication::font();
    const int width = 74;
    const char *labels[] = {"Open", "Duplicate", "Wiederholen", "Einstellungen", "Programmbeschreibung",
                            "Rückgängig", "Programme aufteilen", "Formatierung (Maschine)", "Impostazioni",
                            "Enregistrer sous", "Nummerierung löschen"};
    for (const char *raw : labels) {
        const QString label = QString::fromUtf8(raw);
        const RibbonLabelFit fit = fitRibbonLabel(label, ui, width);
        QFont f = ui;
        f.setPixelSize(fit.pixelSize);
        const QFontMetrics fm(f);
        EXPECT_GE(fit.pixelSize, 10) << raw;
        EXPECT_LE(fit.lines.size(), 3) << raw;
        QString shown;
        for (const QString &line : fit.lines) {
            EXPECT_LE(fm.horizontalAdvance(line), width) << raw << ": " << line.toStdString();
            EXPECT_FALSE(line.contains(QChar(0x2026))) << raw << ": " << line.toStdString();
            if (line.endsWith(u'-') && !label.contains(line)) shown += line.chopped(1);
            else shown += line + QStringLiteral(" ");
        }
        EXPECT_EQ(shown.simplified().remove(u' '), QString(label).remove(u' ')) << raw;
    }
    // A label that fits at its own size keeps it.
    EXPECT_EQ(fitRibbonLabel(QStringLiteral("Open"), ui, width).pixelSize, 12);
    EXPECT_EQ(fitRibbonLabel(QStringLiteral("Open"), ui, width).lines, QStringList{QStringLiteral("Open")});
}

}  // namespace
