#include "veltra_edit/ui/assets/app_assets.h"

#include <gtest/gtest.h>

namespace veltra_edit {
namespace {

// The window manager picks the icon size nearest its need; a logo missing
// from the resources or failing to decode leaves a size out.
TEST(AppIcon, CarriesTheLogoAtBothDrawnSizes) {
    const QIcon icon = appIcon();
    EXPECT_EQ(icon.availableSizes(), (QList<QSize>{QSize(256, 256), QSize(512, 512)}));
}

}  // namespace
}  // namespace veltra_edit
