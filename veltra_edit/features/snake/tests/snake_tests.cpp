/*
 * Drives the snake model and page without waiting for the timer: random numbers are scripted,
 * tick() is called by hand, and status, squares and timer are read back. Model tests call start()
 * first, since it lays the snake and draws the apple, and may then swap in a prepared position
 * with setForTest(). The page test sends clicks and keys to the widgets, and the feature test goes
 * from a file path to a tab, its page and that page's model.
 */
#include "veltra_edit/features/snake/snake_page.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoroTask>
#include <QPushButton>
#include <QTest>

#include "veltraui/tabs/tab.h"

using namespace veltra_edit::snake;

namespace {

// A random source that answers the given numbers in turn, then 9s.
SnakePageModel::Random _draws(std::vector<int> values) {
    // The read position sits behind a shared pointer because std::function copies its callable;
    // copies holding their own index would replay the script from the start.
    auto state = std::make_shared<std::pair<std::vector<int>, size_t>>(std::move(values), 0);
    return [state] { return state->second < state->first.size() ? state->first[state->second++] : 9; };
}

QString _snake(const SnakePageModel &m) {
    QStringList out;
    for (const Position &p : m.snake()) out << p.toString();
    return out.join(' ');
}

}  // namespace

TEST(SnakeModel, StartsWithTwoSquaresHeadingRightAndStepsOnEachTick) {
    SnakePageModel m(_draws({7, 7}));
    EXPECT_EQ(m.status(), GameStatus::ready);
    EXPECT_EQ(m.difficulty().label, "Medium");
    m.start();
    EXPECT_EQ(m.status(), GameStatus::playing);
    EXPECT_EQ(_snake(m), "(2, 1) (1, 1)");
    EXPECT_EQ(m.apple(), (Position{7, 7}));
    EXPECT_TRUE(m.timerRunning());
    EXPECT_EQ(m.timerPeriod(), std::chrono::milliseconds(200));
    m.tick();
    EXPECT_EQ(_snake(m), "(3, 1) (2, 1)");
    m.move(Direction::left);  // the opposite: ignored
    EXPECT_EQ(m.direction(), Direction::right);
}

TEST(SnakeModel, GrowsByOneOnTheAppleAndPlacesTheNextOnAFreeSquare) {
    // The second apple's first draw lands on the snake: drawn again.
    SnakePageModel m(_draws({3, 1, 3, 1, 5, 5}));
    m.start();
    EXPECT_EQ(m.apple(), (Position{3, 1}));
    m.tick();
    EXPECT_EQ(_snake(m), "(3, 1) (2, 1) (1, 1)");
    EXPECT_EQ(m.apple(), (Position{5, 5}));
    // The head moves on to (4, 1), which holds no apple, so the length stays at 3: growth lasts
    // for one step per apple.
    m.tick();
    EXPECT_EQ(m.snake().size(), 3u);
}

