#pragma once

// The "sync" section of the settings: synchronisation configurations, how a
// multi-channel program is cut into channels and how the synchronisation
// points of its channels are recognised and coloured.
//
// Plain mutable records, UI thread only. fromJson: a missing key and a null
// give the field's default, a value of another JSON type throws
// SettingsTypeError (the settings reader and the import handle it); toJson
// writes every field, in a fixed key order. Patterns are not checked here:
// the synchronisation feature validates them (features/sync).

#include "json_readers/settings_readers.h"
#include "gtools/split_mode.h"

#include "code_editor/file/line_decoration.h"

#include <QString>

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

namespace gtools {

using Json = json_readers::Json;

// The closed set of point colours; only the six constants exist. Equality
// and hash go by name.
class SyncConfigPointColor {
public:
    static const SyncConfigPointColor green;
    static const SyncConfigPointColor orange;
    static const SyncConfigPointColor blue;
    static const SyncConfigPointColor purple;
    static const SyncConfigPointColor teal;
    static const SyncConfigPointColor yellow;

    // In the order of the configuration dialog's colour choice.
    static const std::array<const SyncConfigPointColor*, 6>& values();
    // Exact, case-sensitive name; anything else (none included) gives green.
    static const SyncConfigPointColor& parse(const std::optional<QString>& name);

    QString name() const { return QString::fromLatin1(_name); }
    code_editor::Argb color() const { return _color; }
    // What the synchronised display paints: the base colour at alpha 100.
    code_editor::Argb withAlpha() const { return (_color & 0x00FFFFFFu) | 0x64000000u; }

    friend bool operator==(const SyncConfigPointColor& a, const SyncConfigPointColor& b);
    std::size_t hash() const;

private:
    constexpr SyncConfigPointColor(const char* name, code_editor::Argb color) : _name(name), _color(color) {}
    const char* _name;
    code_editor::Argb _color;
};

inline constexpr SyncConfigPointColor SyncConfigPointColor::green{"green", 0xFF107C10u};
inline constexpr SyncConfigPointColor SyncConfigPointColor::orange{"orange", 0xFFF7630Cu};
inline constexpr SyncConfigPointColor SyncConfigPointColor::blue{"blue", 0xFF0078D4u};
inline constexpr SyncConfigPointColor SyncConfigPointColor::purple{"purple", 0xFF744DA9u};
inline constexpr SyncConfigPointColor SyncConfigPointColor::teal{"teal", 0xFF00B294u};
inline constexpr SyncConfigPointColor SyncConfigPointColor::yellow{"yellow", 0xFFFFEB3Bu};

// One rule that finds synchronisation points.
struct SyncConfigPoint {
    static inline const QString mcodeMode = QStringLiteral("\\@mcode");
    static inline const QString regexMode = QStringLiteral("\\@regex");

    // "\@mcode": syncValue lists M-code numbers and ranges ("900-999;950");
    // "\@regex": syncValue is a regular expression.
    QString syncMode = mcodeMode;
    QString syncValue = QStringLiteral("900-999");
    bool additional = false;
    SyncConfigPointColor color = SyncConfigPointColor::green;

    static SyncConfigPoint fromJson(const Json& json);
    Json toJson() const;

    friend bool operator==(const SyncConfigPoint&, const SyncConfigPoint&) = default;
};

struct SyncConfig {
    QString id;  // UUID v4, 36 lower-case characters; given once, kept for life
    QString name;
    QString splitMode = SplitMode::fanucCode;
    QString splitValue;  // kept as it is under the modes that ignore it
    std::vector<SyncConfigPoint> points;

    // A new configuration with a fresh id.
    static SyncConfig empty();
    static SyncConfig fromJson(const Json& json);
    Json toJson() const;

    // The records are values, so a copy is already deep; clone names the
    // intent where the dialogs edit a configuration apart from the stored one.
    SyncConfig clone() const { return *this; }
    SplitMode cfg() const { return SplitMode::valueOf(splitMode, splitValue); }
    QString toString() const;

    friend bool operator==(const SyncConfig&, const SyncConfig&) = default;
};

// The "sync" section.
struct Sync {
    std::optional<QString> lastUsedId;
    std::vector<SyncConfig> syncConfigs;

    static Sync fromJson(const Json& json);
    Json toJson() const;

    friend bool operator==(const Sync&, const Sync&) = default;
};

// A random version-4 UUID in its 36-character lower-case form.
QString newSyncConfigId();

}  // namespace gtools
