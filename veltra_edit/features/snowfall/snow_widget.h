#pragma once

#include <QColor>

// Configuration of the snowfall layer. A plain value: a change of
// configuration is a new value handed to SnowLayer::setConfig.
//
// The home page passes four further switches (on, on, off, off) that change
// nothing in how the snow falls or looks; they are left out until something
// depends on them.
struct SnowWidget {
    int totalSnow = 100;  // number of flakes
    double speed = 0.3;   // factor of fall and drift, and the range of a flake's density
    double maxRadius = 4.0;  // range of the random radius above 2 px
    QColor snowColor = QColor::fromRgba(0xFFAAA9A9);

    bool operator==(const SnowWidget &) const = default;
};

// One flake, in pixels from the top-left corner of the area. `density` is a
// phase offset (radians) of the flake's fall.
struct SnowBall {
    double x = 0;
    double y = 0;
    double radius = 0;
    double density = 0;

    bool operator==(const SnowBall &) const = default;
};
