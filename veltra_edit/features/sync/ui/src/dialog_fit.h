#pragma once

// The dialog frame places its card once, from the content's size when it is
// shown; dialogs whose rows come and go ask it to place the card again, so
// that a new row is not squeezed into the old height.

#include "veltraui/src/dialogs/dialog_route.h"

#include <QCoreApplication>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>

namespace veltra::gtools {

inline void refitDialog(QWidget *inside) {
    QWidget *w = inside;
    while (w && !qobject_cast<veltraui::DialogRoute *>(w)) w = w->parentWidget();
    auto *route = qobject_cast<veltraui::DialogRoute *>(w);
    if (!route) return;
    // After the current change has finished, when the layouts know their
    // new size: the route re-centres the card on a resize of its own.
    QTimer::singleShot(0, route, [guard = QPointer<veltraui::DialogRoute>(route)] {
        if (!guard) return;
        // Hidden rows leave their size in the layouts until those are redone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QResizeEvent same(guard->size(), guard->size());
        QCoreApplication::sendEvent(guard.data(), &same);
    });
}

}  // namespace veltra::gtools
