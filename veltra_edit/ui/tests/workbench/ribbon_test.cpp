#include "veltra_edit/ui/workbench/ribbon/ribbon.h"
#include "veltra_edit/ui/workbench/ribbon/ribbon_bar.h"
#include "veltra_edit/core/tabs/tab_manager.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltraui/theme/theme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QToolButton>

#include <functional>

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

// Every label fits its 74 px in every language: whole words at the largest
// ribbon size (12, 11, 10) where they fit; a word too wide even at 10 is
// cut there with an ellipsis, never broken inside (no "Nummerieru-ng").
TEST(RibbonLayoutTest, LabelsFitInEveryLanguageWithTheirWordsWhole) {
    const QFont ui = QApplication::font();
    const int width = 74;
    const char *labels[] = {"Open", "Duplicate", "Wiederholen", "Einstellungen", "Programmbeschreibung",
                            "Rückgängig", "Programme aufteilen", "Formatierung (Maschine)", "Impostazioni",
                            "Enregistrer sous", "Nummerierung löschen", "Nummerierungsentfernung"};
    for (const char *raw : labels) {
        SCOPED_TRACE(raw);
        const QString label = QString::fromUtf8(raw);
        const QStringList words = label.split(u' ', Qt::SkipEmptyParts);
        // What the rule gives, worked out from the words alone: the first size
        // at which every word fits the slot, else 10 with a cut.
        const int startSize = words.size() == 1 ? 12 : words.size() == 2 ? 11 : 10;
        std::optional<int> fitting;
        for (int size = startSize; size >= 10 && !fitting; --size) {
            QFont f = ui;
            f.setPixelSize(size);
            const QFontMetrics fm(f);
            // Greedy lines of whole words, at most min(words, 3).
            QStringList lines;
            for (const QString &w : words) {
                if (!lines.isEmpty() && fm.horizontalAdvance(lines.last() + u' ' + w) <= width) lines.last() += u' ' + w;
                else lines << w;
            }
            bool fits = lines.size() <= std::min<qsizetype>(words.size(), 3);
            // Fits: drawn in the slot without the toolkit cutting it.
            for (const QString &l : lines) fits = fits && fm.elidedText(l, Qt::ElideRight, width) == l;
            if (fits) fitting = size;
        }
        const RibbonLabelFit fit = fitRibbonLabel(label, ui, width);
        QFont f = ui;
        f.setPixelSize(fit.pixelSize);
        const QFontMetrics fm(f);
        EXPECT_EQ(fit.pixelSize, fitting.value_or(10));
        EXPECT_EQ(fit.cut, !fitting.has_value());
        EXPECT_LE(fit.lines.size(), std::min<qsizetype>(words.size(), 3));
        for (const QString &line : fit.lines) {
            EXPECT_LE(fm.horizontalAdvance(line), width) << line.toStdString();
            EXPECT_FALSE(line.endsWith(u'-')) << line.toStdString();
        }
        if (fitting) {
            EXPECT_EQ(fit.lines.join(u' '), words.join(u' '));
        } else {
            ASSERT_FALSE(fit.lines.isEmpty());
            EXPECT_TRUE(fit.lines.join(u' ').contains(QChar(0x2026)));
            // What is shown is the label's own beginning.
            QString shown = fit.lines.join(u' ');
            shown = shown.left(shown.indexOf(QChar(0x2026)));
            EXPECT_TRUE(words.join(u' ').startsWith(shown)) << shown.toStdString();
        }
    }
    // A label that fits at its own size keeps it.
    EXPECT_EQ(fitRibbonLabel(QStringLiteral("Open"), ui, width).pixelSize, 12);
    EXPECT_EQ(fitRibbonLabel(QStringLiteral("Open"), ui, width).lines, QStringList{QStringLiteral("Open")});
    // One German word far wider than the slot: cut, not hyphenated.
    const RibbonLabelFit longWord = fitRibbonLabel(QStringLiteral("Nummerierungsentfernungsprogramm"), ui, width);
    EXPECT_TRUE(longWord.cut);
    ASSERT_EQ(longWord.lines.size(), 1);
    EXPECT_TRUE(longWord.lines[0].endsWith(QChar(0x2026)));
}

