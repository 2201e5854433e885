#pragma once

// Restoring and storing the main window's geometry, as values: the window
// code only applies what these functions decide.

#include "veltra_edit/service/settings/preferences.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <vector>

namespace veltra_edit {

constexpr double minWindowWidth = 1000, minWindowHeight = 650;

// True when a window at `offset` of `size` meets the visible area of one of
// the displays (edges touching count).
bool validateScreenPos(QPointF offset, QSizeF size, const std::vector<QRectF> &visibleAreas);

struct WindowPlacement {
    QSizeF size;                    // never below the minimum, never above the display's available area
    std::optional<QPointF> moveTo;  // none: where the system puts it
    bool centre = false;            // a stored position that meets no display
    bool maximized = false;
};
WindowPlacement placeWindow(const settings::Window &stored, double currentDpr, const std::vector<QRectF> &visibleAreas);

// The window section written at shut-down. Maximised: only x and y + 8 (the
// frame of a maximised window reports 8 px above the visible top), size kept.
void storeWindow(settings::Window &window, bool maximized, QSizeF size, QPointF position, double dpr);

}  // namespace veltra_edit
