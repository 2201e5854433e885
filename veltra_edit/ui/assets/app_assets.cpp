#include "veltra_edit/ui/assets/app_assets.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void _initAppAssets() { Q_INIT_RESOURCE(veltra_edit_assets); }

namespace veltra_edit {

void ensureAppAssets() {
    static const bool done = (_initAppAssets(), true);
    (void)done;
}

}  // namespace veltra_edit