TEST(SnakeModel, WallsAndTheOwnBodyEndTheGame) {
    const struct {
        const char *what;
        std::vector<Position> snake;
        Direction heading;
        std::vector<Direction> keys;
    } cases[] = {
        {"top wall, no wrapping", {{4, 0}, {4, 1}}, Direction::up, {}},
        {"right wall", {{9, 5}, {8, 5}}, Direction::right, {}},
        {"two quick keys onto the neck", {{5, 5}, {4, 5}, {3, 5}}, Direction::right, {Direction::up, Direction::left}},
        // The tail has not moved yet when the head arrives.
        {"onto the leaving tail", {{5, 5}, {5, 6}, {4, 6}, {4, 5}}, Direction::left, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The apple at (0, 9) lies off the path of each case, so no case eats it by accident.
        SnakePageModel m(_draws({0, 9}));
        m.start();
        // Placed after start(), which lays its own snake and sets the status to playing.
        m.setForTest(c.snake, {0, 9}, c.heading);
        // Keys arrive with no tick between them. In the neck case up replaces right, so left is no
        // longer the opposite of the current direction and is accepted; the head then steps from
        // (5, 5) to (4, 5), its own second square.
        for (Direction d : c.keys) m.move(d);
        m.tick();
        EXPECT_EQ(m.status(), GameStatus::gameOver);
        EXPECT_FALSE(m.timerRunning());
    }
}

TEST(SnakeModel, NoFreeSquareFoundDeclaresTheGameWon) {
    SnakePageModel m([] { return 2; });  // every draw lands on (2, 2)
    m.start();                           // the first apple: (2, 2) is free
    m.setForTest({{2, 1}, {1, 1}}, {2, 2}, Direction::down);
    // The search for a free square has to give up after a limited number of draws, or this call
    // would never return.
    m.tick();  // eats at (2, 2); every further draw lands on the snake
    EXPECT_EQ(m.status(), GameStatus::won);
    EXPECT_FALSE(m.timerRunning());
}

TEST(SnakeModel, SpeedAppliesFromTheNextStartAndDisposeStopsTheTimer) {
    SnakePageModel m(_draws({7, 7}));
    m.changeDifficulty(Difficulty::values()[3]);
    m.start();
    EXPECT_EQ(m.timerPeriod(), std::chrono::milliseconds(70));
    // Null selects the default level instead of being dereferenced.
    m.changeDifficulty(nullptr);
    EXPECT_EQ(m.difficulty().label, "Medium");
    EXPECT_EQ(m.timerPeriod(), std::chrono::milliseconds(70));  // the running timer keeps its period
    m.dispose();
    EXPECT_FALSE(m.timerRunning());
    m.start();  // a disposed model starts nothing
    EXPECT_FALSE(m.timerRunning());
}

TEST(SnakePageTest, PlayShowsTheBoardKeysSteerAndTheEndShowsTheMenu) {
    SnakePage page(_draws({7, 7}));
    EXPECT_FALSE(page.boardShown());
    EXPECT_EQ(page.speed()->currentText(), "Medium");
    page.play()->click();
    ASSERT_TRUE(page.boardShown());
    QTest::keyClick(page.board(), Qt::Key_Down);
    EXPECT_EQ(page.model().direction(), Direction::down);
    QTest::keyClick(page.board(), Qt::Key_Left, Qt::ControlModifier);  // with a modifier: not a move
    EXPECT_EQ(page.model().direction(), Direction::down);
    // No event loop has run since the click, so the timer has not fired and the snake still lies
    // on its starting squares. Alpha 153 of 255 is 60 % opacity, 51 is 20 %.
    EXPECT_EQ(page.board()->squareColor(2, 1).alpha(), 153);  // the head
    EXPECT_EQ(page.board()->squareColor(1, 1).alpha(), 51);
    EXPECT_EQ(page.board()->squareColor(7, 7), QColor(255, 0, 0, 153));
    // The head is on the last row, y = 9, so one step down leaves the board.
    page.model().setForTest({{2, 9}, {2, 8}}, {7, 7}, Direction::down);
    page.model().tick();
    EXPECT_FALSE(page.boardShown());
    EXPECT_EQ(page.endMessage(), "GAME OVER");
}

TEST(SnakeFeatureTest, TheTriggerOpensATabWhoseClosingStopsTheGame) {
    SnakeFeature feature;
    // The file name must match whole and in the same case: neither a capital S nor an added suffix
    // opens the game.
    EXPECT_FALSE(QCoro::waitFor(feature.onOpen("/x/_Snake_.veltras")).has_value());
    EXPECT_FALSE(QCoro::waitFor(feature.onOpen("/x/_snake_.veltras.bak")).has_value());
    auto answer = QCoro::waitFor(feature.onOpen("/x/_snake_.veltras"));
    ASSERT_TRUE(answer && answer->tab);
    EXPECT_EQ(answer->tab->id(), "app-easter-snake");
    EXPECT_EQ(answer->tab->title(), "Snake");
    auto *page = qobject_cast<SnakePage *>(answer->tab->build());
    ASSERT_NE(page, nullptr);
    page->model().start();
    ASSERT_TRUE(page->model().timerRunning());
    answer->tab->dispose();
    // The page is read after the tab's dispose(), so that call must stop the timer without
    // destroying the page.
    EXPECT_FALSE(page->model().timerRunning());
    delete answer->tab;
}
