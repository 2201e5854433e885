/*
 * Fills the static version and channel from build defines or their fallbacks, and derives the
 * display text.
 */
#include "veltra_edit/core/app/app_info.h"

#include <QCoreApplication>

namespace veltra_edit {

// Drops one ".0" at most: "3.0.0" becomes "3.0".
QString App::displayVersion(const QString &text) {
    if (text.endsWith(QLatin1String(".0")) && !text.startsWith(QLatin1String("0.")))
        return text.left(text.size() - 2);
    return text;
}

veltraui::VersionTag App::tagFromName(const QString &name, veltraui::VersionTag fallback) {
    using veltraui::VersionTag;
    for (VersionTag t : {VersionTag::dev, VersionTag::alpha, VersionTag::beta, VersionTag::stable})
        if (veltraui::versionTagText(t).compare(name, Qt::CaseInsensitive) == 0) return t;
    return fallback;
}

// Until this has run the tag is `dev`, so `kDebugMode()` answers true. Without VERSION, the
// application version must have been set before.
void App::init() {
#ifdef VERSION
    _versionText = QStringLiteral(VERSION);
#else
    _versionText = QCoreApplication::applicationVersion();
#endif
#ifdef VELTRA_BUILD_CHANNEL
    _tag = tagFromName(QStringLiteral(VELTRA_BUILD_CHANNEL), veltraui::VersionTag::stable);
#else
    _tag = veltraui::VersionTag::stable;
#endif
}

void App::setForTesting(QString versionText, veltraui::VersionTag tag) {
    _versionText = std::move(versionText);
    _tag = tag;
}

}  // namespace veltra_edit
