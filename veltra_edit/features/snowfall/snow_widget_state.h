#pragma once

#include "veltra_edit/features/snowfall/snow_widget.h"

#include <functional>
#include <vector>

// Live state of the snowfall: the flakes and the animation angle, advanced
// one display frame at a time by update().
//
// Named SnowWidgetState rather than with a leading underscore: in C++ a name
// that starts with an underscore and a capital letter is reserved.
//
// Kept free of widgets so that it runs without a screen: the caller sets the
// area (width, height) and drives update(); SnowLayer does both from the
// window's size and the display's frame ticks, and owns the animation clock.
// UI thread only.
//
// Invariant: snowBalls is either empty (no frame yet) or holds exactly
// widget().totalSnow flakes.
class SnowWidgetState {
public:
    // Uniform reals in [0, 1). Every random draw of the state goes through it,
    // in the order the algorithms name them, so a test can script it.
    using UniformSource = std::function<double()>;

    // An empty source means a generator without a fixed seed.
    explicit SnowWidgetState(SnowWidget widget, UniformSource random = {});

    const SnowWidget &widget() const { return _widget; }

    // Set-up after the area is known. The first set-up (hasInit false) has
    // nothing to do here: the clock belongs to the layer and the flakes are
    // made by the first frame. A refresh (hasInit true) gives every flake a
    // new radius and density and adds or removes flakes to go from
    // previousTotalSnow to the configured count.
    void init(bool hasInit = false, int previousTotalSnow = 0);

    // One frame: moves every flake and respawns those that left the area.
    void update();

    // Takes a new configuration; refreshes the flakes (init(true, old count))
    // only when it differs in a way that matters. Answers whether it did.
    bool setWidget(const SnowWidget &next);

    // The area in logical pixels; 0 until the caller sets it.
    double width = 0;
    double height = 0;
    // Shared with SnowPainter by reference during a paint, never copied.
    std::vector<SnowBall> snowBalls;
    double angle = 0;

private:
    void _createSnowBall(int n);
    void _replaceSnowBallWithNewParameters();
    bool _hasParametersChanged(const SnowWidget &oldWidget) const;

    SnowWidget _widget;
    UniformSource _random;
};
