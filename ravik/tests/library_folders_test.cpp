// Where the native libraries are looked for, from a program in an installed
// prefix and in build trees laid out on disk.
#include "ravik/library_folders.h"
#include "ravik/ravik_ffi.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>

namespace fs = std::filesystem;
using ravik::nativeLibraryFolders;

TEST(NativeLibraryFolders, InstalledAndBuildTreeLayouts) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const fs::path root = tmp.path().toStdString();
    for (const char *dir : {"prefix/bin", "build/ravik", "build/veltra_edit/features/ravik", "build/stage/bin",
                            "outer/inner/tools"})
        fs::create_directories(root / dir);
    // A prefix installed inside a build folder, and a build folder nested in
    // another one (the nearest is the program's).
    for (const char *cache : {"build/CMakeCache.txt", "outer/CMakeCache.txt", "outer/inner/CMakeCache.txt"})
        std::ofstream(root / cache) << "\n";

    struct Case {
        const char *program;
        std::vector<const char *> folders;
    };
    const Case cases[] = {
        {"prefix/bin", {"prefix/bin", "prefix/lib/veltra-edit"}},
        {"prefix/bin/", {"prefix/bin", "prefix/lib/veltra-edit"}},
        {"prefix/bin/../bin", {"prefix/bin", "prefix/lib/veltra-edit"}},
        {"build/ravik", {"build/ravik", "build/lib/veltra-edit", "build/standin"}},
        {"build/veltra_edit/features/ravik",
         {"build/veltra_edit/features/ravik", "build/veltra_edit/features/lib/veltra-edit", "build/standin"}},
        {"build", {"build", "lib/veltra-edit", "build/standin"}},
        {"build/stage/bin", {"build/stage/bin", "build/stage/lib/veltra-edit", "build/standin"}},
        {"outer/inner/tools", {"outer/inner/tools", "outer/inner/lib/veltra-edit", "outer/inner/standin"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.program);
        std::vector<fs::path> expected;
        for (const char *f : c.folders) expected.push_back(root / f);
        EXPECT_EQ(nativeLibraryFolders(root / c.program), expected);
    }
}

TEST(NativeLibraryFolders, TheTestsOwnBuildFindsTheBuiltStandIn) {
    ravik::LibRavik lib;
    lib.load();
    EXPECT_EQ(fs::canonical(lib.loadedPath()), fs::canonical(RAVIK_LIBRARY));
}
