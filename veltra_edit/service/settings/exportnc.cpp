/*
 * Reads and writes the NC export machines, and settles what a stored record leaves open: which
 * extension rule applies, which line end is written and which machine comes first. The helpers
 * take a missing key and null alike and throw SettingsFormatError for a wrong JSON type, while
 * unknown texts fall to a default. The line-end texts come from eolSettingText and
 * eolFromSettingText, which the editor section uses as well, so changing them there changes both
 * sections.
 */
#include "veltra_edit/service/settings/exportnc.h"

#include "veltra_edit/service/settings/preferences.h"

#include <QUuid>

namespace veltra_edit::settings::exportnc {

using code_editor::EOL;
using code_editor::FileEncoding;

namespace {

[[noreturn]] void _fail(const std::string &what) { throw SettingsFormatError(what); }

const Json &_get(const Json &object, const char *key) {
    static const Json null;
    const auto it = object.find(key);
    return it == object.end() ? null : *it;
}

std::optional<QString> _string(const Json &object, const char *key) {
    const Json &v = _get(object, key);
    if (v.is_null()) return std::nullopt;
    if (!v.is_string()) _fail(std::string("exportNC: ") + key + " is not a text but " + v.type_name());
    return QString::fromStdString(v.get<std::string>());
}

// Only a missing key or null reads as false; the text "true" or the number 1 throws.
bool _bool(const Json &object, const char *key) {
    const Json &v = _get(object, key);
    if (v.is_null()) return false;
    if (!v.is_boolean()) _fail(std::string("exportNC: ") + key + " is not a boolean but " + v.type_name());
    return v.get<bool>();
}

Json _text(const std::optional<QString> &s) { return s ? Json(s->toStdString()) : Json(); }

// An unset text equals neither name and so gives the system encoding. The comparison is
// case-sensitive: "UTF-8" also reads as system.
FileEncoding _encodingFromText(const std::optional<QString> &text) {
    if (text == QLatin1String("utf-8")) return FileEncoding::utf8;
    if (text == QLatin1String("latin1")) return FileEncoding::latin1;
    return FileEncoding::system;
}

QString _newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

}  // namespace

MachineConfig MachineConfig::empty() {
    MachineConfig m;
    m.id = _newId();
    return m;
}

// An unset extension equals neither marker and so counts as custom, just as "nc" does. A caller
// that gets custom must still check that `extension` holds a value.
ExtensionType MachineConfig::extensionType() const {
    if (extension == noExtension) return ExtensionType::none;
    if (extension == keepExtension) return ExtensionType::keep;
    return ExtensionType::custom;
}

EOL MachineConfig::exportedEol() const {
    // EOL::none has no characters: writing it would run the blocks together.
    if (!eol || *eol == EOL::none) return EOL::lf;
    return *eol;
}

MachineConfig MachineConfig::fromJson(const Json &o) {
    if (!o.is_object()) _fail(std::string("exportNC: a machine is not an object but ") + o.type_name());
    MachineConfig m;
    m.id = _string(o, "id").value_or(QString());
    // A null string here means that the key was missing or null. Every record needs an id, because
    // lastUsedOrFirst finds machines by it.
    if (m.id.isNull()) m.id = _newId();
    m.name = _string(o, "name").value_or(QString());
    m.folder = _string(o, "folder");
    m.extension = _string(o, "extension");
    m.encoding = _encodingFromText(_string(o, "encoding"));
    // A missing key leaves eol unset, while an unknown text sets EOL::none. exportedEol turns both
    // into LF, but toJson keeps them apart, as null and "Unknown".
    if (const auto eol = _string(o, "eol")) m.eol = eolFromSettingText(*eol);
    m.exportFormat = _bool(o, "exportFormat");
    m.exportRemoveComments = _bool(o, "exportRemoveComments");
    m.exportRemoveEmptyLine = _bool(o, "exportRemoveEmptyLine");
    m.importFormat = _bool(o, "importFormat");
    return m;
}

Json MachineConfig::toJson() const {
    Json j = Json::object();
    j["id"] = id.toStdString();
    j["name"] = name.toStdString();
    j["folder"] = _text(folder);
    j["extension"] = _text(extension);
    j["eol"] = eol ? Json(eolSettingText(*eol).toStdString()) : Json();
    // The name must be one that _encodingFromText knows; any other would come back as the system
    // encoding.
    j["encoding"] = encoding.name().toStdString();
    j["exportFormat"] = exportFormat;
    j["exportRemoveComments"] = exportRemoveComments;
    j["exportRemoveEmptyLine"] = exportRemoveEmptyLine;
    j["importFormat"] = importFormat;
    return j;
}

ExportNC ExportNC::fromJson(const Json &o) {
    if (!o.is_object()) _fail(std::string("exportNC is not an object but ") + o.type_name());
    ExportNC e;
    e.lastUsedId = _string(o, "lastUsedId");
    const Json &machines = _get(o, "machines");
    if (machines.is_null()) return e;
    if (!machines.is_array()) _fail(std::string("exportNC: machines is not an array but ") + machines.type_name());
    e.machines.reserve(machines.size());
    for (const Json &m : machines) e.machines.push_back(MachineConfig::fromJson(m));
    return e;
}

Json ExportNC::toJson() const {
    Json j = Json::object();
    j["lastUsedId"] = _text(lastUsedId);
    Json list = Json::array();
    for (const MachineConfig &m : machines) list.push_back(m.toJson());
    j["machines"] = std::move(list);
    return j;
}

// Without a lastUsedId, or with one whose machine was deleted, no record matches and the first
// machine is returned. An empty list gives null, which callers must expect.
const MachineConfig *ExportNC::lastUsedOrFirst() const {
    for (const MachineConfig &m : machines)
        if (lastUsedId && m.id == *lastUsedId) return &m;
    return machines.empty() ? nullptr : &machines.front();
}

}  // namespace veltra_edit::settings::exportnc
