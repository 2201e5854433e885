#pragma once

// The snake tab's page: the menu (end message, speed choice, "Jouer") while
// no game runs, the board while one does. The page owns its model; closing
// the tab deletes the page and with it the model's timer.

#include "veltra_edit/features/feature/feature.h"
#include "veltra_edit/features/snake/snake_page_model.h"

#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace veltra_edit::snake {

class SnakeBoard : public QWidget {
    Q_OBJECT
public:
    explicit SnakeBoard(SnakePageModel &model, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {500, 500}; }
    // The fill of the square (x, y) as the board draws it.
    QColor squareColor(int x, int y) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    SnakePageModel &_model;
};

class SnakePage : public QWidget {
    Q_OBJECT
public:
    explicit SnakePage(SnakePageModel::Random random = {}, QWidget *parent = nullptr);
    ~SnakePage() override;

    SnakePageModel &model() { return *_model; }
    bool boardShown() const;
    QString endMessage() const;
    QComboBox *speed() const { return _speed; }
    QPushButton *play() const { return _play; }
    SnakeBoard *board() const { return _board; }

private:
    void _show();

    std::unique_ptr<SnakePageModel> _model;
    threading::ChangeNotifier::ListenerId _listener = 0;
    QStackedWidget *_stack;
    QLabel *_glyph;
    QLabel *_message;
    QComboBox *_speed;
    QPushButton *_play;
    SnakeBoard *_board;
};

class SnakeFeature : public Feature {
public:
    QCoro::Task<std::optional<OnOpenResult>> onOpen(QString path) override;
};

}  // namespace veltra_edit::snake
