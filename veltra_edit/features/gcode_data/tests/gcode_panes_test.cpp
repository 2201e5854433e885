/*
 * Checks the four analysis panes against real editor tabs: the states they share, the rows they
 * build from one small two-program text, the commands that act on the document, and the formatting
 * of sizes and numbers. The fixture ties the panes to its tab manager through hooks and records
 * requests for new tabs instead of opening them. The tests mostly open a tab, move the cursor or
 * edit, then call rebuild() themselves, because a view left alone waits for a later event-loop
 * turn. Cursor lines count from zero, while the line numbers shown in a pane count from one.
 */
#include "veltra_edit/features/gcode_data/gcode_features.h"

#include "veltra_edit/features/format/tests/gcode_tab_fixture.h"
#include "veltra_edit/i18n/strings.g.h"

#include "code_editor/controllers/editor_environment.h"

#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <QTreeWidget>

using namespace veltra_edit;
using namespace veltra_edit::gcode;
using namespace veltra_edit::testing;

namespace {

const QByteArray kMilling =
    "%\n"
    "O1 (FACE)\n"
    "T1 M6\n"
    "G0 X-10. Y5 S1200\n"
    "G1 X50 F300 #100=2\n"
    "M30\n"
    "O2\n"
    "T2 M6\n"
    "G1 Z-1. F100\n"
    "T3 M6\n"
    "%\n";

class GCodePanesTest : public GCodeTabFixture {
protected:
    // The hooks point at this fixture and its manager, so a feature built from them must not
    // outlive the test body.
    GCodePaneModel::Hooks hooks() {
        GCodePaneModel::Hooks h;
        h.tabs = &manager;
        // Keeps title and text for the test and opens nothing, so the source tab stays the active
        // one. A missing title is recorded as an empty string.
        h.newEditorTab = [this](NewEditorOptions o) -> QCoro::Task<ATab *> {
            QStringList texts;
            for (const auto &l : *o.lines) texts << l.content();
            opened.push_back({o.title.value_or(QString()), texts.join('\n')});
            co_return nullptr;
        };
        return h;
    }
    std::vector<std::pair<QString, QString>> opened;  // title, text
};

TEST_F(GCodePanesTest, EveryPaneShowsTheCommonStatesOfTheActiveTab) {
    GCodeDataFeature programs(hooks());
    GCodeStatsFeature stats(hooks());
    GCodeToolsFeature tools(hooks());
    GCodeVarsFeature vars(hooks());
    std::vector<GCodePaneFeature *> all{&programs, &stats, &tools, &vars};
    for (auto *f : all) {
        const auto panes = f->rightPanel();
        ASSERT_EQ(panes.size(), 1u);
        EXPECT_EQ(panes[0].width, 300);
        EXPECT_EQ(panes[0].content, f->view());
    }
    // Rebuilding directly makes the states current without running the event loop. The result
    // follows the order of `all`.
    auto states = [&] {
        std::vector<GCodePaneView::State> s;
        for (auto *f : all) {
            f->view()->rebuild();
            s.push_back(f->view()->state());
        }
        return s;
    };
    using S = GCodePaneView::State;
    showHome();
    EXPECT_EQ(states(), std::vector<S>(4, S::noData));
    // A move without an O header gives an analysis that holds no program, which is a different
    // state from having no editor tab.
    openTab("G1 X1\n");
    EXPECT_EQ(states(), std::vector<S>(4, S::noProgram));
    openTab(kMilling);
    EXPECT_EQ(states(), std::vector<S>(4, S::content));
    // Leaving the editor tab has to drop the content built from it, not keep the last programs on
    // screen.
    showHome();
    EXPECT_EQ(states(), std::vector<S>(4, S::noData));
}

TEST_F(GCodePanesTest, ProgramsPaneRowsAndCommandsActOnTheDocument) {
    GCodeDataFeature feature(hooks());
    EditorTab *tab = openTab(kMilling, "part.anc", QStringLiteral("/nc/part.anc"));
    auto *view = static_cast<GCodeProgramsView *>(feature.view());
    view->rebuild();
    ASSERT_EQ(view->list()->count(), 2);
    auto *row = view->list()->itemWidget(view->list()->item(0));
    EXPECT_EQ(row->findChild<QLabel *>("subtitle")->text(), "L2 (5 lines / 57o)");
    EXPECT_TRUE(row->findChild<QLabel *>("title")->text().contains("FACE"));

    // Both programs are copied out of the analysis, because the edits below replace the text they
    // were found in and p2 is used once more after that.
    const GCodeProgram p1 = tab->analyse()->programs[0];
    const GCodeProgram p2 = tab->analyse()->programs[1];
    const GCodePaneModel &model = view->model();
    model.copyProgram(p2);
    std::optional<QString> copied;
    // The clipboard answers through a callback, so the test spins until the text has arrived.
    code_editor::editorEnvironment().clipboard->requestText([&](std::optional<QString> t) { copied = t; });
    ASSERT_TRUE(spinUntil([&] { return copied.has_value(); }));
    EXPECT_EQ(*copied, "O2\nT2 M6\nG1 Z-1. F100\nT3 M6\n%\n");  // with the last, empty line
    // The new title joins the program number to the extension of the source file, part.anc. The
    // text ends at M30, the line before O2's header, without a line end.
    wait(model.copyProgramTo(p1));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first, "O1.anc");
    EXPECT_EQ(opened[0].second, "O1 (FACE)\nT1 M6\nG0 X-10. Y5 S1200\nG1 X50 F300 #100=2\nM30");

