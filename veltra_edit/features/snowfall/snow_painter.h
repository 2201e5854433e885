#pragma once

#include "veltra_edit/features/snowfall/snow_widget.h"

#include <QColor>
#include <vector>

class QPainter;

// Draws the flakes of one frame. Holds the state's list by reference (it is
// read during a paint, never copied), so a painter must not outlive the paint
// it was made for.
class SnowPainter {
public:
    SnowPainter(const std::vector<SnowBall> &snowBalls, QColor snowColor)
        : snowBalls(snowBalls), snowColor(std::move(snowColor)) {}

    // Paints every flake in list order onto the painter's current
    // coordinates (origin at the area's top-left corner). Antialiased.
    void paint(QPainter &painter) const;

    // The flakes move at every frame: there is never a frame to reuse.
    bool shouldRepaint() const { return true; }

    const std::vector<SnowBall> &snowBalls;
    QColor snowColor;
};
