/*
 * Draws the snake game and turns user input into calls on SnakePageModel. The page listens to the
 * model, and each notification runs _show(), which swaps the menu and the board in a stack and
 * refreshes what they display. In the other direction, arrow keys, the speed box and the play
 * button only call the model and leave the widgets to the next notification. Opening a matching
 * path builds the page inside a tab whose dispose() stops the game.
 */
#include "veltra_edit/features/snake/snake_page.h"

#include "veltra_edit/features/minesweeper/minesweeper_feature.h"
#include "veltraui/dialogs/dialogs.h"
#include "veltraui/icons/icons.h"
#include "veltraui/tabs/tab.h"
#include "veltraui/theme/theme.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace veltra_edit::snake {

namespace {
constexpr char16_t _lostGlyph = 0xEA88;
constexpr char16_t _wonGlyph = 0xE76E;
constexpr char16_t _tabGlyph = 0xE7C2;
constexpr int _square = 50;
}  // namespace

// --- SnakeBoard -------------------------------------------------------------

SnakeBoard::SnakeBoard(SnakePageModel &model, QWidget *parent) : QWidget(parent), _model(model) {
    setFixedSize(SnakePageModel::boardSize * _square, SnakePageModel::boardSize * _square);
    setFocusPolicy(Qt::StrongFocus);
}

// Tests head, body and apple in that order, so the snake hides an apple on the same square. Alpha
// 153 gives 60% for head and apple, 51 gives 20% for the body; these translucent colours need the
// opaque grey that paintEvent() fills in first.
QColor SnakeBoard::squareColor(int x, int y) const {
    const Position p{x, y};
    const auto &snake = _model.snake();
    QColor green(Qt::green);
    if (!snake.empty() && snake.front() == p) {
        green.setAlpha(153);
        return green;
    }
    for (size_t i = 1; i < snake.size(); ++i)
        if (snake[i] == p) {
            green.setAlpha(51);
            return green;
        }
    if (_model.apple() == p) {
        QColor red(Qt::red);
        red.setAlpha(153);
        return red;
    }
    return QColor::fromRgba(0xFF979593);
}

void SnakeBoard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const QColor border = QColor::fromRgba(0xFF797775);
    for (int y = 0; y < SnakePageModel::boardSize; ++y)
        for (int x = 0; x < SnakePageModel::boardSize; ++x) {
            const QRect cell(x * _square, y * _square, _square, _square);
            // The squares lie on the grey board colour, so that a translucent
            // snake reads as tinted grey in both themes.
            p.fillRect(cell, QColor::fromRgba(0xFF979593));
            p.fillRect(cell, squareColor(x, y));
            p.setPen(border);
            // A one-pixel outline reaches one pixel past the rectangle's width and height, so a
            // 50-pixel cell is outlined with a 49 by 49 rectangle to stay inside its own square.
            p.drawRect(cell.adjusted(0, 0, -1, -1));
        }
}

void SnakeBoard::keyPressEvent(QKeyEvent *event) {
    // Arrow keys can carry the keypad modifier, so that one is let through; with Ctrl, Shift or
    // the like the key goes to the base class and does not steer.
    if (event->modifiers() & ~Qt::KeypadModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Up: _model.move(Direction::up); return;
    case Qt::Key_Down: _model.move(Direction::down); return;
    case Qt::Key_Left: _model.move(Direction::left); return;
    case Qt::Key_Right: _model.move(Direction::right); return;
    default: QWidget::keyPressEvent(event);
    }
}

// --- SnakePage -------------------------------------------------------------------

