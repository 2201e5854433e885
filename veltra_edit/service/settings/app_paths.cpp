/*
 * Resolves the folders for settings and templates from a per-user or a shared root, each taken
 * from a test override, else an environment variable, else, outside Windows, Qt's standard
 * location; paths are worked out anew on each call and no folder is created here.
 */
#include "veltra_edit/service/settings/app_paths.h"

#include <QDir>
#include <QMutex>
#include <QStandardPaths>

#include <stdexcept>

namespace veltra_edit::settings {

namespace {

// Guards both overrides; the getters copy the value out while holding it.
QMutex overrideMutex;
std::optional<QString> localOverride;
std::optional<QString> programOverride;

QString fromEnvironment(const char *name, QStandardPaths::StandardLocation fallback) {
    const QString value = qEnvironmentVariable(name);
    if (!value.isEmpty()) return value;
#ifdef Q_OS_WIN
    // No fallback on Windows: the empty result makes appFolder throw.
    Q_UNUSED(fallback);
    return {};
#else
    return QStandardPaths::writableLocation(fallback);
#endif
}

}  // namespace

QString AppPaths::localAppData() {
    {
        QMutexLocker lock(&overrideMutex);
        if (localOverride) return *localOverride;
    }
    return fromEnvironment("LOCALAPPDATA", QStandardPaths::GenericDataLocation);
}

QString AppPaths::programData() {
    {
        QMutexLocker lock(&overrideMutex);
        if (programOverride) return *programOverride;
    }
    return fromEnvironment("PROGRAMDATA", QStandardPaths::GenericConfigLocation);
}

QString AppPaths::appFolder(bool sharedUser) {
    const QString root = sharedUser ? programData() : localAppData();
    if (root.isEmpty())
        throw std::runtime_error(sharedUser ? "environment variable PROGRAMDATA is not set"
                                            : "environment variable LOCALAPPDATA is not set");
    // cleanPath drops doubled separators, so a root of "/data/" gives
    // "/data/veltrasorbec/veltraedit".
    return QDir::cleanPath(root + QStringLiteral("/veltrasorbec/veltraedit"));
}

QString AppPaths::settingsFile(const QString &name, bool sharedUser) { return appFolder(sharedUser) + QLatin1Char('/') + name; }

QString AppPaths::templatesFolder() { return appFolder(false) + QStringLiteral("/templates"); }

// Replaces both overrides under one lock; passing nullopt returns that root to the environment
// lookup.
void AppPaths::setRootsForTesting(std::optional<QString> localAppData, std::optional<QString> programData) {
    QMutexLocker lock(&overrideMutex);
    localOverride = std::move(localAppData);
    programOverride = std::move(programData);
}

}  // namespace veltra_edit::settings
