#pragma once

// Where the program's native libraries (libravik, libpalvo: the local
// servers' starters, in this tree the stand-ins) are looked for. The one
// place that knows the two layouts a program runs from:
//
//   installed   <prefix>/bin/<program>, the libraries in
//               <prefix>/lib/veltra-edit (cmake/VeltraInstall.cmake)
//   build tree  <build>/<package>/.../<program>, the libraries in
//               <build>/standin; <build> is the nearest folder above the
//               program that holds CMakeCache.txt
//
// Both are found from the program's own folder, never from a path kept at
// build time, so a prefix or a build folder may be moved as a whole.

#include <filesystem>
#include <vector>

namespace ravik {

// The private folder relative to the folder of the installed programs.
inline constexpr const char *kInstalledLibraryFolder = "../lib/veltra-edit";

// The folders to try, in order: programDir itself, the installed private
// folder and, when programDir lies in a build tree, its stand-in folder.
// Only the build tree is looked up on disk; the first two are returned
// whether they exist or not. Lexically normal paths.
std::vector<std::filesystem::path> nativeLibraryFolders(const std::filesystem::path &programDir);

// The folder of the running executable; empty when the system does not say.
std::filesystem::path programFolder();

}  // namespace ravik
