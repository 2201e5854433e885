/*
 * Checks the rules on the game object alone, then the file name match and finally the page. Game
 * tests that need known positions replace the random mines through placeMinesForTest, which also
 * sets the flag limit, or feed in a scripted random source; the level test keeps the random mines
 * and recounts them. The feature and page tests create widgets and so need a QApplication to
 * exist.
 */
#include "veltra_edit/features/minesweeper/minesweeper_feature.h"
#include "veltra_edit/features/minesweeper/minesweeper_page.h"

#include <gtest/gtest.h>

#include <QCoroTask>

#include "veltraui/tabs/tab.h"

using namespace veltra_edit::minesweeper;

namespace {

// Adds each bool as 0 or 1, so the mines are counted from the cells and not taken from
// mineCount().
int _mines(const MinesweeperGame &g) {
    int n = 0;
    for (int r = 0; r < g.rows(); ++r)
        for (int c = 0; c < g.cols(); ++c) n += g.cell(r, c).isMine;
    return n;
}

int _state(const MinesweeperGame &g, CellState s) {
    int n = 0;
    for (int r = 0; r < g.rows(); ++r)
        for (int c = 0; c < g.cols(); ++c) n += g.cell(r, c).state == s;
    return n;
}

}  // namespace

TEST(MinesweeperGameTest, LevelsFixTheBoardAndTheMineCount) {
    const struct {
        Difficulty d;
        int rows, cols, mines;
    } cases[] = {{Difficulty::easy, 8, 8, 10}, {Difficulty::medium, 16, 16, 40}, {Difficulty::hard, 24, 30, 99}};
    for (const auto &c : cases) {
        MinesweeperGame g(c.d);
        EXPECT_EQ(g.rows(), c.rows);
        EXPECT_EQ(g.cols(), c.cols);
        EXPECT_EQ(_mines(g), c.mines);
        // Every count is the number of mines among the neighbours.
        for (int r = 0; r < g.rows(); ++r)
            for (int col = 0; col < g.cols(); ++col) {
                // Counted again here rather than with countAdjacent, so that an error in its edge
                // handling would show.
                int n = 0;
                for (int dr = -1; dr <= 1; ++dr)
                    for (int dc = -1; dc <= 1; ++dc) {
                        const int rr = r + dr, cc = col + dc;
                        if ((dr || dc) && rr >= 0 && cc >= 0 && rr < g.rows() && cc < g.cols()) n += g.cell(rr, cc).isMine;
                    }
                ASSERT_EQ(g.cell(r, col).adjacentMines, n);
            }
    }
    EXPECT_EQ(MinesweeperGame(Difficulty::easy).status(), "Remaining flags : 10");
}

TEST(MinesweeperGameTest, TheFirstClickIsNotProtected) {
    MinesweeperGame g(Difficulty::easy);
    // Two mines also allow two flags, so both flags below are accepted.
    g.placeMinesForTest({{0, 0}, {7, 7}});
    g.toggleFlag(7, 7);
    g.toggleFlag(3, 3);  // a flag on a safe square
    g.reveal(0, 0);
    EXPECT_TRUE(g.isLost());
    EXPECT_EQ(g.status(), "BOOM! Game Over");
    // Every mine shows, the flagged one too; the wrong flag and the covered
    // squares stay.
    EXPECT_EQ(g.cell(7, 7).state, CellState::uncovered);
    EXPECT_EQ(g.cell(3, 3).state, CellState::flagged);
    EXPECT_EQ(g.cell(4, 4).state, CellState::covered);
    g.reveal(4, 4);  // the board no longer reacts
    g.toggleFlag(5, 5);
    EXPECT_EQ(g.cell(4, 4).state, CellState::covered);
    EXPECT_EQ(g.cell(5, 5).state, CellState::covered);
}

TEST(MinesweeperGameTest, RevealSpreadsToTheNumberedBorderAndWinsWhenOnlyMinesAreClosed) {
    MinesweeperGame g(Difficulty::easy);
    // Each mine has three neighbours with count 1 and every other free square has 0, so the spread
    // reaches all 62 squares without a mine. The 2 left closed equal the mine count, which is a
    // win.
    g.placeMinesForTest({{0, 7}, {7, 0}});
    g.reveal(0, 0);  // a corner with no adjacent mine opens everything else
    EXPECT_FALSE(g.isLost());
    EXPECT_EQ(_state(g, CellState::covered), 2);
    EXPECT_EQ(g.cell(1, 6).adjacentMines, 1);
    EXPECT_TRUE(g.isWon());
    EXPECT_EQ(g.status(), QString::fromUtf8("🎉 Well Done !"));

    // A flag on a safe square keeps the game from being won until it is
    // removed and the square revealed; the spreading stops at the flag.
    MinesweeperGame h(Difficulty::easy);
    h.placeMinesForTest({{0, 7}});
    h.toggleFlag(7, 7);
    h.reveal(7, 7);  // a click on a flag does nothing
    EXPECT_EQ(h.cell(7, 7).state, CellState::flagged);
    // Opens 62 squares; the mine and the flag stay closed, 2 against a mine count of 1, so there
    // is no win yet.
    h.reveal(0, 0);
    EXPECT_FALSE(h.isWon());
    // Removing the flag still leaves 2 closed squares; only the reveal brings them down to 1.
    h.toggleFlag(7, 7);
    h.reveal(7, 7);
    EXPECT_TRUE(h.isWon());
}

