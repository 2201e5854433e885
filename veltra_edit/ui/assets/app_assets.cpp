#include "veltra_edit/ui/assets/app_assets.h"

#include "veltraui/icons/icons.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void _initAppAssets() { Q_INIT_RESOURCE(veltra_edit_assets); }

namespace veltra_edit {

void ensureAppAssets() {
    static const bool done = (_initAppAssets(), true);
    (void)done;
}

QIcon appIcon() {
    ensureAppAssets();
    QIcon icon;
    // The drawn sizes, so that no size is scaled up from a smaller one.
    for (const char *name : {":/assets/logo/veltraedit_low.png", ":/assets/logo/veltraedit.png"}) {
        const QPixmap pix = veltraui::pngPixmapFromFile(QString::fromLatin1(name));
        if (!pix.isNull()) icon.addPixmap(pix);
    }
    return icon;
}

}  // namespace veltra_edit
