/*
 * Shows the game as a grid of painted tiles and turns mouse clicks into moves. The page switches
 * between a chooser and a game view; choosing a level creates the game and builds one tile per
 * square. A tile reads its cell straight from the game's grid and reports clicks through
 * callbacks, which make the move on the game and then refresh the status line and the whole board.
 * Since tiles refer into the grid, a replaced game or a new grid must be followed by _buildBoard
 * before events are handled again.
 */
#include "veltra_edit/features/minesweeper/minesweeper_page.h"

#include "veltraui/dialogs/dialogs.h"
#include "veltraui/icons/icons.h"
#include "veltraui/theme/theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace veltra_edit::minesweeper {

namespace {
constexpr char16_t _flagGlyph = 0xE7C1;
constexpr char16_t _mineGlyph = 0xEA39;
constexpr char16_t _backGlyph = 0xE72B;
constexpr char16_t _newGameGlyph = 0xE72C;
}  // namespace

// --- CellTile --------------------------------------------------------------

CellTile::CellTile(const Cell &cell, std::function<void()> onReveal, std::function<void()> onToggleFlag,
                   QWidget *parent)
    : QWidget(parent), _cell(cell), _onReveal(std::move(onReveal)), _onToggleFlag(std::move(onToggleFlag)) {
    setFixedSize(42, 42);  // 40 and a margin of 1 all round
    setCursor(Qt::PointingHandCursor);
}

// Called after every move. The mouse handlers do nothing once the game is finished, so marks still
// set at that point would stay; they are cleared here.
void CellTile::setFinished(bool finished) {
    _finished = finished;
    if (finished) _hovered = _pressed = false;
    setCursor(finished ? Qt::ArrowCursor : Qt::PointingHandCursor);
    update();
}

// Press wins over hover and hover over the cell's state, so a running game highlights uncovered
// squares too. A flagged square has the covered colour.
QColor CellTile::background() const {
    const auto &th = veltraui::theme();
    if (!_finished && _pressed) return th.shades.light;
    if (!_finished && _hovered) return th.shades.lighter;
    if (_cell.state == CellState::uncovered)
        return _cell.isMine ? th.accent : QColor::fromRgba(th.dark ? 0xFF1B1A19 : 0xFF8A8886);
    return QColor::fromRgba(th.dark ? 0xFF323130 : 0xFFB3B0AD);
}

void CellTile::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Leaves a box of 40 by 40 in the 42-pixel tile, centred on (21, 21); a 20-pixel glyph
    // therefore starts at (11, 11).
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath shape;
    shape.addRoundedRect(box, 2, 2);
    p.fillPath(shape, background());
    const QColor ink = veltraui::theme().textPrimary;
    if (_cell.state == CellState::flagged) {
        p.drawPixmap(box.center() - QPointF(10, 10), veltraui::glyphPixmap(_flagGlyph, ink, 20));
    } else if (_cell.state == CellState::uncovered) {
        if (_cell.isMine) {
            p.drawPixmap(box.center() - QPointF(10, 10), veltraui::glyphPixmap(_mineGlyph, ink, 20));
        } else if (_cell.adjacentMines > 0) {
            QFont f = font();
            f.setPixelSize(18);
            f.setBold(true);
            p.setFont(f);
            p.setPen(ink);
            p.drawText(box, Qt::AlignCenter, QString::number(_cell.adjacentMines));
        }
    }
}

void CellTile::enterEvent(QEnterEvent *event) {
    QWidget::enterEvent(event);
    if (_finished) return;
    _hovered = true;
    update();
}

void CellTile::leaveEvent(QEvent *event) {
    QWidget::leaveEvent(event);
    if (_finished) return;
    _hovered = false;
    _pressed = false;
    update();
}

void CellTile::mousePressEvent(QMouseEvent *event) {
    if (_finished) return;
    if (event->button() == Qt::LeftButton) {
        _pressed = true;
        update();
    }
}

void CellTile::mouseReleaseEvent(QMouseEvent *event) {
    if (_finished) return;
    // Qt sends the release to the tile that got the press, even when the pointer has moved away,
    // so a release outside cancels the click.
    const bool inside = rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton) {
        // Unmarked before the callback, which refreshes this tile and may finish the game.
        _pressed = false;
        update();
        if (inside && _onReveal) _onReveal();
    } else if (event->button() == Qt::RightButton && inside && _onToggleFlag) {
        _onToggleFlag();
    }
}

// --- MinesweeperPage -------------------------------------------------------------

