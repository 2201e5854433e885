#include "veltra_edit/features/snowfall/snow_layer.h"

#include "veltra_edit/features/snowfall/snow_painter.h"

#include <QAbstractAnimation>
#include <QEvent>
#include <QPainter>
#include <QPaintEvent>

#include <functional>

namespace {

// Qt's animation driver calls updateCurrentTime once per display frame while
// an animation runs; that is the only use of this one (it animates nothing).
class FrameClock : public QAbstractAnimation {
public:
    explicit FrameClock(std::function<void()> onFrame) : _onFrame(std::move(onFrame)) {}

    int duration() const override { return 5000; }

protected:
    void updateCurrentTime(int) override { _onFrame(); }

private:
    std::function<void()> _onFrame;
};

}  // namespace

SnowLayer::SnowLayer(SnowWidget config, QWidget *parent)
    : QWidget(parent), _state(std::move(config)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
}

SnowLayer::~SnowLayer() = default;

bool SnowLayer::isTicking() const {
    return _controller && _controller->state() == QAbstractAnimation::Running;
}

void SnowLayer::setConfig(const SnowWidget &config) {
    // SnowWidget holds exactly the parameters that count as a change, so an
    // equal value leaves everything, the area included, as it is.
    if (config == _state.widget()) {
        return;
    }
    _readWindowSize();
    _state.setWidget(config);  // refreshes the flakes: init(true, old count)
    update();
}

void SnowLayer::_readWindowSize() {
    // The window's logical size stands in until the next paint gives the
    // layer's own.
    const QWidget *win = window();
    _state.width = win->width();
    _state.height = win->height();
}

void SnowLayer::init() {
    _readWindowSize();
    // Created once per life of the layer; a later set-up leaves it alone.
    if (!_controller) {
        _controller = std::make_unique<FrameClock>([this] { _frame(); });
        _controller->setLoopCount(-1);
        _controller->start();
    }
}

void SnowLayer::_frame() {
    if (!isVisible()) {
        // Hidden with an ancestor: no frames until the layer paints again.
        _controller->pause();
        return;
    }
    _state.update();
    update();
}

void SnowLayer::_remove() {
    _controller.reset();
    _state = SnowWidgetState(_state.widget());
}

void SnowLayer::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (!_controller) {
        init();
    }
}

void SnowLayer::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    if (_controller) {
        _controller->pause();
    }
}

bool SnowLayer::event(QEvent *event) {
    // Sent when the layer itself is hidden, also while its window is not
    // shown (where no hide event comes): that is the removal.
    if (event->type() == QEvent::HideToParent) {
        _remove();
    }
    return QWidget::event(event);
}

void SnowLayer::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The page resizes the layer with the window: until the first frame has
    // made the flakes, start them from the window's new size.
    if (_controller && _state.snowBalls.empty()) {
        init();
    }
}

void SnowLayer::paintEvent(QPaintEvent *) {
    if (_controller) {
        if (_controller->state() == QAbstractAnimation::Paused) {
            _controller->resume();
        } else if (_controller->state() == QAbstractAnimation::Stopped) {
            _controller->start();
        }
    }
    _state.width = width();
    _state.height = height();
    // Painted whole at every frame: nothing of the last frame is reused.
    QPainter painter(this);
    SnowPainter(_state.snowBalls, _state.widget().snowColor).paint(painter);
}
