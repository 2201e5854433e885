/*
 * Compares and hashes the application's parameters, turns version tags into text and coloured
 * tags, and keeps the current parameters in a holder that signals when they really change.
 */
#include "veltraui/frame/app_params.h"

#include <QHashFunctions>

namespace veltraui {

QString versionTagText(VersionTag tag) {
    switch (tag) {
    case VersionTag::dev: return QStringLiteral("DEV");
    case VersionTag::alpha: return QStringLiteral("ALPHA");
    case VersionTag::beta: return QStringLiteral("BETA");
    case VersionTag::stable: break;
    }
    return QStringLiteral("STABLE");
}

// A stable version gets no tag, so callers must handle the empty result.
std::optional<Tag> toTag(VersionTag tag) {
    switch (tag) {
    case VersionTag::dev: return Tag{versionTagText(tag), QColor::fromRgba(0xFF8664B4)};
    case VersionTag::alpha: return Tag{versionTagText(tag), QColor::fromRgba(0xFF744DA9)};
    case VersionTag::beta: return Tag{versionTagText(tag), QColor::fromRgba(0xFF0E6F0E)};
    case VersionTag::stable: break;
    }
    return std::nullopt;
}

bool AppParams::operator==(const AppParams &o) const {
    return title == o.title && home == o.home && themeMode == o.themeMode && versionTag == o.versionTag &&
           onRemoteAssistance == o.onRemoteAssistance && menus == o.menus && header == o.header &&
           actions == o.actions;
}

// Must stay in step with operator==: equal parameters need equal hashes, so a field may be hashed
// only if it is also compared. Objects are hashed by address, not by content.
size_t qHash(const AppParams &p, size_t seed) {
    size_t h = ::qHash(p.title, seed) ^ ::qHash(static_cast<const void *>(p.home.data()), seed) ^
               ::qHash(int(p.themeMode), seed) ^ ::qHash(int(p.versionTag), seed) ^
               ::qHash(static_cast<const void *>(p.onRemoteAssistance.get()), seed) ^
               ::qHash(static_cast<const void *>(p.menus.get()), seed) ^
               ::qHash(static_cast<const void *>(p.header.data()), seed);
    for (const auto &a : p.actions) h ^= ::qHash(static_cast<const void *>(a.get()), seed);
    return h;
}

void ParamsHolder::setValue(AppParams value) {
    // Setting an equal value emits nothing. Otherwise the value is stored before the signal, so
    // listeners read the new one.
    if (value == _value) return;
    _value = std::move(value);
    emit changed();
}

}  // namespace veltraui
