#pragma once

// The "exportNC" settings section: the machines that NC export and import
// write for and read from, and the machine confirmed last. Preferences owns
// the one ExportNC for the whole run; screens change it in place and save.
//
// Reading is strict about JSON types (a wrong type throws
// SettingsFormatError, which makes the whole settings file count as
// unreadable) and lenient about texts: an unknown line-end text reads as
// EOL::none, an unknown encoding text as the system code page.

#include "code_editor/file/eol.h"
#include "code_editor/file/file_encoding.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <optional>
#include <vector>

namespace veltra_edit::settings::exportnc {

using Json = nlohmann::ordered_json;

// Derived from MachineConfig::extension on every read, never stored.
enum class ExtensionType { none, keep, custom };

inline const QString noExtension = QStringLiteral("@none");
inline const QString keepExtension = QStringLiteral("@keep");

// One export machine. A value: copies are independent (clone() is a copy
// kept under the name the screens use).
struct MachineConfig {
    QString id;  // UUID v4, 36 characters
    QString name;
    std::optional<QString> folder;
    // "@none", "@keep" or a custom extension without its dot.
    std::optional<QString> extension;
    code_editor::FileEncoding encoding = code_editor::FileEncoding::system;
    // None: the lines are joined by LF. EOL::none can be read from a file
    // (a text that names no kind) and counts as none everywhere.
    std::optional<code_editor::EOL> eol;
    bool exportFormat = false;
    // Both act only while exportFormat is on.
    bool exportRemoveComments = false;
    bool exportRemoveEmptyLine = false;
    bool importFormat = false;

    // A new machine with a fresh id.
    static MachineConfig empty();
    MachineConfig clone() const { return *this; }

    ExtensionType extensionType() const;
    // The line end the export writes: eol, or LF for none and EOL::none.
    code_editor::EOL exportedEol() const;

    static MachineConfig fromJson(const Json &object);
    Json toJson() const;
    QString toString() const { return QStringLiteral("MachineConfig{name: ") + name + QLatin1Char('}'); }

    bool operator==(const MachineConfig &) const = default;
};

struct ExportNC {
    std::vector<MachineConfig> machines;  // in creation order
    // Kept when its machine is deleted; then it matches nothing.
    std::optional<QString> lastUsedId;

    static ExportNC empty() { return {}; }
    static ExportNC fromJson(const Json &object);
    Json toJson() const;

    // The machine of lastUsedId, else the first one, else null.
    const MachineConfig *lastUsedOrFirst() const;

    bool operator==(const ExportNC &) const = default;
};

}  // namespace veltra_edit::settings::exportnc
