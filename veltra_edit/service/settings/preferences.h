#pragma once

// Preferences: the whole of settings.json as values. The shell owns one
// instance (SettingsService::preferences); everybody changes it in place and
// then saves. Reading is strict where a wrong type would hide a broken file
// (SettingsFormatError makes the file count as unreadable) and lenient where
// the file format has always been lenient (unknown enumeration texts).
//
// The feature sections (synchronisation, local DNC, direct communication,
// NC export, simulation) are read and written as their records: a wrong
// type in one makes the whole file unreadable, as for the shell's own
// sections, and a section is written back with all its keys.

#include "code_editor/file/eol.h"
#include "code_editor/file/file_io.h"
#include "veltra_edit/core/files/file_type.h"
#include "veltra_edit/service/settings/directcomm.h"
#include "veltra_edit/service/settings/exportnc.h"
#include "veltra_edit/service/settings/ravik.h"
#include "veltra_edit/service/settings/tovel2.h"
#include "json_readers/settings_readers.h"
#include "gtools/sync_config.h"

#include <QPointF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <stdexcept>

namespace veltra_edit::settings {

using Json = json_readers::Json;

// A settings or recent file that must be treated as unreadable.
class SettingsFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Language { auto_, french, english, german, italian };
QString languageText(Language language);  // "auto", "fr_CH", "en_US", "de_CH", "it_IT"
Language languageFromText(const QString &text);  // anything else: auto_

enum class ThemeBrightness { light, dark, system };
QString brightnessText(ThemeBrightness brightness);
ThemeBrightness brightnessFromText(const QString &text);  // anything else: light

enum class RibbonMode { show, hover, slide, menu };
QString ribbonModeText(RibbonMode mode);
RibbonMode ribbonModeFromText(const QString &text);  // anything else: show

struct Theme {
    ThemeBrightness brightness = ThemeBrightness::system;
    RibbonMode ribbonMode = RibbonMode::show;
    bool enableFastAccess = false;

    static Theme fromJson(const Json &object);
    Json toJson() const;
    bool operator==(const Theme &) const = default;
};

// The editor section. fontSize and tabSize are kept inside their ranges by
// the setters and by the reader.
struct Editor {
    static constexpr int minFontSize = 5, maxFontSize = 99, defaultFontSize = 14;
    static constexpr int minTabSize = 1, maxTabSize = 8, defaultTabSize = 4;

    int fontSize() const { return _fontSize; }
    void setFontSize(int size);
    int tabSize() const { return _tabSize; }
    void setTabSize(int size);

    bool showLigature = true;
    bool showLineNumber = true;
    bool showTabArrow = true;
    bool fullLineSelection = false;
    bool enableZoom = false;
    bool invertZoom = false;
    bool alwaysShowScrollbar = false;
    bool syncHorizontalScroll = true;
    bool denySearchLoop = false;
    code_editor::EOL eol = code_editor::EOL::crlf;
    bool favUtf8 = false;
    bool forceReadableMode = false;
    bool enableSelectionDragging = true;

    static Editor fromJson(const Json &object);
    Json toJson() const;
    bool operator==(const Editor &) const = default;

private:
    int _fontSize = defaultFontSize;
    int _tabSize = defaultTabSize;
};

QString eolSettingText(code_editor::EOL eol);      // "CRLF", "LF", "CR", "Unknown"
code_editor::EOL eolFromSettingText(const QString &text);  // anything else: none

struct Window {
    std::optional<double> width, height, x, y, dpr;
    std::optional<bool> maximized;

    static constexpr double defaultWidth = 1100, defaultHeight = 800;
    QSizeF size() const { return {width.value_or(defaultWidth), height.value_or(defaultHeight)}; }
    // Stored position scaled from the stored to the current device pixel
    // ratio; none unless dpr, x and y are all stored.
    std::optional<QPointF> position(double currentDpr) const;

    static Window fromJson(const Json &object);
    Json toJson() const;
    bool operator==(const Window &) const = default;
};

struct Highlight {
    ExtensionAssociation association = defaultAssociation();
    FileType defaultFileType = FileType::gcode;

    static Highlight fromJson(const Json &object);
    Json toJson() const;
};

struct Preferences {
    Language language = Language::auto_;
    bool isSnowActive = true;
    std::optional<QString> workingDir;
    Theme theme;
    Editor editor;
    gtools::Sync sync;
    Ravik ravik;
    Window window;
    directcomm::DirectComm directComm;
    exportnc::ExportNC exportNC;
    Tovel2 tovel2;
    Highlight highlight;

    static Preferences empty() { return {}; }
    // Throws SettingsFormatError (or a JSON type error) for an unreadable file.
    static Preferences fromJson(const Json &object);
    Json toJson() const;
};

// Helpers of the settings readers: the value's text form, read as a real or
// as exactly "true"/"false"; none when missing or null. asDouble throws
// SettingsFormatError for a text that is not a number.
std::optional<QString> asString(const Json &object, const char *key);
std::optional<double> asDouble(const Json &object, const char *key);
std::optional<bool> asBool(const Json &object, const char *key);

}  // namespace veltra_edit::settings
