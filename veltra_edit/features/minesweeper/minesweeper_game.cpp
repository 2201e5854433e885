/*
 * Holds the board as a grid of cells and plays the game on it. A start clears the grid, sets the
 * mines and then stores each square's count of adjacent mines, which reveal reads to decide
 * whether to spread. Moves leave the mines alone and change the cells' states, from which
 * _checkVictory derives a win. Once a game is lost or won, further moves are ignored until the
 * grid is set up again.
 */
#include "veltra_edit/features/minesweeper/minesweeper_game.h"

#include <random>
#include <utility>

namespace veltra_edit::minesweeper {

Level level(Difficulty difficulty) {
    switch (difficulty) {
    case Difficulty::easy: return {8, 8, 10, QStringLiteral("Easy")};
    case Difficulty::medium: return {16, 16, 40, QStringLiteral("Medium")};
    case Difficulty::hard: return {24, 30, 99, QStringLiteral("Hard")};
    }
    return {8, 8, 10, QStringLiteral("Easy")};
}

MinesweeperGame::MinesweeperGame(Difficulty difficulty, Random random) : _random(std::move(random)) {
    const Level l = level(difficulty);
    _rows = l.rows;
    _cols = l.cols;
    _mineCount = l.mineCount;
    initGrid();
}

void MinesweeperGame::initGrid() {
    _grid.assign(size_t(_rows), std::vector<Cell>(size_t(_cols)));
    // Only this local copy gets the default generator, so _random stays empty and the next game
    // seeds a new one.
    Random draw = _random;
    if (!draw) {
        auto engine = std::make_shared<std::mt19937>(std::random_device{}());
        draw = [engine](int n) { return std::uniform_int_distribution<int>(0, n - 1)(*engine); };
    }
    int placed = 0;
    // A square drawn twice is not counted, so the loop ends only if the source can reach
    // _mineCount different squares. The row is drawn before the column.
    while (placed < _mineCount) {
        const int r = draw(_rows);
        const int c = draw(_cols);
        Cell &cell = _grid[size_t(r)][size_t(c)];
        if (cell.isMine) continue;
        cell.isMine = true;
        ++placed;
    }
    _count();
    _isLost = false;
    _isWon = false;
    ++_generation;
}

// The squares must be on the board and distinct, since _mineCount becomes the length of the list.
void MinesweeperGame::placeMinesForTest(const std::vector<std::pair<int, int>> &mines) {
    _grid.assign(size_t(_rows), std::vector<Cell>(size_t(_cols)));
    for (const auto &[r, c] : mines) _grid[size_t(r)][size_t(c)].isMine = true;
    _mineCount = int(mines.size());
    _count();
    _isLost = false;
    _isWon = false;
}

void MinesweeperGame::_count() {
    for (int r = 0; r < _rows; ++r)
        for (int c = 0; c < _cols; ++c) _grid[size_t(r)][size_t(c)].adjacentMines = countAdjacent(r, c);
}

int MinesweeperGame::countAdjacent(int row, int col) const {
    int n = 0;
    for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc)
            if ((dr || dc) && _onBoard(row + dr, col + dc) && cell(row + dr, col + dc).isMine) ++n;
    return n;
}

void MinesweeperGame::reveal(int row, int col) {
    if (finished() || !_onBoard(row, col) || cell(row, col).state != CellState::covered) return;
    std::vector<std::pair<int, int>> toVisit{{row, col}};
    while (!toVisit.empty()) {
        const auto [r, c] = toVisit.back();
        toVisit.pop_back();
        Cell &here = _grid[size_t(r)][size_t(c)];
        // Squares are marked when popped, not when pushed, so one can be listed several times; the
        // repeats are dropped here.
        if (here.state != CellState::covered) continue;
        here.state = CellState::uncovered;
        if (here.isMine) {
            _isLost = true;
            _revealAllMines();
            return;
        }
        // Neighbours of a square with count 0 are not mines, so only the clicked square itself can
        // lose the game.
        if (here.adjacentMines == 0)
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc)
                    if (_onBoard(r + dr, c + dc) && cell(r + dr, c + dc).state == CellState::covered)
                        toVisit.emplace_back(r + dr, c + dc);
    }
    _checkVictory();
}

void MinesweeperGame::toggleFlag(int row, int col) {
    if (finished() || !_onBoard(row, col)) return;
    Cell &here = _grid[size_t(row)][size_t(col)];
    if (here.state == CellState::covered && flagCount() < _mineCount) here.state = CellState::flagged;
    else if (here.state == CellState::flagged) here.state = CellState::covered;
    _checkVictory();
}

int MinesweeperGame::flagCount() const {
    int n = 0;
    for (const auto &line : _grid)
        for (const Cell &c : line) n += c.state == CellState::flagged;
    return n;
}

void MinesweeperGame::_checkVictory() {
    int closed = 0;
    for (const auto &line : _grid)
        for (const Cell &c : line) closed += c.state != CellState::uncovered;
    // While no mine is uncovered, closed is at least _mineCount, and equality means that only
    // mines are left closed. On easy that is 64 - 54 = 10. Flagged squares count as closed too.
    if (closed == _mineCount && !_isLost) _isWon = true;
}

void MinesweeperGame::_revealAllMines() {
    for (auto &line : _grid)
        for (Cell &c : line)
            if (c.isMine) c.state = CellState::uncovered;
}

QString MinesweeperGame::status() const {
    if (_isLost) return QStringLiteral("BOOM! Game Over");
    if (_isWon) return QString::fromUtf8("🎉 Well Done !");
    return QStringLiteral("Remaining flags : ") + QString::number(remainingFlags());
}

}  // namespace veltra_edit::minesweeper
