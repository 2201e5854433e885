#include "veltra_edit/features/snowfall/snow_widget_state.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <memory>

SnowWidgetState::SnowWidgetState(SnowWidget widget, UniformSource random)
    : _widget(std::move(widget)), _random(std::move(random)) {
    if (!_random) {
        // Fresh seed per state: a layer shown again snows from new places.
        auto generator = std::make_shared<QRandomGenerator>(QRandomGenerator::securelySeeded());
        _random = [generator] { return generator->generateDouble(); };
    }
}

void SnowWidgetState::init(bool hasInit, int previousTotalSnow) {
    if (!hasInit) {
        return;
    }
    _replaceSnowBallWithNewParameters();
    // Before the first frame there are no flakes to adjust: that frame makes
    // totalSnow of them. Adding the difference here as well would leave the
    // list at the wrong count, and the frame step would then append a full
    // set at every frame without end.
    if (snowBalls.empty()) {
        return;
    }
    const int d = _widget.totalSnow - previousTotalSnow;
    if (d > 0) {
        _createSnowBall(d);
    } else if (d < 0) {
        const auto n = std::min<std::size_t>(static_cast<std::size_t>(-d), snowBalls.size());
        snowBalls.erase(snowBalls.begin(), snowBalls.begin() + static_cast<std::ptrdiff_t>(n));
    }
}

void SnowWidgetState::update() {
    angle += 0.01;
    if (snowBalls.size() != static_cast<std::size_t>(std::max(_widget.totalSnow, 0))) {
        _createSnowBall(_widget.totalSnow);
    }
    const double speed = _widget.speed;
    const std::size_t count =
        std::min(snowBalls.size(), static_cast<std::size_t>(std::max(_widget.totalSnow, 0)));
    for (std::size_t i = 0; i < count; ++i) {
        SnowBall &f = snowBalls[i];
        f.y += std::abs(std::cos(angle + f.density) + f.radius) * speed;
        f.x += std::sin(f.radius) * 2 * speed;
        // Above the top edge is not "left": respawned flakes start there.
        const bool left = f.x > width + f.radius || f.x < -f.radius || f.y > height + f.radius;
        if (!left) {
            continue;
        }
        // Respawn in the band at or above the top edge; draws happen only for
        // the values a row uses, in the order x then y.
        SnowBall fresh{0, 0, f.radius, f.density};
        if (i % 4 != 0) {
            fresh.x = _random() * width;
            fresh.y = -10;
        } else {
            const double u1 = _random();
            const double u2 = _random();
            fresh.x = u1 * width - u2 * 10;
            fresh.y = i % 5 == 0 ? -_random() * 10 : 0;
        }
        f = fresh;
    }
}

bool SnowWidgetState::setWidget(const SnowWidget &next) {
    const SnowWidget old = _widget;
    _widget = next;
    if (!_hasParametersChanged(old)) {
        return false;
    }
    init(true, old.totalSnow);
    return true;
}

void SnowWidgetState::_createSnowBall(int n) {
    for (int k = 0; k < n; ++k) {
        SnowBall ball;
        ball.radius = 2 + _random() * _widget.maxRadius;
        ball.density = _random() * _widget.speed;
        ball.x = _random() * width;
        ball.y = _random() * height;
        snowBalls.push_back(ball);
    }
}

void SnowWidgetState::_replaceSnowBallWithNewParameters() {
    const std::size_t count =
        std::min(snowBalls.size(), static_cast<std::size_t>(std::max(_widget.totalSnow, 0)));
    for (std::size_t i = 0; i < count; ++i) {
        SnowBall &f = snowBalls[i];
        const double radius = 2 + _random() * _widget.maxRadius;
        double density = _random() * _widget.speed;
        // Kept as the effect has always behaved: a refreshed flake's phase
        // range shrinks to a third (every density below 3 is, at the home
        // page's speed of 0.3).
        if (density < 3) {
            density /= 3;
        }
        f = SnowBall{f.x, f.y, radius, density};
    }
}

bool SnowWidgetState::_hasParametersChanged(const SnowWidget &oldWidget) const {
    return _widget.snowColor != oldWidget.snowColor || _widget.totalSnow != oldWidget.totalSnow ||
           _widget.speed != oldWidget.speed || _widget.maxRadius != oldWidget.maxRadius;
}