    // A move opens the same copy and then removes O1 from the source. The removal is one undo
    // step, so a single undo() brings the whole text back.
    wait(model.moveProgramTo(p1));
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_EQ(text(tab), "%\nO2\nT2 M6\nG1 Z-1. F100\nT3 M6\n%\n");
    tab->activePane()->undo();
    EXPECT_EQ(text(tab), QString::fromUtf8(kMilling));

    // The stale bounds of an outdated analysis never reach past the text.
    tab->activePane()->document().setAll("O9\n");
    model.deleteProgram(p2);
    EXPECT_EQ(text(tab), "O9\n");
}

TEST_F(GCodePanesTest, AClickOnARowsTitleGoesToItsProgram) {
    GCodeDataFeature feature(hooks());
    EditorTab *tab = openTab(kMilling, "part.anc", QStringLiteral("/nc/part.anc"));
    auto *view = static_cast<GCodeProgramsView *>(feature.view());
    view->resize(300, 400);
    view->show();
    view->rebuild();
    // The row widgets need their final geometry before a click position can be worked out from the
    // label.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    QListWidget *list = view->list();
    ASSERT_EQ(list->count(), 2);
    // Where the user clicks: on the program number, a rich-text label.
    QLabel *title = list->itemWidget(list->item(1))->findChild<QLabel *>("title");
    // Through the window, which hands the press to the widget under it.
    const QPoint at = title->mapTo(view->window(), title->rect().center());
    QTest::mouseClick(view->window()->windowHandle(), Qt::LeftButton, {}, at);
    EXPECT_EQ(tab->activePane()->cursor().position().line(), 6);  // O2's header
}

TEST_F(GCodePanesTest, ReadOnlyDocumentsKeepTheirProgramsAndADocumentWithoutPathGivesBareTitles) {
    GCodeDataFeature feature(hooks());
    // The empty path leaves no extension to borrow for the title, and notWritable forbids changes
    // to the text.
    EditorTab *tab = openTab(kMilling, "r.nc", {}, code_editor::FileIOState::notWritable);
    const GCodePaneModel &model = static_cast<GCodeProgramsView *>(feature.view())->model();
    const GCodeProgram p1 = tab->analyse()->programs[0];
    // On a read-only document the move still opens the copy but leaves the source alone, and
    // deleteProgram does nothing at all. That gives one recorded tab and an unchanged text.
    wait(model.moveProgramTo(p1));
    model.deleteProgram(p1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first, "O1");
    EXPECT_EQ(text(tab), QString::fromUtf8(kMilling));
}

