#pragma once

#include <QWidget>

namespace veltra_edit {

// Views rebuild from notifications that a click inside them can raise
// synchronously (a tab strip's close button, the detached window's attach
// button, a ribbon header). Deleting the clicked widget there would leave
// Qt's own mouse handling running on freed memory once the signal returns,
// so a widget that leaves a rebuilt view is hidden now and deleted when
// control is back in the event loop.
inline void retireWidget(QWidget *widget) {
    if (!widget) return;
    widget->hide();
    widget->deleteLater();
}

}  // namespace veltra_edit
