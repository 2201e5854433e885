/*
 * Holds the rules of the snake game and drives them with a timer, without any drawing. start()
 * resets the snake and runs the timer at the chosen period; each timeout calls tick(), which moves
 * the head one square, ends the game or grows the snake, then notifies the listeners. dispose()
 * ends this for good, since start() does nothing afterwards.
 */
#include "veltra_edit/features/snake/snake_page_model.h"

#include <random>

namespace veltra_edit::snake {

const std::vector<const Difficulty *> &Difficulty::values() {
    static const Difficulty easy{QStringLiteral("Easy"), std::chrono::milliseconds(500)};
    static const Difficulty hard{QStringLiteral("Hard"), std::chrono::milliseconds(120)};
    static const Difficulty extreme{QStringLiteral("Extreme"), std::chrono::milliseconds(70)};
    static const std::vector<const Difficulty *> all{&easy, &medium(), &hard, &extreme};
    return all;
}

const Difficulty &Difficulty::medium() {
    static const Difficulty m{QStringLiteral("Medium"), std::chrono::milliseconds(200)};
    return m;
}

SnakePageModel::SnakePageModel(Random random) : _random(std::move(random)), _difficulty(&Difficulty::medium()) {
    if (!_random) {
        // The engine is shared because a std::function must be copyable; copies then continue one
        // random sequence.
        auto engine = std::make_shared<std::mt19937>(std::random_device{}());
        _random = [engine] { return std::uniform_int_distribution<int>(0, boardSize - 1)(*engine); };
    }
    QObject::connect(&_timer, &QTimer::timeout, [this] { tick(); });
}

SnakePageModel::~SnakePageModel() { dispose(); }

void SnakePageModel::start() {
    if (_disposed) return;
    _status = GameStatus::playing;
    _snake = {{2, 1}, {1, 1}};
    // Needs the new snake in place, since the apple must avoid its squares.
    _addApple();
    _direction = Direction::right;
    // The period is read only here, so a speed changed during a game applies from the next start.
    _timer.start(_difficulty->period);
    notifyListeners();
}

bool SnakePageModel::_onSnake(const Position &p) const {
    for (const Position &s : _snake)
        if (s == p) return true;
    return false;
}

// Returns true when the game is won, not when an apple was placed: 1000 draws that all hit the
// snake count as a win.
bool SnakePageModel::_addApple() {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const int x = _random();
        const int y = _random();
        const Position p{x, y};
        if (!_onSnake(p)) {
            _apple = p;
            return false;
        }
    }
    _status = GameStatus::won;
    return true;
}

void SnakePageModel::tick() {
    if (_status != GameStatus::playing || _snake.empty()) return;
    Position head = _snake.front();
    switch (_direction) {
    case Direction::up: --head.y; break;
    case Direction::down: ++head.y; break;
    case Direction::left: --head.x; break;
    case Direction::right: ++head.x; break;
    }
    // The tail has not moved yet, so entering the square it is about to leave also loses.
    if (head.x < 0 || head.x >= boardSize || head.y < 0 || head.y >= boardSize || _onSnake(head)) {
        _gameOver();
        return;
    }
    _snake.insert(_snake.begin(), head);
    // Without an apple the tail is dropped and the length stays: {2,1},{1,1} going right becomes
    // {3,1},{2,1}. On an apple the tail is kept, adding one square.
    if (!(head == _apple)) {
        _snake.pop_back();
        notifyListeners();
        return;
    }
    if (_addApple()) _timer.stop();
    notifyListeners();
}

void SnakePageModel::_gameOver() {
    _timer.stop();
    _status = GameStatus::gameOver;
    notifyListeners();
}

void SnakePageModel::move(Direction d) {
    const bool opposite = (d == Direction::left && _direction == Direction::right) ||
                          (d == Direction::right && _direction == Direction::left) ||
                          (d == Direction::down && _direction == Direction::up) ||
                          (d == Direction::up && _direction == Direction::down);
    if (!opposite) _direction = d;
}

void SnakePageModel::changeDifficulty(const Difficulty *difficulty) {
    _difficulty = difficulty ? difficulty : &Difficulty::medium();
    notifyListeners();
}

void SnakePageModel::dispose() {
    _disposed = true;
    _timer.stop();
}

// Leaves the status alone and does not notify; tick() still needs a game begun with start().
void SnakePageModel::setForTest(std::vector<Position> snake, Position apple, Direction direction) {
    _snake = std::move(snake);
    _apple = apple;
    _direction = direction;
}

}  // namespace veltra_edit::snake