MinesweeperPage::MinesweeperPage(QWidget *parent) : QWidget(parent) {
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    _stack = new QStackedWidget(this);
    col->addWidget(_stack);

    // Added first, so it is page 0 of the stack and the game view is page 1; choose relies on
    // these indexes.
    auto *chooser = new QWidget(_stack);
    auto *chooserCol = new QVBoxLayout(chooser);
    chooserCol->setSpacing(15);
    chooserCol->addStretch(1);
    for (Difficulty d : {Difficulty::easy, Difficulty::medium, Difficulty::hard}) {
        auto *b = veltraui::makeButton(level(d).label, QStringLiteral("filled"));
        b->setMinimumWidth(160);
        connect(b, &QPushButton::clicked, this, [this, d] { choose(d); });
        chooserCol->addWidget(b, 0, Qt::AlignHCenter);
    }
    chooserCol->addStretch(1);
    _stack->addWidget(chooser);

    auto *gameView = new QWidget(_stack);
    auto *gameCol = new QVBoxLayout(gameView);
    auto *bar = new QHBoxLayout;
    const QColor ink = veltraui::theme().textPrimary;
    auto *back = new QToolButton(gameView);
    back->setIcon(veltraui::glyphIcon(_backGlyph, ink, 20));
    back->setToolTip(QStringLiteral("Back"));
    back->setAutoRaise(true);
    connect(back, &QToolButton::clicked, this, [this] { choose(std::nullopt); });
    auto *title = new QLabel(QStringLiteral("Minesweeper"), gameView);
    title->setFont(veltraui::ThemeManager::uiFont(14, QFont::DemiBold));
    auto *again = new QToolButton(gameView);
    again->setIcon(veltraui::glyphIcon(_newGameGlyph, ink, 20));
    again->setToolTip(QStringLiteral("New game"));
    again->setAutoRaise(true);
    connect(again, &QToolButton::clicked, this, [this] { newGame(); });
    bar->addWidget(back);
    bar->addWidget(title);
    bar->addStretch(1);
    bar->addWidget(again);
    gameCol->addLayout(bar);
    _status = new QLabel(gameView);
    _status->setFont(veltraui::ThemeManager::uiFont(12));
    gameCol->addWidget(_status);
    _scroll = new QScrollArea(gameView);
    _scroll->setFrameShape(QFrame::NoFrame);
    // The board keeps its own size and is scrolled when larger than the view: hard needs 30 * 42 =
    // 1260 by 24 * 42 = 1008 pixels.
    _scroll->setWidgetResizable(false);
    _scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    gameCol->addWidget(_scroll, 1);
    _stack->addWidget(gameView);
}

MinesweeperPage::~MinesweeperPage() = default;

void MinesweeperPage::choose(std::optional<Difficulty> difficulty) {
    _difficulty = difficulty;
    if (!difficulty) {
        _game.reset();
        // Deleting the board deletes its child tiles, so _tiles must be emptied as well. Without a
        // board takeWidget gives null and the delete does nothing.
        delete _scroll->takeWidget();
        _tiles.clear();
        _stack->setCurrentIndex(0);
        return;
    }
    _game = std::make_unique<MinesweeperGame>(*difficulty);
    _buildBoard();
    _stack->setCurrentIndex(1);
}

void MinesweeperPage::newGame() {
    if (!_game) return;
    _game->initGrid();
    _buildBoard();
}

QString MinesweeperPage::status() const { return _game ? _game->status() : QString(); }

CellTile *MinesweeperPage::tile(int row, int col) const {
    if (!_game || row < 0 || col < 0 || row >= _game->rows() || col >= _game->cols()) return nullptr;
    // Row by row, in the order _buildBoard adds the tiles: on hard, tile (1, 2) is at 1 * 30 + 2 =
    // 32.
    return _tiles[size_t(row * _game->cols() + col)];
}

void MinesweeperPage::_buildBoard() {
    // Fresh tiles for every game, so that no hover or press mark survives.
    delete _scroll->takeWidget();
    _tiles.clear();
    _board = new QWidget;
    _boardGrid = new QGridLayout(_board);
    _boardGrid->setSpacing(0);
    _boardGrid->setContentsMargins(0, 0, 0, 0);
    for (int r = 0; r < _game->rows(); ++r)
        for (int c = 0; c < _game->cols(); ++c) {
            // The tile keeps a reference to the cell, so moves that change it in place show at the
            // next paint.
            auto *t = new CellTile(
                _game->cell(r, c),
                [this, r, c] {
                    _game->reveal(r, c);
                    _refresh();
                },
                [this, r, c] {
                    _game->toggleFlag(r, c);
                    _refresh();
                },
                _board);
            _boardGrid->addWidget(t, r, c);
            _tiles.push_back(t);
        }
    // The scroll area does not resize the board, so the board takes the size of its filled layout
    // before it is handed over. setWidget then makes the scroll area its owner.
    _board->adjustSize();
    _scroll->setWidget(_board);
    _refresh();
}

// Needs a game. All tiles are updated because one reveal can open many squares and the end of a
// game stops every tile from reacting.
void MinesweeperPage::_refresh() {
    _status->setText(_game->status());
    for (CellTile *t : _tiles) {
        t->setFinished(_game->finished());
        t->update();
    }
}

}  // namespace veltra_edit::minesweeper
