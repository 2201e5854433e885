#pragma once

// Where the application keeps its files: the per-user folder
// %LOCALAPPDATA%\veltrasorbec\veltraedit and the shared folder
// %PROGRAMDATA%\veltrasorbec\veltraedit. Off Windows, where these variables
// are normally not set, the Qt standard locations stand in for them.
// Tests point both roots at a temporary folder with `setRootsForTesting`,
// so that no test ever writes into a real home folder.

#include <QString>

#include <optional>

namespace veltra_edit::settings {

class AppPaths {
public:
    // The LOCALAPPDATA root: the override, else the environment variable,
    // else (off Windows) the generic data location. Empty when none exists.
    static QString localAppData();
    // The PROGRAMDATA root, likewise (the generic config location off Windows).
    static QString programData();

    // <root>/veltrasorbec/veltraedit; `sharedUser` picks PROGRAMDATA.
    // Throws std::runtime_error when the root is unknown.
    static QString appFolder(bool sharedUser = false);
    static QString settingsFile(const QString &name, bool sharedUser = false);
    static QString templatesFolder();

    // Both roots replaced until called again with nullopt.
    static void setRootsForTesting(std::optional<QString> localAppData, std::optional<QString> programData);
};

}  // namespace veltra_edit::settings