TEST(MinesweeperGameTest, FlagsStopAtTheMineCount) {
    MinesweeperGame g(Difficulty::easy);
    g.placeMinesForTest({{0, 0}, {0, 1}});
    g.toggleFlag(5, 5);
    g.toggleFlag(5, 6);
    g.toggleFlag(5, 7);  // refused silently
    EXPECT_EQ(g.flagCount(), 2);
    EXPECT_EQ(g.status(), "Remaining flags : 0");
    // Removing a flag works at the limit too and frees one: 2 - 1 = 1.
    g.toggleFlag(5, 5);
    EXPECT_EQ(g.remainingFlags(), 1);
}

TEST(MinesweeperGameTest, NewGameDrawsWithTheRandomSourceAndClearsTheEndFlags) {
    int calls = 0;
    // Draws 0,0 (mine), 0,0 again (already a mine: drawn again), 1,1, ...
    std::vector<int> draws{0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 0, 7, 7, 0};
    MinesweeperGame g(Difficulty::easy, [&](int n) {
        // The 22 numbers make 11 pairs of row and column, one of them repeated, hence 10 mines.
        // The modulo restarts the list for the second game.
        const int v = draws[size_t(calls++) % draws.size()];
        EXPECT_LT(v, n);
        return v;
    });
    EXPECT_EQ(_mines(g), 10);
    // The last pair of the list, reached only if the repeated pair was not counted as a mine.
    EXPECT_TRUE(g.cell(7, 0).isMine);
    g.reveal(0, 0);
    ASSERT_TRUE(g.isLost());
    const int generation = g.generation();
    g.initGrid();
    EXPECT_FALSE(g.isLost());
    EXPECT_EQ(g.generation(), generation + 1);
    // 8 * 8 = 64: the mines shown by the loss are covered again.
    EXPECT_EQ(_state(g, CellState::covered), 64);
}

TEST(MinesweeperFeatureTest, OnlyTheExactFileNameOpensTheGame) {
    MinesweeperFeature feature;
    const struct {
        const char *path;
        bool opens;
    } cases[] = {{"/home/u/_minesweeper_.veltras", true},  {"C:\\work\\_minesweeper_.veltras", true},
                 {"_minesweeper_.veltras", true},          {"/home/u/_Minesweeper_.veltras", false},
                 {"/home/u/x_minesweeper_.veltras", false}, {"/home/u/_minesweeper_.veltras.txt", false},
                 {"/home/_minesweeper_.veltras/prog.nc", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        // waitFor blocks until the coroutine has finished and gives its result.
        auto answer = QCoro::waitFor(feature.onOpen(QString::fromUtf8(c.path)));
        EXPECT_EQ(answer.has_value(), c.opens);
        if (answer) {
            ASSERT_NE(answer->tab, nullptr);
            EXPECT_EQ(answer->tab->id(), "app-easter-minesweeper");
            EXPECT_EQ(answer->tab->title(), "Minesweeper");
            EXPECT_TRUE(answer->continueOpen);
            // Nothing else has taken the tab here, so the test deletes it.
            delete answer->tab;
        }
    }
}

TEST(MinesweeperPageTest, ChooserThenBoardAndBackDiscardsTheGame) {
    MinesweeperPage page;
    EXPECT_EQ(page.game(), nullptr);
    page.choose(Difficulty::hard);
    ASSERT_NE(page.game(), nullptr);
    // The last square of 24 by 30; row 24 is already off the board.
    EXPECT_NE(page.tile(23, 29), nullptr);
    EXPECT_EQ(page.tile(24, 0), nullptr);
    EXPECT_EQ(page.status(), "Remaining flags : 99");
    page.choose(std::nullopt);
    EXPECT_EQ(page.game(), nullptr);
    page.choose(Difficulty::easy);
    EXPECT_EQ(page.status(), "Remaining flags : 10");
}
