/*
 * Checks that folders and files are built below two replaceable roots, the local one by default
 * and the shared one when appFolder gets true.
 */
#include "veltra_edit/service/settings/app_paths.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace veltra_edit::settings {
namespace {

TEST(AppPaths, FoldersUnderTheRoots) {
    QTemporaryDir local, shared;
    AppPaths::setRootsForTesting(local.path(), shared.path());
    EXPECT_EQ(AppPaths::appFolder(), local.path() + QStringLiteral("/veltrasorbec/veltraedit"));
    EXPECT_EQ(AppPaths::appFolder(true), shared.path() + QStringLiteral("/veltrasorbec/veltraedit"));
    EXPECT_EQ(AppPaths::templatesFolder(), local.path() + QStringLiteral("/veltrasorbec/veltraedit/templates"));
    EXPECT_EQ(AppPaths::settingsFile(QStringLiteral("macros.json")), local.path() + QStringLiteral("/veltrasorbec/veltraedit/macros.json"));
    // An empty root is an error: appFolder throws instead of returning a relative path.
    AppPaths::setRootsForTesting(QString(), QString());
    EXPECT_THROW(AppPaths::appFolder(), std::runtime_error);
    // The roots are static, so they must not keep naming folders that are deleted with this test.
    AppPaths::setRootsForTesting(std::nullopt, std::nullopt);
}

}  // namespace
}  // namespace veltra_edit::settings