TEST_F(GCodePanesTest, ToolsStatsAndVariablesFollowTheCursor) {
    GCodeToolsFeature tools(hooks());
    GCodeStatsFeature stats(hooks());
    GCodeVarsFeature vars(hooks());
    EditorTab *tab = openTab(kMilling);
    tab->activePane()->moveTo(7, 0, false);  // T2 of O2
    auto *toolsView = static_cast<GCodeToolsView *>(tools.view());
    toolsView->rebuild();
    QTreeWidget *tree = toolsView->tree();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    // The cursor is in O2, so only that section opens and turns bold, and the tool on the cursor's
    // line is selected inside it.
    EXPECT_FALSE(tree->topLevelItem(0)->isExpanded());
    EXPECT_TRUE(tree->topLevelItem(1)->isExpanded());
    EXPECT_TRUE(tree->topLevelItem(1)->font(0).bold());
    ASSERT_EQ(tree->topLevelItem(1)->childCount(), 2);
    EXPECT_TRUE(tree->topLevelItem(1)->child(0)->isSelected());
    emit tree->itemClicked(tree->topLevelItem(1)->child(1), 0);
    EXPECT_EQ(tab->activePane()->cursor().position().line(), 9);

    auto *statsView = static_cast<GCodeStatsView *>(stats.view());
    statsView->rebuild();
    QTreeWidgetItem *o1 = statsView->tree()->topLevelItem(0);
    std::vector<QStringList> rows;
    for (int i = 0; i < o1->childCount(); ++i)
        rows.push_back({o1->child(i)->text(0), o1->child(i)->text(1), o1->child(i)->text(2)});
    // O1 moves X to -10 and then 50, which gives the two bounds. Y, feed and speed are set once,
    // so both columns repeat the value. There is no Z row, as only O2 moves Z.
    const std::vector<QStringList> expected{
        {"X", "-10.0", "50.0"}, {"Y", "5.0", "5.0"}, {"Feed", "300.0", "300.0"}, {"Speed", "1200.0", "1200.0"}};
    EXPECT_EQ(rows, expected);

    auto *varsView = static_cast<GCodeVarsView *>(vars.view());
    varsView->rebuild();
    // O2 sets no variable and therefore gets no block.
    ASSERT_EQ(varsView->tree()->topLevelItemCount(), 1);
    QTreeWidgetItem *block = varsView->tree()->topLevelItem(0);
    EXPECT_EQ(block->text(0), "O1");
    EXPECT_FALSE(block->isExpanded());
    ASSERT_EQ(block->childCount(), 1);
    EXPECT_EQ(block->child(0)->text(0), "#100");
    EXPECT_EQ(block->child(0)->toolTip(1), "Lines: [5]");
    // isHidden() looks at the label's own flag. isVisible() would be false here in any case, since
    // the view was never shown.
    EXPECT_TRUE(varsView->noVars()->isHidden());
}

