#include "veltraui/tabs/tab_strip.h"
#include "veltraui/tests/test_util.h"
#include "veltraui/theme/theme.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QHelpEvent>

using namespace veltraui;
using namespace veltraui::testing;

TEST(TabExtensions, RulesOfTheTitle) {
    struct Case {
        const char *title;
        const char *ext, *withExt, *withoutExt;
    } cases[] = {
        {"program", ".anc", "program.anc", "program"},
        {"program.nc", ".nc", "program.nc", "program"},
        {"dir/sub.d/prog", "", "dir/sub.d/prog", "prog"},
        {".hidden", "", ".hidden", ".hidden"},
        {"C:\\cnc\\part.h.nc", ".nc", "C:\\cnc\\part.h.nc", "part.h"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        WidgetTab<int> tab(new QLabel(), QStringLiteral("id"), QString::fromLatin1(c.title));
        EXPECT_EQ(tab.ext(), QString::fromLatin1(c.ext));
        EXPECT_EQ(tab.titleWithExt(), QString::fromLatin1(c.withExt));
        EXPECT_EQ(tab.titleWithoutExt(), QString::fromLatin1(c.withoutExt));
    }
}

TEST(TabStripRules, OverflowAndSelectionScroll) {
    auto m3 = tabStripMetrics(1000, 3);
    EXPECT_DOUBLE_EQ(m3.preferredWidth, 200);
    EXPECT_FALSE(m3.overflow);
    EXPECT_TRUE(tabStripMetrics(1000, 30).overflow);
    EXPECT_DOUBLE_EQ(tabStripMetrics(1000, 30).preferredWidth, 150);
    // Visible 600, max offset 900, 10 tabs: share 150.
    EXPECT_EQ(scrollTargetForSelection(0, 600, 900, 10, 2), std::nullopt);
    EXPECT_EQ(scrollTargetForSelection(0, 600, 900, 10, 6), std::optional<double>(450));
    EXPECT_EQ(scrollTargetForSelection(800, 600, 900, 10, 1), std::optional<double>(150));
    EXPECT_EQ(scrollTargetForSelection(300, 600, 900, 10, 4), std::nullopt);
}

namespace {

// A small tab manager over the page, as the workbench would do it.
struct StripFixture : ::testing::Test {
    std::vector<std::unique_ptr<ATab>> tabs;
    int current = 0;
    std::vector<std::pair<int, int>> reorders;
    std::vector<QString> closed;
    std::vector<QString> secondary;
    std::unique_ptr<VeltraTabPage> page;

    void make(int n, int width = 1000) {
        VeltraTabPage::Callbacks cb;
        cb.onChanged = [this](int i) {
            current = i;
            refresh();
        };
        cb.onReorder = [this](int a, int b) { reorders.emplace_back(a, b); };
        cb.onCloseTab = [this](ATab *t) { closed.push_back(t->id()); };
        cb.onTabSecondaryTap = [this](ATab *t, QPoint) { secondary.push_back(t->id()); };
        page = std::make_unique<VeltraTabPage>(cb);
        tabs.emplace_back(new WidgetTab<int>(new QLabel(QStringLiteral("home")), QStringLiteral("home"),
                                             QStringLiteral("Home"),
                                             {.closable = false, .icon = QIcon(), .onlyIcon = true,
                                              .reorderable = false, .width = 50}));
        for (int i = 1; i < n; ++i) {
            tabs.emplace_back(new WidgetTab<int>(new QLabel(QStringLiteral("body %1").arg(i)),
                                                 QStringLiteral("t%1").arg(i), QStringLiteral("p%1.nc").arg(i)));
        }
        page->resize(width, 400);
        page->show();
        refresh();
    }
    void refresh() {
        std::vector<ATab *> raw;
        for (auto &t : tabs) raw.push_back(t.get());
        page->setTabs(raw, raw[size_t(current)], current);
    }
    QPoint centre(int i) { return page->headerList()->headerRect(i).center().toPoint(); }
};

}  // namespace

using TabStripTest = StripFixture;

TEST_F(TabStripTest, ScrollButtonsOnlyWithOverflowBackwardDisabledAtStart) {
    make(3);
    EXPECT_FALSE(page->overflow());
    EXPECT_FALSE(page->backwardButton()->isVisible());
    tabs.clear();
    make(30);
    EXPECT_TRUE(page->overflow());
    EXPECT_TRUE(page->backwardButton()->isVisible());
    EXPECT_FALSE(page->backwardButton()->isEnabled());
    EXPECT_TRUE(page->forwardButton()->isEnabled());
    // The wheel turned towards the user scrolls forward by one share.
    auto *list = page->headerList();
    QWheelEvent wheel(QPointF(10, 10), list->mapToGlobal(QPointF(10, 10)), {}, QPoint(0, -120), Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(list, &wheel);
    EXPECT_NEAR(list->offset(), list->share(), 0.5);
    EXPECT_TRUE(page->backwardButton()->isEnabled());
    // Selecting the last tab scrolls it into view (animated, 100 ms).
    page->setTabs([&] {
        std::vector<ATab *> raw;
        for (auto &t : tabs) raw.push_back(t.get());
        return raw;
    }(), tabs.back().get(), 29);
    spinUntil([&] { return list->offset() == list->maxOffset(); });
    EXPECT_FALSE(page->forwardButton()->isEnabled());
}

TEST_F(TabStripTest, ClicksMiddleClickRightClickAndTheHomeTab) {
    make(4);
    QTest::mouseClick(page->headerList(), Qt::LeftButton, {}, centre(2));
    EXPECT_EQ(current, 2);
    EXPECT_EQ(qobject_cast<QLabel *>(page->shownBody())->text(), QStringLiteral("body 2"));
    // The close button of a header.
    const QPoint closeAt = page->headerList()->closeRect(3).center().toPoint();
    QTest::mouseClick(page->headerList(), Qt::LeftButton, {}, closeAt);
    // A middle click closes any header, closable or not (the owner decides).
    QTest::mouseClick(page->headerList(), Qt::MiddleButton, {}, centre(0));
    EXPECT_EQ(closed, (std::vector<QString>{QStringLiteral("t3"), QStringLiteral("home")}));
    // The home tab has no close button and no context menu.
    EXPECT_TRUE(page->headerList()->closeRect(0).isNull());
    QTest::mouseClick(page->headerList(), Qt::RightButton, {}, centre(0));
    QTest::mouseClick(page->headerList(), Qt::RightButton, {}, centre(1));
    EXPECT_EQ(secondary, (std::vector<QString>{QStringLiteral("t1")}));
}

TEST_F(TabStripTest, DragReorderSelectsTheDraggedTabAndCountsPlacesBeforeTheMove) {
    make(5);
    auto *list = page->headerList();
    auto drag = [&](int from, QPoint to) {
        QTest::mousePress(list, Qt::LeftButton, {}, centre(from));
        QTest::mouseMove(list, centre(from) + QPoint(10, 0));
        QMouseEvent move(QEvent::MouseMove, QPointF(to), list->mapToGlobal(QPointF(to)), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(list, &move);
        QTest::mouseRelease(list, Qt::LeftButton, {}, to);
    };
    // Tab 1 dropped after tab 3: new position 4 (one more than its final place).
    drag(1, centre(3) + QPoint(20, 0));
    EXPECT_EQ(current, 1);
    // Tab 4 dropped before tab 2.
    drag(4, centre(2) - QPoint(20, 0));
    EXPECT_EQ(reorders, (std::vector<std::pair<int, int>>{{1, 4}, {4, 2}}));
    // The home tab cannot be dragged.
    drag(0, centre(3));
    EXPECT_EQ(reorders.size(), 2u);
}

TEST_F(TabStripTest, KeyboardShortcuts) {
    make(4);
    // Shortcuts need the window active and the focus inside the page.
    QApplication::setActiveWindow(page.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    page->setFocus();
    struct Case {
        QKeyCombination key;
        int expected;
    } cases[] = {
        {Qt::CTRL | Qt::Key_9, 3}, {Qt::CTRL | Qt::Key_2, 1}, {Qt::CTRL | Qt::Key_6, 1}, {Qt::CTRL | Qt::Key_1, 0},
    };
    for (const auto &c : cases) {
        QTest::keyClick(page.get(), c.key.key(), c.key.keyboardModifiers());
        EXPECT_EQ(current, c.expected) << QKeySequence(c.key).toString().toStdString();
    }
    current = 2;
    refresh();
    QTest::keyClick(page.get(), Qt::Key_W, Qt::ControlModifier);
    QTest::keyClick(page.get(), Qt::Key_F4, Qt::ControlModifier);
    EXPECT_EQ(closed, (std::vector<QString>{QStringLiteral("t2"), QStringLiteral("t2")}));
}

TEST_F(TabStripTest, SwitchingBackShowsTheSameBodyFromTheTab) {
    make(3);
    current = 1;
    refresh();
    QWidget *first = page->shownBody();
    current = 2;
    refresh();
    EXPECT_NE(page->shownBody(), first);
    EXPECT_EQ(first->parent(), nullptr) << "the tab keeps its body while another is shown";
    current = 1;
    refresh();
    EXPECT_EQ(page->shownBody(), first);
}

// Switching tabs hides the body that holds the focus; the focus must stay in
// the page (the shown body) instead of falling to the next widget of the
// window, and a Tab onto the page itself rings its current header.
TEST_F(TabStripTest, TheFocusStaysInThePageAcrossASwitchAndTabRingsTheHeader) {
    make(1);
    auto *first = new QLineEdit(QStringLiteral("N10"));
    auto *second = new QLineEdit(QStringLiteral("N20"));
    tabs.emplace_back(new WidgetTab<int>(first, QStringLiteral("a"), QStringLiteral("a.nc")));
    tabs.emplace_back(new WidgetTab<int>(second, QStringLiteral("b"), QStringLiteral("b.nc")));
    QWidget window;
    auto *before = new QLineEdit(&window);
    page->setParent(&window);
    const auto giveBack = qScopeGuard([this] { page->setParent(nullptr); });  // the fixture owns it
    page->move(0, 40);
    window.resize(1000, 450);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(spinUntil([&] { return window.isActiveWindow(); }));
    current = 1;
    refresh();
    first->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(first->hasFocus());
    current = 2;
    refresh();
    EXPECT_TRUE(second->hasFocus()) << "focus on " << (QApplication::focusWidget() == first ? "the first body" : QApplication::focusWidget() == before ? "the box before" : "another");

    TabHeaderList *list = page->headerList();
    before->setFocus(Qt::MouseFocusReason);
    const QImage plain = list->grab().toImage();
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(page->hasFocus());
    EXPECT_NE(list->grab().toImage(), plain);
    before->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(list->grab().toImage(), plain);
}

TEST(TabStripRules, TheScrollThatShowsAWholeHeader) {
    const struct {
        double offset, visible, maxOffset, left, right;
        std::optional<double> target;
    } cases[] = {
        {0, 600, 900, 100, 250, std::nullopt},   // shown already
        {0, 600, 900, 500, 650, 50.0},           // cut on the right: just far enough
        {400, 600, 900, 51, 201, 51.0},          // hidden on the left: its left edge
        {0, 600, 900, 1350, 1500, 900.0},        // the last one: the end of the row
        {0, 600, 900, 1400, 2200, 900.0},        // past the end: clamped
        {300, 200, 900, 100, 500, 100.0},        // wider than the view: from its left edge
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.offset << " " << c.left << ".." << c.right);
        EXPECT_EQ(scrollTargetForHeader(c.offset, c.visible, c.maxOffset, c.left, c.right), c.target);
    }
}

namespace {

std::vector<ATab *> _raw(const std::vector<std::unique_ptr<ATab>> &tabs) {
    std::vector<ATab *> raw;
    for (auto &t : tabs) raw.push_back(t.get());
    return raw;
}

// The selected header lies wholly inside the visible part of the list.
::testing::AssertionResult _shownWhole(VeltraTabPage &page, int index) {
    const QRectF r = page.headerList()->headerRect(index);
    if (r.left() >= -0.5 && r.right() <= page.headerList()->width() + 0.5) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "header " << index << " spans " << r.left() << ".." << r.right()
                                         << " of " << page.headerList()->width();
}

}  // namespace

// The home header is narrower than the others: the selected tab is brought
// into view by its own place in the row, whichever way the strip must go.
TEST_F(TabStripTest, TheSelectedTabIsShownWholeWhereverItIs) {
    make(30);
    auto *list = page->headerList();
    for (int index : {29, 1, 15, 28, 2}) {
        SCOPED_TRACE(index);
        current = index;
        refresh();
        spinUntil([&] { return _shownWhole(*page, index); }, 2000);
        EXPECT_TRUE(_shownWhole(*page, index));
    }
    EXPECT_GT(list->maxOffset(), 0);
}

TEST_F(TabStripTest, ANarrowerWindowKeepsTheSelectedTabInView) {
    make(8, 1600);
    EXPECT_FALSE(page->overflow());
    current = 7;
    refresh();
    for (int width : {900, 600, 1600, 500}) {
        SCOPED_TRACE(width);
        page->resize(width, 400);
        EXPECT_TRUE(_shownWhole(*page, 7));
    }
}

// A header cut to its width names its file in full in the tooltip; a tab
// without a file gives its title.
TEST_F(TabStripTest, TheTooltipOfAHeaderIsTheTabsFullPath) {
    make(2);
    const QString path = QStringLiteral("/home/machinist/programs/2026/HAAS_rev2_spindle_warmup.nc");
    tabs.emplace_back(new WidgetTab<int>(new QLabel(QStringLiteral("file")), QStringLiteral("f"),
                                         QStringLiteral("HAAS_rev2_spindle_warmup.nc"),
                                         {.icon = std::nullopt, .refPath = path}));
    refresh();
    auto *list = page->headerList();
    const struct {
        int index;
        QString tip;
    } cases[] = {{2, path}, {1, QStringLiteral("p1.nc")}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(list->headers()[size_t(c.index)].tooltip, c.tip);
        const QPoint at = list->headerRect(c.index).topLeft().toPoint() + QPoint(20, 20);
        QHelpEvent help(QEvent::ToolTip, at, list->mapToGlobal(at));
        QApplication::sendEvent(list, &help);
        EXPECT_EQ(QToolTip::text(), c.tip);
    }
}

#if __has_include("veltraui/i18n/strings.g.h")
#include "veltraui/i18n/strings.g.h"

// The strip's own tooltips come from the kit's text table, in each language.
TEST(TabStripTexts, TheTooltipsFollowTheLanguage) {
    auto &locale = i18n::LocaleSettings::instance();
    const struct {
        i18n::AppLocale locale;
        QString close, backward, forward;
    } cases[] = {
        {i18n::AppLocale::en, "Close tab", "Scroll backward", "Scroll forward"},
        {i18n::AppLocale::de, "Tab schließen", "Zurückblättern", "Vorwärtsblättern"},
        {i18n::AppLocale::fr, "Fermer l'onglet", "Défiler vers l'arrière", "Défiler vers l'avant"},
        {i18n::AppLocale::it, "Chiudi scheda", "Scorri indietro", "Scorri avanti"},
    };
    for (const auto &c : cases) {
        locale.setLocaleSync(c.locale);
        VeltraTabPage page({});
        EXPECT_EQ(page.backwardButton()->toolTip(), c.backward);
        EXPECT_EQ(page.forwardButton()->toolTip(), c.forward);
        std::vector<std::unique_ptr<ATab>> tabs;
        tabs.emplace_back(new WidgetTab<int>(new QLabel, QStringLiteral("t"), QStringLiteral("t.nc")));
        page.resize(600, 300);
        page.show();
        page.setTabs(_raw(tabs), tabs[0].get(), 0);
        auto *list = page.headerList();
        const QPoint at = list->closeRect(0).center().toPoint();
        QHelpEvent help(QEvent::ToolTip, at, list->mapToGlobal(at));
        QApplication::sendEvent(list, &help);
        EXPECT_EQ(QToolTip::text(), c.close);
    }
    locale.setLocaleSync(i18n::AppLocale::en);
}
#endif

// A tab with a colour of its own (remote files, a synchronised display) that
// is not selected looks unselected: its header stays nearer the strip's
// plain background than the look of a selected header, so that only one
// tab of the strip looks selected.
TEST(TabStripLook, OnlyTheSelectedHeaderLooksSelected) {
    const QColor colours[] = {QColor(0xFF60ABE4), QColor(0xFF004A83), QColor(0xFF6FCF97)};
    for (bool dark : {false, true}) {
        ThemeManager::instance().setMode(dark ? ThemeMode::dark : ThemeMode::light);
        for (const QColor &colour : colours) {
            SCOPED_TRACE((dark ? "dark " : "light ") + colour.name().toStdString());
            TabHeaderList list;
            std::vector<VeltraTab> headers(3);
            headers[0].title = QStringLiteral("a.nc");
            headers[1].title = QStringLiteral("Remote files");
            headers[1].background = colour;
            headers[2].title = QStringLiteral("b.nc");
            list.resize(600, 40);
            list.setHeaders(headers, 0);
            const QImage shot = list.grab().toImage();
            auto at = [&](int index) { return shot.pixelColor(QPoint(int(list.headerRect(index).left()) + 4, 6)); };
            auto distance = [](const QColor &a, const QColor &b) {
                return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
            };
            const QColor unselected = at(2), coloured = at(1);
            EXPECT_LT(distance(coloured, unselected), distance(coloured, colour))
                << "the unselected coloured header " << coloured.name().toStdString();
            list.setHeaders(headers, 1);
            const QImage picked = list.grab().toImage();
            EXPECT_EQ(picked.pixelColor(QPoint(int(list.headerRect(1).left()) + 4, 6)).rgb(), colour.rgb())
                << "selected, it shows its colour in full";
        }
    }
    ThemeManager::instance().setMode(ThemeMode::light);
}
