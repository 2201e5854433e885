#pragma once

// The snake game on a 10 × 10 board: the head moves one square per tick of
// a periodic timer, in the last direction the arrow keys gave; walls and the
// snake's own body end the game; an apple makes it one square longer. The
// timer runs only while a game is played and stops with the model, so a
// closed tab leaves nothing ticking. UI thread only.

#include "veltra_edit/features/tool_threading/change_notifier.h"

#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace veltra_edit::snake {

enum class Direction { up, down, left, right };
enum class GameStatus { ready, playing, won, gameOver };

// One speed level, compared by identity.
struct Difficulty {
    QString label;
    std::chrono::milliseconds period;
    static const std::vector<const Difficulty *> &values();
    static const Difficulty &medium();
};

struct Position {
    int x = 0;
    int y = 0;
    bool operator==(const Position &) const = default;
    QString toString() const { return QStringLiteral("(%1, %2)").arg(x).arg(y); }
};

class SnakePageModel : public threading::ChangeNotifier {
public:
    static constexpr int boardSize = 10;
    // Draws a whole number from 0 to 9, uniformly.
    using Random = std::function<int()>;

    explicit SnakePageModel(Random random = {});
    ~SnakePageModel();

    const Difficulty &difficulty() const { return *_difficulty; }
    GameStatus status() const { return _status; }
    Direction direction() const { return _direction; }
    const std::vector<Position> &snake() const { return _snake; }
    const Position &apple() const { return _apple; }
    bool timerRunning() const { return _timer.isActive(); }
    std::chrono::milliseconds timerPeriod() const { return _timer.intervalAsDuration(); }

    void start();
    void tick();
    void move(Direction direction);
    void changeDifficulty(const Difficulty *difficulty);
    // Stops the timer; the model does nothing more afterwards.
    void dispose();

    // Tests: place the snake and the apple.
    void setForTest(std::vector<Position> snake, Position apple, Direction direction);

private:
    bool _addApple();
    void _gameOver();
    bool _onSnake(const Position &p) const;

    Random _random;
    const Difficulty *_difficulty;
    GameStatus _status = GameStatus::ready;
    Direction _direction = Direction::right;
    std::vector<Position> _snake;
    Position _apple;
    QTimer _timer;
    bool _disposed = false;
};

}  // namespace veltra_edit::snake
