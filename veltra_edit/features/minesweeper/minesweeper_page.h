/*
 * Splits the view into a tile, which paints one cell and reports clicks, and a page, which owns
 * the game and the board. Moves go from a tile's callbacks to the game; the result comes back when
 * the tiles read their cells on repaint. The page replaces its tiles with each new game, so
 * pointers got from tile() last only until the next choose or newGame.
 */
#pragma once

// The minesweeper tab's page: first the level chooser, then the game view
// (back and new-game buttons, the status line, the board of 40-pixel
// tiles). Going back or closing the tab discards the game.

#include "veltra_edit/features/minesweeper/minesweeper_game.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace veltra_edit::minesweeper {

class CellTile : public QWidget {
    Q_OBJECT
public:
    CellTile(const Cell &cell, std::function<void()> onReveal, std::function<void()> onToggleFlag,
             QWidget *parent = nullptr);
    void setFinished(bool finished);
    bool hovered() const { return _hovered; }
    bool pressed() const { return _pressed; }
    QColor background() const;
    QSize sizeHint() const override { return {42, 42}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // The cell must stay in place for as long as the tile can be painted.
    const Cell &_cell;
    std::function<void()> _onReveal;
    std::function<void()> _onToggleFlag;
    bool _finished = false;
    bool _hovered = false;
    bool _pressed = false;
};

class MinesweeperPage : public QWidget {
    Q_OBJECT
public:
    explicit MinesweeperPage(QWidget *parent = nullptr);
    ~MinesweeperPage() override;

    std::optional<Difficulty> difficulty() const { return _difficulty; }
    void choose(std::optional<Difficulty> difficulty);
    MinesweeperGame *game() const { return _game.get(); }
    QString status() const;
    // Null without a game or for a square off the board.
    CellTile *tile(int row, int col) const;
    void newGame();

private:
    void _buildBoard();
    void _refresh();

    std::optional<Difficulty> _difficulty;
    // Null while the chooser is shown.
    std::unique_ptr<MinesweeperGame> _game;
    QStackedWidget *_stack;
    QLabel *_status;
    QWidget *_board = nullptr;
    QGridLayout *_boardGrid = nullptr;
    QScrollArea *_scroll;
    // Not owned: the tiles are children of the board.
    std::vector<CellTile *> _tiles;
};

}  // namespace veltra_edit::minesweeper
