/*
 * Turns the serial machine records into JSON and back. Texts and integers are read through small
 * helpers that take a missing key and an explicit null alike and throw SettingsTypeError for
 * another kind of value. The section reader hands each list element to the record reader, and an
 * exception from one record ends the whole read. Writing puts out every field, so a record that
 * was read with defaults is saved complete. Records are tied to lastUsedId by their id alone,
 * which is how the first selection is found.
 */
#include "veltra_edit/service/settings/directcomm.h"

#include "veltra_edit/service/settings/settings_export.h"

#include <QUuid>

#include <climits>

namespace veltra_edit::directcomm {

using json_readers::jsonTypeName;
using json_readers::SettingsTypeError;

namespace pbc = ::veltradnc::connect;

namespace {

// The result is a reference into `object`, or to the static null when the key is absent, so no
// copy is made. It must not be used after `object` is gone.
const Json &_get(const Json &object, const char *key) {
    static const Json null;
    const auto it = object.find(key);
    return it == object.end() ? null : *it;
}

[[noreturn]] void _wrongType(const char *key, const char *wanted, const Json &value) {
    throw SettingsTypeError(std::string("directComm: ") + key + " is not " + wanted + " but " +
                            jsonTypeName(value).toStdString());
}

std::optional<QString> _string(const Json &object, const char *key) {
    const Json &v = _get(object, key);
    if (v.is_null()) return std::nullopt;
    if (!v.is_string()) _wrongType(key, "a text", v);
    return QString::fromStdString(v.get<std::string>());
}

// A real is refused even when its value is whole: 9600.0 throws, 9600 is read.
std::optional<long long> _integer(const Json &object, const char *key) {
    const Json &v = _get(object, key);
    if (v.is_null()) return std::nullopt;
    if (!v.is_number_integer()) _wrongType(key, "an integer", v);
    return v.get<long long>();
}

// A number the enumeration does not define reads as the default, like a
// missing one: an older or newer server's value must not break the file.
template <class E>
E _enum(const Json &object, const char *key, E fallback, bool (*isValid)(int)) {
    const auto n = _integer(object, key);
    // The range test has to come before the narrowing to int: 4294967296 would otherwise become 0
    // and might pass as a defined number. Only integers reach this fallback, since _integer has
    // already thrown for a text or a real.
    if (!n || *n < INT_MIN || *n > INT_MAX || !isValid(int(*n))) return fallback;
    return static_cast<E>(*n);
}

int _bufferSize(const Json &object, const char *key) {
    const auto n = _integer(object, key);
    if (!n) return 100;
    // Unlike an enumeration number, a size too large for int is an error and does not fall back to
    // 100.
    if (*n < INT_MIN || *n > INT_MAX) _wrongType(key, "a 32-bit integer", _get(object, key));
    return int(*n);
}

// Without braces the text has the 36 characters that the id field promises; with them it would
// have 38.
QString _newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

}  // namespace

MachineConfig MachineConfig::empty() {
    MachineConfig c;
    c.id = _newId();
    return c;
}

MachineConfig MachineConfig::fromJson(const Json &o) {
    if (!o.is_object()) throw SettingsTypeError("directComm: a machine is not an object");
    MachineConfig c;
    const auto id = _string(o, "id");
    // A record without an id gets a new one at each read, so lastUsedId can refer to it only once
    // the settings have been saved with that id.
    c.id = id ? *id : _newId();
    c.name = _string(o, "name").value_or(QString());
    c.port = _string(o, "port").value_or(QString());
    // The fallbacks of these four repeat the member initialisers in the header; the two places
    // must be changed together.
    c.baudRate = _enum(o, "baudRate", pbc::ProtocolSerial_BaudRate_br9600, &pbc::ProtocolSerial_BaudRate_IsValid);
    c.dataBits = _enum(o, "dataBits", pbc::ProtocolSerial_DataBit_db7, &pbc::ProtocolSerial_DataBit_IsValid);
    c.parity = _enum(o, "parity", pbc::ProtocolSerial_Parity_none, &pbc::ProtocolSerial_Parity_IsValid);
    c.stopBits = _enum(o, "stopBits", pbc::ProtocolSerial_StopBit_sb1, &pbc::ProtocolSerial_StopBit_IsValid);
    c.readBufferSize = _bufferSize(o, "readBufferSize");
    c.writeBufferSize = _bufferSize(o, "writeBufferSize");
    c.fccHardware = json_readers::settingsToBool(_get(o, "fccHardware"), true);
    c.fccSoftwareRecv = json_readers::settingsToBool(_get(o, "fccSoftwareRecv"), true);
    c.fccSoftwareSend = json_readers::settingsToBool(_get(o, "fccSoftwareSend"), true);
    c.fccSoftwareDirectSend = json_readers::settingsToBool(_get(o, "fccSoftwareDirectSend"), false);
    // A record written before the time-out existed has none: 0, not the
    // 10 s of a new record.
    c.xoffTimeout = settings::settingsToDouble(_get(o, "xoffTimeout"));
    return c;
}

Json MachineConfig::toJson() const {
    Json j = Json::object();
    j["id"] = id.toStdString();
    j["name"] = name.toStdString();
    j["port"] = port.toStdString();
    j["baudRate"] = int(baudRate);
    j["dataBits"] = int(dataBits);
    j["parity"] = int(parity);
    j["stopBits"] = int(stopBits);
    j["readBufferSize"] = readBufferSize;
    j["writeBufferSize"] = writeBufferSize;
    j["fccHardware"] = fccHardware;
    j["fccSoftwareRecv"] = fccSoftwareRecv;
    j["fccSoftwareSend"] = fccSoftwareSend;
    j["fccSoftwareDirectSend"] = fccSoftwareDirectSend;
    // Always a real (10.0, never 10): the reader refuses integers.
    j["xoffTimeout"] = double(xoffTimeout);
    return j;
}

QString MachineConfig::toString() const {
    return QStringLiteral("MachineConfig{name: ") + name + QStringLiteral(", port: ") + port + QLatin1Char('}');
}

DirectComm DirectComm::fromJson(const Json &o) {
    if (!o.is_object()) throw SettingsTypeError("directComm is not an object");
    DirectComm d;
    // Not checked against the list: an id whose machine is gone is kept, and initialSelection then
    // falls back to the first machine.
    d.lastUsedId = _string(o, "lastUsedId");
    const Json &machines = _get(o, "machines");
    if (machines.is_null()) return d;
    if (!machines.is_array()) _wrongType("machines", "a list", machines);
    for (const Json &element : machines) {
        // The record reader tests this too, but its message does not say what kind of value was
        // found.
        if (!element.is_object()) _wrongType("a machine", "an object", element);
        d.machines.push_back(MachineConfig::fromJson(element));
    }
    return d;
}

Json DirectComm::toJson() const {
    Json j = Json::object();
    // An unset id is written as null, which _string reads back as unset.
    j["lastUsedId"] = lastUsedId ? Json(lastUsedId->toStdString()) : Json();
    Json list = Json::array();
    for (const MachineConfig &m : machines) list.push_back(m.toJson());
    j["machines"] = std::move(list);
    return j;
}

// With machines a and b and lastUsedId b the result is b; once b is deleted it is a, and with an
// empty list null. If two records share the id, the earlier one wins.
const MachineConfig *DirectComm::initialSelection() const {
    if (lastUsedId) {
        for (const MachineConfig &m : machines)
            if (m.id == *lastUsedId) return &m;
    }
    return machines.empty() ? nullptr : &machines.front();
}

}  // namespace veltra_edit::directcomm
