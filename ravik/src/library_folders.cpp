#include "ravik/library_folders.h"

#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace ravik {

std::vector<std::filesystem::path> nativeLibraryFolders(const std::filesystem::path &programDir) {
    namespace fs = std::filesystem;
    fs::path dir = programDir.lexically_normal();
    if (!dir.has_filename() && dir.has_relative_path()) dir = dir.parent_path();  // "bin/" is "bin"
    std::vector<fs::path> out{dir, (dir / kInstalledLibraryFolder).lexically_normal()};
    std::error_code ec;
    for (fs::path at = dir; !at.empty(); at = at.parent_path()) {
        // With the error code a folder that cannot be examined counts as having no cache file, and
        // the climb goes on.
        if (fs::exists(at / "CMakeCache.txt", ec)) {
            out.push_back(at / "standin");
            break;
        }
        // The root is its own parent and would loop forever; a relative path ends by becoming
        // empty.
        if (at == at.parent_path()) break;  // the root
    }
    return out;
}

std::filesystem::path programFolder() {
#ifdef _WIN32
    char buffer[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    return n ? std::filesystem::path(std::string(buffer, n)).parent_path() : std::filesystem::path();
#else
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe.parent_path();
#endif
}

}  // namespace ravik
