/*
 * Converts macros to and from JSON and guards the macros file before it is loaded. Reading
 * descends from Data through MacroData to MacroAction, and an exception at any level passes
 * straight up, so a half-read list is never returned; writing follows the same levels.
 * loadMacros() first parses the file only to learn whether it is readable, copies it aside if not,
 * and then leaves the real loading to load().
 */
#include "veltra_edit/features/macro/macro_data.h"

#include "veltra_edit/service/settings/settings_export.h"
#include "gtools/hex_color.h"
#include "json_readers/bounded_json.h"

#include <spdlog/spdlog.h>

namespace veltra_edit::macro {

using veltra_edit::settings::SettingsFormatError;
using veltra_edit::settings::settingsToBool;
using veltra_edit::settings::settingsToColor;
using veltra_edit::settings::settingsToList;
using veltra_edit::settings::settingsToString;

namespace {

// Gives a shared null for a missing key, and also when json is not an object, since find() then
// returns end(). Callers need no presence test: the settingsTo... readers decide what null means.
// The result refers into json, so it must not outlive it.
const Json &at(const Json &json, const char *key) {
    static const Json null;
    auto it = json.find(key);
    return it == json.end() ? null : *it;
}

Json text(const QString &s) { return Json(s.toStdString()); }

// The order must match the enum, because macroActionTypeName() uses the enum value as an index.
// The names are also what is stored in macros.json: renaming one makes existing files with that
// kind fail as an unknown type.
const std::vector<std::pair<MacroActionType, const char *>> &typeNames() {
    static const std::vector<std::pair<MacroActionType, const char *>> names{{MacroActionType::open, "open"},
                                                                            {MacroActionType::exec, "exec"},
                                                                            {MacroActionType::sync, "sync"},
                                                                            {MacroActionType::compare, "compare"},
                                                                            {MacroActionType::close, "close"}};
    return names;
}

// ordered_json keeps the order of insertion, so starting from this object puts "type" at the head
// of each action.
Json withType(MacroActionType type) {
    Json j = Json::object();
    j["type"] = macroActionTypeName(type).toStdString();
    return j;
}

}  // namespace

QString macroActionTypeName(MacroActionType type) { return QString::fromLatin1(typeNames()[size_t(type)].second); }

// The new action has empty texts and cleared flags. A new kind needs a case here, a row in
// typeNames() and a case in fromJson().
std::unique_ptr<MacroAction> MacroAction::make(MacroActionType type) {
    switch (type) {
    case MacroActionType::open: return std::make_unique<MacroActionOpen>();
    case MacroActionType::exec: return std::make_unique<MacroActionExec>();
    case MacroActionType::sync: return std::make_unique<MacroActionSync>();
    case MacroActionType::compare: return std::make_unique<MacroActionCompare>();
    case MacroActionType::close: return std::make_unique<MacroActionClose>();
    }
    return nullptr;
}

std::unique_ptr<MacroAction> MacroAction::fromJson(const Json &json) {
    const Json &type = at(json, "type");
    // at() returns null for a missing key, so this one test covers both a missing "type" and one
    // that is not text.
    if (!type.is_string()) throw SettingsFormatError("a macro action has no text \"type\"");
    const std::string name = type.get<std::string>();
    for (const auto &[kind, kindName] : typeNames()) {
        if (name != kindName) continue;
        // make() creates exactly the class that belongs to kind, which is what the static_casts
        // below rely on.
        auto action = make(kind);
        switch (kind) {
        case MacroActionType::open: static_cast<MacroActionOpen &>(*action).path = settingsToString(at(json, "path")); break;
        case MacroActionType::exec: {
            auto &a = static_cast<MacroActionExec &>(*action);
            a.path = settingsToString(at(json, "path"));
            a.arguments = settingsToString(at(json, "arguments"));
            a.wait = settingsToBool(at(json, "wait"));
            break;
        }
        case MacroActionType::sync: {
            auto &a = static_cast<MacroActionSync &>(*action);
            a.file = settingsToString(at(json, "file"));
            a.configID = settingsToString(at(json, "configID"));
            break;
        }
        case MacroActionType::compare: {
            auto &a = static_cast<MacroActionCompare &>(*action);
            a.leftFile = settingsToString(at(json, "leftFile"));
            a.rightFile = settingsToString(at(json, "rightFile"));
            break;
        }
        case MacroActionType::close: {
            auto &a = static_cast<MacroActionClose &>(*action);
            a.closeAll = settingsToBool(at(json, "closeAll"));
            a.askForSave = settingsToBool(at(json, "askForSave"));
            break;
        }
        }
        return action;
    }
    // Reached only when no name in the table matched. Skipping the action instead would drop it
    // from the file at the next save.
    throw SettingsFormatError("unknown macro action type " + name);
}

// The keys here and in the other toJson() methods must be the ones MacroAction::fromJson() reads.
// clone() takes the same route, so a field missing on either side would be lost in copies as well
// as on disk.
Json MacroActionOpen::toJson() const {
    Json j = withType(type());
    j["path"] = text(path);
    return j;
}

Json MacroActionExec::toJson() const {
    Json j = withType(type());
    j["path"] = text(path);
    j["arguments"] = text(arguments);
    j["wait"] = wait;
    return j;
}

Json MacroActionSync::toJson() const {
    Json j = withType(type());
    j["file"] = text(file);
    j["configID"] = text(configID);
    return j;
}

Json MacroActionCompare::toJson() const {
    Json j = withType(type());
    j["leftFile"] = text(leftFile);
    j["rightFile"] = text(rightFile);
    return j;
}

Json MacroActionClose::toJson() const {
    Json j = withType(type());
    j["closeAll"] = closeAll;
    j["askForSave"] = askForSave;
    return j;
}

MacroData MacroData::fromJson(const Json &json) {
    MacroData m;
    m.name = settingsToString(at(json, "name"));
    m.description = settingsToString(at(json, "description"));
    m.color = settingsToColor(at(json, "color"));
    // The lambda makes one action per element; if any of them throws, m is discarded with the
    // actions read so far.
    m.actions = settingsToList<std::unique_ptr<MacroAction>>(
        at(json, "actions"), [](const Json &element) { return MacroAction::fromJson(element); });
    return m;
}

Json MacroData::toJson() const {
    Json j = Json::object();
    j["name"] = text(name);
    j["description"] = text(description);
    j["color"] = text(gtools::HexColor::toHex(color));
    Json list = Json::array();
    for (const auto &a : actions) list.push_back(a->toJson());
    j["actions"] = std::move(list);
    return j;
}

// The actions are unique_ptrs to an abstract class, so a member by member copy is not possible.
// Going through JSON lets "type" choose the right class for each new action.
MacroData MacroData::clone() const { return fromJson(toJson()); }

Data Data::fromJson(const Json &json) {
    Data d;
    auto list = settingsToList<MacroData>(at(json, "macros"), [](const Json &element) { return MacroData::fromJson(element); });
    d.macros.reserve(list.size());
    // A MacroData can only be moved because of its unique_ptrs. Behind a shared_ptr, edits made in
    // place are seen by everyone holding that macro.
    for (auto &m : list) d.macros.push_back(std::make_shared<MacroData>(std::move(m)));
    return d;
}

Json Data::toJson() const {
    Json list = Json::array();
    for (const auto &m : macros) list.push_back(m->toJson());
    Json j = Json::object();
    j["macros"] = std::move(list);
    return j;
}

// Created on the first call with the default folder and kept until the process ends.
MacroSettings &MacroSettings::instance() {
    static MacroSettings settings;
    return settings;
}

MacroSettings::MacroSettings(QString folder) : SettingsFile<Data>(QStringLiteral("macros.json"), Data{}, false, std::move(folder)) {}

QCoro::Task<void> MacroSettings::loadMacros() {
    try {
        const QString path = file();
        QFile f(path);
        // A file that does not exist is not an unreadable one: there is nothing to keep, and
        // load() follows directly.
        if (f.exists() && f.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = f.readAll();
            f.close();
            bool readable = true;
            try {
                const Json j = json_readers::parseBoundedJson(bytes);
                // at() would treat an array like an object without "macros", so the top level is
                // tested here. The throw is caught just below and counts like a syntax error.
                if (!j.is_object()) throw json_readers::SettingsTypeError("the top level is not a JSON object");
                (void)Data::fromJson(j);
            } catch (const std::exception &) {
                readable = false;
            }
            // _keptAs stays set after a successful copy, so a later call in the same run makes no
            // second one. After a failed copy it is still empty and the next call tries again.
            if (!readable && !_keptAs) {
                // The next save writes the list in memory in its place: keep
                // what the user had, once, before that can happen.
                QString aside = path + QStringLiteral(".unreadable");
                // Looks for the first free name: .unreadable, then .unreadable-1, .unreadable-2
                // and so on, so copies from earlier runs are kept.
                for (int n = 1; QFileInfo::exists(aside); ++n) aside = path + QStringLiteral(".unreadable-%1").arg(n);
                // Copies rather than renames, so load() still finds the original file in its
                // place.
                if (QFile::copy(path, aside)) {
                    _keptAs = aside;
                    spdlog::warn("The unreadable macros file was kept as {}", aside.toStdString());
                    if (onUnreadable) onUnreadable(aside);
                } else {
                    spdlog::error("Could not keep the unreadable macros file as {}", aside.toStdString());
                }
            }
        }
    } catch (const std::exception &e) {
        spdlog::error("macros file check: {}", e.what());
    }
    // Outside the try block on purpose: a failed check is only logged, and loading goes ahead
    // regardless.
    auto loading = load();
    co_await std::move(loading);
}

}  // namespace veltra_edit::macro
