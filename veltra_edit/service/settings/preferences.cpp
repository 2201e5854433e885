/*
 * Turns the whole settings tree from JSON into values and back. Preferences::fromJson splits the
 * root into sections and passes each to its own reader; an exception from one of them passes
 * through, so the caller gets either complete Preferences or none. There are two families of
 * helpers: the strict ones insist on the JSON type, while asString, asDouble and asBool work on a
 * value's text form. Enumerations are stored as texts through pairs of functions, in which an
 * unknown text becomes a default. Writing puts out null for an unset optional, which reads back as
 * unset.
 */
#include "veltra_edit/service/settings/preferences.h"

#include <algorithm>

namespace veltra_edit::settings {

using json_readers::jsonTextForm;
using json_readers::jsonTypeName;

namespace {

[[noreturn]] void _fail(const std::string &what) { throw SettingsFormatError(what); }

// _get hands this out by reference, so it has to outlive every call; a local value would leave the
// reference dangling.
const Json &_null() {
    static const Json n;
    return n;
}

// The value under `key`, or null when absent.
const Json &_get(const Json &object, const char *key) {
    const auto it = object.find(key);
    return it == object.end() ? _null() : *it;
}

// A section object; absent or null reads as {}.
Json _section(const Json &object, const char *key) {
    const Json &v = _get(object, key);
    // Given {}, the Editor, Window and Highlight readers fall to their defaults. Theme::fromJson
    // throws on it, because brightness is required, so a file without a theme section counts as
    // unreadable.
    if (v.is_null()) return Json::object();
    if (!v.is_object()) _fail(std::string("the section ") + key + " is not an object");
    return v;
}

// The text "true" throws here, whereas asBool accepts it. Unset is returned only for a missing key
// or null, and the caller then supplies the default.
std::optional<bool> _strictBool(const Json &object, const char *key) {
    const Json &v = _get(object, key);
    if (v.is_null()) return std::nullopt;
    if (!v.is_boolean()) _fail(std::string(key) + " is not a boolean but " + v.type_name());
    return v.get<bool>();
}

std::optional<int> _strictInt(const Json &object, const char *key) {
    const Json &v = _get(object, key);
    if (v.is_null()) return std::nullopt;
    if (!v.is_number_integer()) _fail(std::string(key) + " is not an integer but " + v.type_name());
    const auto n = v.get<long long>();
    // Clamping before the narrowing to int keeps a huge number huge: 4294967310 becomes 1000000,
    // which setFontSize then cuts to 99. Narrowed directly, it would wrap to 14 and look like a
    // valid size.
    return int(std::clamp<long long>(n, -1000000, 1000000));
}

std::optional<QString> _strictString(const Json &object, const char *key) {
    const Json &v = _get(object, key);
    if (v.is_null()) return std::nullopt;
    if (!v.is_string()) _fail(std::string(key) + " is not a text but " + v.type_name());
    return QString::fromStdString(v.get<std::string>());
}

// The value stays a JSON real, so a width of 800 is written as 800.0.
Json _optionalReal(const std::optional<double> &v) { return v ? Json(double(*v)) : Json(); }
Json _text(const QString &s) { return Json(s.toStdString()); }

}  // namespace

// Does not ask for a JSON text: a value of another kind is taken in its text form, which is what
// makes asDouble and asBool lenient about types.
std::optional<QString> asString(const Json &object, const char *key) {
    const Json &v = _get(object, key);
    if (v.is_null()) return std::nullopt;
    return jsonTextForm(v);
}

std::optional<double> asDouble(const Json &object, const char *key) {
    const auto text = asString(object, key);
    if (!text) return std::nullopt;
    bool ok = false;
    // Surrounding blanks are allowed and the decimal sign is always a point, whatever the system's
    // locale: " 12.5 " reads as 12.5, while "12,5" and an empty text fail.
    const double d = text->trimmed().toDouble(&ok);
    if (!ok) _fail(std::string(key) + " is not a number: " + text->toStdString());
    return d;
}

// An unset text equals neither word, so a missing key and an unknown text such as "True" both give
// none, and the caller's default applies.
std::optional<bool> asBool(const Json &object, const char *key) {
    const auto text = asString(object, key);
    if (text == QLatin1String("true")) return true;
    if (text == QLatin1String("false")) return false;
    return std::nullopt;
}

// These texts are the file format: changing one makes files saved earlier read as auto. The switch
// has no default label, so a compiler that checks switches can point out a new language without a
// text; the last return covers a value outside the enumeration.
QString languageText(Language language) {
    switch (language) {
    case Language::auto_: return QStringLiteral("auto");
    case Language::french: return QStringLiteral("fr_CH");
    case Language::english: return QStringLiteral("en_US");
    case Language::german: return QStringLiteral("de_CH");
    case Language::italian: return QStringLiteral("it_IT");
    }
    return QStringLiteral("auto");
}

Language languageFromText(const QString &text) {
    // Searching with languageText keeps both directions on one set of texts. A new language must
    // be added to this list too, or its saved text would read back as auto. The match is exact:
    // "fr" is not "fr_CH".
    for (Language l : {Language::auto_, Language::french, Language::english, Language::german, Language::italian})
        if (languageText(l) == text) return l;
    return Language::auto_;
}

QString brightnessText(ThemeBrightness b) {
    switch (b) {
    case ThemeBrightness::light: return QStringLiteral("light");
    case ThemeBrightness::dark: return QStringLiteral("dark");
    case ThemeBrightness::system: return QStringLiteral("system");
    }
    return QStringLiteral("light");
}

// "light" needs no test because it is the fallback. An unknown text therefore gives light,
// although a Theme that was not read from a file starts with system.
ThemeBrightness brightnessFromText(const QString &text) {
    if (text == QLatin1String("dark")) return ThemeBrightness::dark;
    if (text == QLatin1String("system")) return ThemeBrightness::system;
    return ThemeBrightness::light;
}

QString ribbonModeText(RibbonMode mode) {
    switch (mode) {
    case RibbonMode::show: return QStringLiteral("show");
    case RibbonMode::hover: return QStringLiteral("hover");
    case RibbonMode::slide: return QStringLiteral("slide");
    case RibbonMode::menu: return QStringLiteral("menu");
    }
    return QStringLiteral("show");
}

RibbonMode ribbonModeFromText(const QString &text) {
    // A mode missing from this list would still be saved under its text but read back as show.
    for (RibbonMode m : {RibbonMode::show, RibbonMode::hover, RibbonMode::slide, RibbonMode::menu})
        if (ribbonModeText(m) == text) return m;
    return RibbonMode::show;
}

Theme Theme::fromJson(const Json &object) {
    Theme t;
    const auto brightness = asString(object, "brightness");
    // The one key this reader insists on; the other two have defaults.
    if (!brightness) _fail("theme.brightness is missing");
    t.brightness = brightnessFromText(*brightness);
    t.ribbonMode = ribbonModeFromText(asString(object, "ribbonMode").value_or(QStringLiteral("show")));
    const Json &fast = _get(object, "enableFastAccess");
    // Takes a JSON boolean directly and otherwise the text form "true" or "false". Anything else
    // reads as false and does not throw, unlike the booleans of the editor section.
    t.enableFastAccess = fast.is_boolean() ? fast.get<bool>() : asBool(object, "enableFastAccess").value_or(false);
    return t;
}

Json Theme::toJson() const {
    Json j = Json::object();
    j["brightness"] = _text(brightnessText(brightness));
    j["ribbonMode"] = _text(ribbonModeText(ribbonMode));
    j["enableFastAccess"] = enableFastAccess;
    return j;
}

// Out-of-range sizes are moved to the nearest limit, not refused: 120 becomes 99 and 0 becomes 5.
// The fields are private so that every change from outside passes through these setters.
void Editor::setFontSize(int size) { _fontSize = std::clamp(size, minFontSize, maxFontSize); }
void Editor::setTabSize(int size) { _tabSize = std::clamp(size, minTabSize, maxTabSize); }

QString eolSettingText(code_editor::EOL eol) {
    switch (eol.kind()) {
    case code_editor::EOL::Kind::crlf: return QStringLiteral("CRLF");
    case code_editor::EOL::Kind::lf: return QStringLiteral("LF");
    case code_editor::EOL::Kind::cr: return QStringLiteral("CR");
    case code_editor::EOL::Kind::none: return QStringLiteral("Unknown");
    }
    return QStringLiteral("Unknown");
}

// "Unknown" has no case of its own: it falls through to EOL::none, the value for which
// eolSettingText writes it, so the pair still round-trips.
code_editor::EOL eolFromSettingText(const QString &text) {
    if (text == QLatin1String("CRLF")) return code_editor::EOL::crlf;
    if (text == QLatin1String("LF")) return code_editor::EOL::lf;
    if (text == QLatin1String("CR")) return code_editor::EOL::cr;
    return code_editor::EOL::none;
}

Editor Editor::fromJson(const Json &o) {
    Editor e;
    // Reading through the setters holds values from a hand-edited file to the same limits: a
    // fontSize of 200 gives 99, a missing one 14.
    e.setFontSize(_strictInt(o, "fontSize").value_or(defaultFontSize));
    e.setTabSize(_strictInt(o, "tabSize").value_or(defaultTabSize));
    e.showLigature = _strictBool(o, "showLigature").value_or(true);
    e.showLineNumber = _strictBool(o, "showLineNumber").value_or(true);
    e.showTabArrow = _strictBool(o, "showTabArrow").value_or(true);
    e.fullLineSelection = _strictBool(o, "fullLineSelection").value_or(false);
    e.enableZoom = _strictBool(o, "enableZoom").value_or(false);
    e.invertZoom = _strictBool(o, "invertZoom").value_or(false);
    e.alwaysShowScrollbar = _strictBool(o, "alwaysShowScrollbar").value_or(false);
    e.syncHorizontalScroll = _strictBool(o, "syncHorizontalScroll").value_or(true);
    e.denySearchLoop = _strictBool(o, "denySearchLoop").value_or(false);
    // A value that names none of the three line ends would give new
    // documents the empty line end and join their lines on saving: it reads
    // as the default instead.
    e.eol = eolFromSettingText(_strictString(o, "eol").value_or(QStringLiteral("CRLF")));
    if (e.eol == code_editor::EOL::none) e.eol = code_editor::EOL::crlf;
    e.favUtf8 = _strictBool(o, "favUtf8").value_or(false);
    e.forceReadableMode = _strictBool(o, "forceReadableMode").value_or(false);
    e.enableSelectionDragging = _strictBool(o, "enableSelectionDragging").value_or(true);
    return e;
}

Json Editor::toJson() const {
    Json j = Json::object();
    j["fontSize"] = _fontSize;
    j["tabSize"] = _tabSize;
    j["showLigature"] = showLigature;
    j["showLineNumber"] = showLineNumber;
    j["showTabArrow"] = showTabArrow;
    j["fullLineSelection"] = fullLineSelection;
    j["enableZoom"] = enableZoom;
    j["invertZoom"] = invertZoom;
    j["alwaysShowScrollbar"] = alwaysShowScrollbar;
    j["syncHorizontalScroll"] = syncHorizontalScroll;
    j["denySearchLoop"] = denySearchLoop;
    j["eol"] = _text(eolSettingText(eol));
    j["favUtf8"] = favUtf8;
    j["forceReadableMode"] = forceReadableMode;
    j["enableSelectionDragging"] = enableSelectionDragging;
    return j;
}

// Both branches compute stored coordinate * stored ratio / current ratio, which keeps the place in
// physical pixels. An x of 300 saved at 1.5 becomes 450 at 1.0; saved at 1.0 it becomes 150 at
// 2.0. A current ratio of zero or less gives none, so there is no division by zero.
std::optional<QPointF> Window::position(double currentDpr) const {
    if (!dpr || !x || !y || currentDpr <= 0) return std::nullopt;
    const double stored = *dpr;
    if (currentDpr < stored) return QPointF(*x * (stored / currentDpr), *y * (stored / currentDpr));
    if (currentDpr > stored) return QPointF(*x / (currentDpr / stored), *y / (currentDpr / stored));
    return QPointF(*x, *y);
}

// Numbers may also be stored as texts here. A text that is not a number throws and makes the file
// unreadable, while an unknown `maximized` is merely unset. Each value is optional by itself: a
// lone width is kept, and size() supplies the height.
Window Window::fromJson(const Json &o) {
    Window w;
    w.width = asDouble(o, "width");
    w.height = asDouble(o, "height");
    w.x = asDouble(o, "x");
    w.y = asDouble(o, "y");
    w.dpr = asDouble(o, "dpr");
    w.maximized = asBool(o, "maximized");
    return w;
}

Json Window::toJson() const {
    Json j = Json::object();
    j["width"] = _optionalReal(width);
    j["height"] = _optionalReal(height);
    j["x"] = _optionalReal(x);
    j["y"] = _optionalReal(y);
    j["dpr"] = _optionalReal(dpr);
    j["maximized"] = maximized ? Json(*maximized) : Json();
    return j;
}

Highlight Highlight::fromJson(const Json &o) {
    Highlight h;
    const Json &assoc = _get(o, "association");
    // When the key is missing or null, the default associations set by the member initialiser stay
    // in place.
    if (!assoc.is_null()) {
        if (!assoc.is_object()) _fail("highlight.association is not an object");
        // A stored association replaces the defaults as a whole and is not merged with them: {}
        // leaves no associations. Without the clear, the entries below would be appended after the
        // default ones.
        h.association.clear();
        for (const auto &[key, value] : assoc.items()) {
            const auto type = FileType::fromName(QString::fromStdString(key));
            // An unknown type is skipped before its value is checked, so even a malformed value
            // under it does not break the file. As it is not kept, it is gone from the file after
            // the next save.
            if (!type) continue;
            if (!value.is_array()) _fail("highlight.association." + key + " is not an array");
            std::vector<QString> extensions;
            for (const auto &e : value) extensions.push_back(jsonTextForm(e));
            h.association.emplace_back(*type, std::move(extensions));
        }
    }
    const auto def = asString(o, "defaultFileType");
    // A missing name and an unknown one both end at gcode.
    h.defaultFileType = def ? FileType::fromName(*def).value_or(FileType::gcode) : FileType::gcode;
    return h;
}

Json Highlight::toJson() const {
    Json j = Json::object();
    Json assoc = Json::object();
    for (const auto &[type, extensions] : association) {
        Json list = Json::array();
        for (const QString &e : extensions) list.push_back(e.toStdString());
        // Entries are keyed by type name, so if the list held a type twice, the later entry would
        // replace the earlier one.
        assoc[type.name().toStdString()] = std::move(list);
    }
    j["association"] = std::move(assoc);
    j["defaultFileType"] = _text(defaultFileType.name());
    return j;
}

Preferences Preferences::fromJson(const Json &o) {
    // Looking up a key in an array finds nothing, so without this test the read would fail further
    // on, with a misleading message about theme.brightness.
    if (!o.is_object()) _fail("settings are not a JSON object");
    Preferences p;
    p.language = languageFromText(_strictString(o, "language").value_or(QStringLiteral("auto")));
    const auto snow = _strictString(o, "isSnowActive");
    // The flag is stored as a text, and only "false" turns it off; a missing key or another text
    // means on. A JSON boolean throws in _strictString.
    p.isSnowActive = snow != QLatin1String("false");
    p.workingDir = _strictString(o, "workingDir");
    // A missing or null section arrives at its reader as {}, never as null, so the readers need
    // not handle absence themselves.
    p.theme = Theme::fromJson(_section(o, "theme"));
    p.editor = Editor::fromJson(_section(o, "editor"));
    p.sync = gtools::Sync::fromJson(_section(o, "sync"));
    p.ravik = Ravik::fromJson(_section(o, "ravik"));
    p.window = Window::fromJson(_section(o, "window"));
    p.directComm = directcomm::DirectComm::fromJson(_section(o, "directComm"));
    p.exportNC = exportnc::ExportNC::fromJson(_section(o, "exportNC"));
    p.tovel2 = Tovel2::fromJson(_section(o, "tovel2"));
    p.highlight = Highlight::fromJson(_section(o, "highlight"));
    return p;
}

// The keys must match those in fromJson: one spelt differently here would count as missing at the
// next read, and the saved value would be lost.
Json Preferences::toJson() const {
    Json j = Json::object();
    j["language"] = _text(languageText(language));
    // Must stay a text: fromJson reads it with _strictString, so a JSON boolean written here would
    // make the whole file unreadable at the next start.
    j["isSnowActive"] = isSnowActive ? "true" : "false";
    j["workingDir"] = workingDir ? _text(*workingDir) : Json();
    j["theme"] = theme.toJson();
    j["editor"] = editor.toJson();
    j["sync"] = sync.toJson();
    j["ravik"] = ravik.toJson();
    j["window"] = window.toJson();
    j["directComm"] = directComm.toJson();
    j["exportNC"] = exportNC.toJson();
    j["tovel2"] = tovel2.toJson();
    j["highlight"] = highlight.toJson();
    return j;
}

}  // namespace veltra_edit::settings