// The panel's buttons say what they are: each icon its whole label (also
// where it shows it cut), the overflow button its label and tooltip.
TEST(RibbonItemsTest, ButtonsCarryTheirWholeLabelsAndTheOverflowButtonIsNamed) {
    const QString longLabel = QStringLiteral("Nummerierungsentfernungsprogramm");
    std::vector<MenuDataPtr> entries{group("NC", {action("Open"), action(longLabel), action("Third"), action("Fourth")})};
    // Room for two actions: 35 + 2 x 90 <= 250 < 35 + 3 x 90.
    RibbonItems items(250, entries, true);
    QStringList tips;
    for (auto *b : items.findChildren<QToolButton *>(QStringLiteral("ribbonIcon"))) tips << b->toolTip();
    EXPECT_EQ(tips, (QStringList{QStringLiteral("Open"), longLabel}));
    auto *overflow = items.findChild<QToolButton *>(QStringLiteral("ribbonOverflow"));
    ASSERT_TRUE(overflow);
    EXPECT_EQ(overflow->text(), veltra_edit::i18n::t().base.labels.more);
    EXPECT_FALSE(overflow->text().isEmpty());
    EXPECT_EQ(overflow->toolTip(), veltra_edit::i18n::t().base.labels.moreCommands);
    EXPECT_NE(overflow->toolButtonStyle(), Qt::ToolButtonIconOnly);
}

// The panel's buttons are made again only when what they show changes: the
// same entries at the same width and brightness keep the buttons shown, so
// a notice that changed nothing (every tab-manager notice, the ones of the
// start-up) costs no rebuild, and every real change still gets one.
TEST(RibbonBarTest, ThePanelIsMadeAgainOnlyWhenItsEntriesWidthOrBrightnessChange) {
    TabManager manager;
    Ribbon ribbon(RibbonMode::show);
    ribbon.setMenu(fileAndEdit());
    RibbonBar bar(new QWidget, manager, ribbon);
    bar.resize(800, 400);
    bar.show();
    auto shown = [&bar]() -> QPointer<RibbonItems> {
        for (auto *items : bar.panel()->findChildren<RibbonItems *>())
            if (items->isVisibleTo(bar.panel())) return items;
        return nullptr;
    };
    auto settle = [] {
        QCoreApplication::processEvents();  // the queued rebuild
        QCoreApplication::processEvents();  // the new buttons shown, which their layout queues
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    settle();
    struct Case {
        const char *what;
        std::function<void()> change;
        bool madeAgain;
    };
    const Case cases[] = {
        {"a notice of the ribbon", [&] { ribbon.notifyListeners(); }, false},
        {"a rebuild asked directly", [&] { bar.rebuild(); }, false},
        {"a change of height", [&] { bar.resize(800, 300); }, false},
        {"a change of width", [&] { bar.resize(700, 300); }, true},
        {"new entries with the same labels",
         [&] {
             ribbon.setMenu(fileAndEdit());
             ribbon.notifyListeners();
         },
         true},
        {"another top menu selected", [&] { ribbon.setSelected(1); }, true},
        {"the dark theme",
         [&] {
             veltraui::ThemeManager::instance().setMode(veltraui::ThemeMode::dark);
             bar.rebuild();
         },
         true},
    };
    for (const Case &c : cases) {
        QPointer<RibbonItems> before = shown();
        ASSERT_TRUE(before) << c.what;
        c.change();
        settle();
        EXPECT_EQ(before.isNull(), c.madeAgain) << c.what;
        EXPECT_TRUE(shown()) << c.what << ": the panel shows buttons";
    }
    veltraui::ThemeManager::instance().setMode(veltraui::ThemeMode::light);
}

}  // namespace