SnakePage::SnakePage(SnakePageModel::Random random, QWidget *parent)
    : QWidget(parent), _model(std::make_unique<SnakePageModel>(std::move(random))) {
    auto *col = new QVBoxLayout(this);
    _stack = new QStackedWidget(this);
    col->addWidget(_stack);

    auto *menu = new QWidget(_stack);
    auto *menuCol = new QVBoxLayout(menu);
    menuCol->addStretch(1);
    _glyph = new QLabel(menu);
    _glyph->setAlignment(Qt::AlignCenter);
    menuCol->addWidget(_glyph);
    _message = new QLabel(menu);
    _message->setAlignment(Qt::AlignCenter);
    _message->setFont(veltraui::ThemeManager::uiFont(18, QFont::Bold));
    menuCol->addWidget(_message);
    _speed = new QComboBox(menu);
    // Items follow the order of Difficulty::values(), so an index in the box is also an index in
    // that list.
    for (const Difficulty *d : Difficulty::values()) _speed->addItem(d->label);
    _speed->setMinimumWidth(160);
    SnakePageModel *model = _model.get();
    // activated fires only for a choice by the user, so setCurrentIndex() in _show() does not call
    // back into changeDifficulty().
    connect(_speed, &QComboBox::activated, this,
            [model](int i) { model->changeDifficulty(Difficulty::values()[size_t(i)]); });
    menuCol->addWidget(_speed, 0, Qt::AlignHCenter);
    menuCol->addSpacing(15);
    _play = veltraui::makeButton(QStringLiteral("Jouer"), QStringLiteral("filled"));
    connect(_play, &QPushButton::clicked, this, [model] { model->start(); });
    menuCol->addWidget(_play, 0, Qt::AlignHCenter);
    menuCol->addStretch(1);
    _stack->addWidget(menu);

    auto *boardPage = new QWidget(_stack);
    auto *boardCol = new QVBoxLayout(boardPage);
    _board = new SnakeBoard(*_model, boardPage);
    boardCol->addWidget(_board, 0, Qt::AlignCenter);
    _stack->addWidget(boardPage);

    _listener = _model->addListener([this] { _show(); });
    _show();
}

// The listener goes first, because it calls _show() on this page and must not run during
// destruction.
SnakePage::~SnakePage() {
    _model->removeListener(_listener);
    _model->dispose();
}

// Relies on the constructor adding the menu first and the board second.
bool SnakePage::boardShown() const { return _stack->currentIndex() == 1; }
QString SnakePage::endMessage() const { return _message->isVisible() || !_message->text().isEmpty() ? _message->text() : QString(); }

void SnakePage::_show() {
    const GameStatus status = _model->status();
    if (status == GameStatus::playing) {
        // Read before the switch, because the board takes the focus only when it appears.
        // Notifications arrive on every move of the snake, and focusing each time would pull the
        // focus back from another widget.
        const bool wasShown = boardShown();
        _stack->setCurrentIndex(1);
        if (!wasShown) _board->setFocus(Qt::OtherFocusReason);
        _board->update();
        return;
    }
    _stack->setCurrentIndex(0);
    if (status == GameStatus::gameOver) {
        _glyph->setPixmap(veltraui::glyphPixmap(_lostGlyph, QColor(Qt::yellow), 150));
        _message->setText(QStringLiteral("GAME OVER"));
    } else if (status == GameStatus::won) {
        _glyph->setPixmap(veltraui::glyphPixmap(_wonGlyph, QColor(Qt::green), 150));
        _message->setText(QStringLiteral("YOU WIN!"));
    } else {
        _glyph->clear();
        _message->clear();
    }
    _glyph->setVisible(status != GameStatus::ready);
    _message->setVisible(status != GameStatus::ready);
    // Matched by address, which works because values() lists pointers to static objects, not
    // copies.
    const auto &values = Difficulty::values();
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i] == &_model->difficulty()) _speed->setCurrentIndex(int(i));
}

// --- SnakeFeature -------------------------------------------------------------------

namespace {

// Stops the game the moment the tab is closed, not only when the tab
// manager frees the page on a later turn of the event loop.
class _SnakeTab : public veltraui::WidgetTab<> {
public:
    _SnakeTab(SnakePage *page, Options options)
        : WidgetTab(page, QStringLiteral("app-easter-snake"), QStringLiteral("Snake"), std::move(options)),
          _page(page) {}
    // The page may already be gone, in which case the QPointer is null. The page's destructor
    // disposes the model again, which has no further effect.
    void dispose() override {
        if (_page) _page->model().dispose();
        WidgetTab::dispose();
    }

private:
    QPointer<SnakePage> _page;
};

}  // namespace

QCoro::Task<std::optional<OnOpenResult>> SnakeFeature::onOpen(QString path) {
    if (!minesweeper::isTriggerFile(path, QStringLiteral("_snake_.veltras"))) co_return std::nullopt;
    veltraui::WidgetTab<>::Options options;
    options.icon = veltraui::glyphIcon(_tabGlyph, veltraui::theme().textPrimary, 16);
    auto *tab = new _SnakeTab(new SnakePage, options);
    co_return OnOpenResult{tab, true};
}

}  // namespace veltra_edit::snake