// A section the user opened stays open while the cursor moves between the
// programs; the current program's section opens and closes with the cursor.
TEST_F(GCodePanesTest, ToolSectionsTheUserOpenedStayOpenWhenTheCursorMoves) {
    GCodeToolsFeature tools(hooks());
    EditorTab *tab = openTab(kMilling);
    auto *view = static_cast<GCodeToolsView *>(tools.view());
    QTreeWidget *tree = view->tree();
    const auto expanded = [&] {
        view->rebuild();
        std::vector<bool> out;
        for (int i = 0; i < tree->topLevelItemCount(); ++i) out.push_back(tree->topLevelItem(i)->isExpanded());
        return out;
    };
    tab->activePane()->moveTo(7, 0, false);  // in O2
    EXPECT_EQ(expanded(), (std::vector<bool>{false, true}));
    // The tree reports a change made by setExpanded() just as it reports a click, so the view
    // takes this as the user's choice.
    tree->topLevelItem(0)->setExpanded(true);  // the user opens O1
    tab->activePane()->moveTo(8, 0, false);
    EXPECT_EQ(expanded(), (std::vector<bool>{true, true}));
    tab->activePane()->moveTo(2, 0, false);  // into O1: O2 was never opened by the user
    EXPECT_EQ(expanded(), (std::vector<bool>{true, false}));
    tree->topLevelItem(0)->setExpanded(false);  // the user closes the current one
    tab->activePane()->moveTo(3, 0, false);
    EXPECT_EQ(expanded(), (std::vector<bool>{false, false}));
    tab->activePane()->moveTo(7, 0, false);
    EXPECT_EQ(expanded(), (std::vector<bool>{false, true}));
}

TEST_F(GCodePanesTest, AnOutdatedAnalysisShowsTheUpdateBarUntilUpdated) {
    GCodeDataFeature feature(hooks());
    QByteArray big = "%\nO1\n";
    // The text is made long so that an edit leaves the analysis outdated for a while instead of
    // being analysed again at once.
    for (int i = 0; i < 10000; ++i) big += "G1 X" + QByteArray::number(i) + "\n";
    EditorTab *tab = openTab(big);
    ASSERT_TRUE(spinUntil([&] { return tab->analyse().has_value() && !tab->analysisPending(); }));
    GCodePaneView *view = feature.view();
    view->rebuild();
    EXPECT_FALSE(view->updateBarShown());
    tab->activePane()->moveStartDoc();
    tab->activePane()->insertText("N1 ");
    // Typing alone only marks the analysis as outdated. The bar goes away after refreshAnalysis()
    // has brought a new one.
    ASSERT_TRUE(spinUntil([&] { return tab->analyse()->outdated; }));
    view->rebuild();
    EXPECT_TRUE(view->updateBarShown());
    view->model().refreshAnalysis();
    ASSERT_TRUE(spinUntil([&] { return !tab->analyse()->outdated && !tab->analysisPending(); }));
    view->rebuild();
    EXPECT_FALSE(view->updateBarShown());
}

TEST(GCodePaneFormats, BytesLineCountsAndStatistics) {
    // Zero and negative sizes share one text. Units step by 1024 and are rounded to whole numbers:
    // 1536 / 1024 = 1.5 becomes 2ko.
    const std::pair<std::int64_t, const char *> bytes[] = {
        {0, "0 B"}, {-5, "0 B"}, {512, "512o"}, {1536, "2ko"}, {1048576, "1Mo"}};
    for (const auto &[n, s] : bytes) EXPECT_EQ(formatBytes(n), s) << n;
    // The switch to millions comes at 100000, not at a million: 99999 is still 100.0k, and the
    // next count is 0.1M.
    const std::pair<std::int64_t, const char *> lines[] = {{999, "999 lines"},     {1000, "1.0k lines"},
                                                           {1550, "1.6k lines"},   {99999, "100.0k lines"},
                                                           {100000, "0.1M lines"}, {1500000, "1.5M lines"}};
    for (const auto &[n, s] : lines) EXPECT_EQ(lineCountFormat(n), s) << n;
    // Whole numbers keep one decimal, and very large or very small values change to exponent form.
    const std::pair<double, const char *> stats[] = {{0, "0.0"}, {-2, "-2.0"}, {0.1, "0.1"}, {1e21, "1e+21"},
                                                     {1e-7, "1e-07"}, {123456.5, "123456.5"}};
    for (const auto &[v, s] : stats) EXPECT_EQ(formatStat(v), s) << v;
}

}  // namespace
