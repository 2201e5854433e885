#pragma once

// The rules of the minesweeper game, apart from its view. The mines are
// placed when a game starts, before any click: the first reveal is not
// protected and can hit a mine. A reveal of a square without adjacent mines
// spreads over its neighbours (with a list of squares to visit, so that a
// whole hard board never deepens the stack). UI thread only.

#include <QString>

#include <functional>
#include <vector>

namespace veltra_edit::minesweeper {

enum class Difficulty { easy, medium, hard };

struct Level {
    int rows, cols, mineCount;
    QString label;
};
Level level(Difficulty difficulty);

enum class CellState { covered, uncovered, flagged };

struct Cell {
    bool isMine = false;
    int adjacentMines = 0;
    CellState state = CellState::covered;
};

class MinesweeperGame {
public:
    // Draws a whole number from 0 to n - 1, uniformly.
    using Random = std::function<int(int n)>;

    // Starts the first game at once. Default random source: a new unseeded
    // generator per game.
    MinesweeperGame(Difficulty difficulty, Random random = {});

    int rows() const { return _rows; }
    int cols() const { return _cols; }
    int mineCount() const { return _mineCount; }
    const Cell &cell(int row, int col) const { return _grid[size_t(row)][size_t(col)]; }
    bool isLost() const { return _isLost; }
    bool isWon() const { return _isWon; }
    bool finished() const { return _isLost || _isWon; }
    int generation() const { return _generation; }

    // A new game at the same level: new mines, end flags cleared.
    void initGrid();
    int countAdjacent(int row, int col) const;
    void reveal(int row, int col);
    void toggleFlag(int row, int col);
    int flagCount() const;
    int remainingFlags() const { return _mineCount - flagCount(); }
    // "BOOM! Game Over", "🎉 Well Done !" or "Remaining flags : N".
    QString status() const;

    // Tests: replaces the mines by exactly these squares (row, col) and
    // recounts; everything covered.
    void placeMinesForTest(const std::vector<std::pair<int, int>> &mines);

private:
    void _checkVictory();
    void _revealAllMines();
    void _count();
    bool _onBoard(int row, int col) const { return row >= 0 && row < _rows && col >= 0 && col < _cols; }

    int _rows, _cols, _mineCount;
    Random _random;
    std::vector<std::vector<Cell>> _grid;
    bool _isLost = false;
    bool _isWon = false;
    int _generation = 0;
};

}  // namespace veltra_edit::minesweeper
