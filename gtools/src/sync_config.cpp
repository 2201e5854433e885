/*
 * Reads and writes the synchronisation settings as JSON: a Sync holds configurations, and each
 * configuration holds its points. Reading goes down that tree; a missing or null field takes a
 * default, while a field of the wrong JSON type raises SettingsTypeError. Writing puts out each
 * field, so a default taken on reading stands in the file after the next write.
 */
#include "gtools/sync_config.h"

#include <QHashFunctions>
#include <QUuid>

#include <cstring>

namespace gtools {

using namespace json_readers;

namespace {

// The section is read strictly: a text field holding a number is an error,
// not a text, so that a hand-edited file fails loudly instead of turning
// into a different configuration.
std::optional<QString> _string(const Json& json, const char* key)
{
    const auto it = json.find(key);
    // Null counts as missing, which lets toJson write an unset text as null and have it read back
    // as unset.
    if (it == json.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw SettingsTypeError(std::string("\"") + key + "\" must be a string, got " +
                                jsonTypeName(*it).toStdString());
    return QString::fromStdString(it->get<std::string>());
}

// Only a missing or null field takes the fallback; an empty text in the file stays empty.
QString _string(const Json& json, const char* key, const QString& fallback)
{
    return _string(json, key).value_or(fallback);
}

template <typename T>
std::vector<T> _objects(const Json& json, const char* key)
{
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return {};
    if (!it->is_array())
        throw SettingsTypeError(std::string("\"") + key + "\" must be an array, got " +
                                jsonTypeName(*it).toStdString());
    return settingsToList<T>(*it, [](const Json& j) { return T::fromJson(j); });
}

// The fromJson methods call this before they look up a key, so that an array or a number is
// refused instead of being searched for fields.
void _requireObject(const Json& json)
{
    if (!json.is_object())
        throw SettingsTypeError("expected a JSON object, got " + jsonTypeName(json).toStdString());
}

Json _text(const QString& s) { return s.toStdString(); }

}  // namespace

const std::array<const SyncConfigPointColor*, 6>& SyncConfigPointColor::values()
{
    static const std::array<const SyncConfigPointColor*, 6> all{&green, &orange, &blue, &purple, &teal, &yellow};
    return all;
}

// Looser than the type check before it: "color": 5 throws in _string, but a text that is no known
// name, or differs only in case, gives green, as a missing colour does.
const SyncConfigPointColor& SyncConfigPointColor::parse(const std::optional<QString>& name)
{
    if (name)
        for (const SyncConfigPointColor* c : values())
            if (*name == QLatin1StringView(c->_name))
                return *c;
    return green;
}

bool operator==(const SyncConfigPointColor& a, const SyncConfigPointColor& b)
{
    return std::strcmp(a._name, b._name) == 0;
}

// Hashes the same text that operator== compares, so equal colours have equal hashes. Both must go
// on using the name alone.
std::size_t SyncConfigPointColor::hash() const { return qHash(QLatin1StringView(_name)); }

SyncConfigPoint SyncConfigPoint::fromJson(const Json& json)
{
    _requireObject(json);
    SyncConfigPoint p;
    // The freshly built point supplies the fallbacks, so the defaults live in the type and are not
    // repeated here.
    p.syncMode = _string(json, "syncMode", p.syncMode);
    p.syncValue = _string(json, "syncValue", p.syncValue);
    const auto additional = json.find("additional");
    if (additional != json.end() && !additional->is_null()) {
        if (!additional->is_boolean())
            throw SettingsTypeError("\"additional\" must be a boolean, got " + jsonTypeName(*additional).toStdString());
        p.additional = additional->get<bool>();
    }
    p.color = SyncConfigPointColor::parse(_string(json, "color"));
    return p;
}

Json SyncConfigPoint::toJson() const
{
    Json j = Json::object();
    j["syncMode"] = _text(syncMode);
    j["syncValue"] = _text(syncValue);
    j["additional"] = additional;
    j["color"] = _text(color.name());
    return j;
}

QString newSyncConfigId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Only the id is set, so two empty configurations can still be told apart.
SyncConfig SyncConfig::empty()
{
    SyncConfig c;
    c.id = newSyncConfigId();
    return c;
}

SyncConfig SyncConfig::fromJson(const Json& json)
{
    _requireObject(json);
    SyncConfig c;
    // A configuration read without an id gets a new one each time until it
    // is written back.
    c.id = _string(json, "id").value_or(newSyncConfigId());
    c.name = _string(json, "name", c.name);
    c.splitMode = _string(json, "splitMode", c.splitMode);
    c.splitValue = _string(json, "splitValue", c.splitValue);
    c.points = _objects<SyncConfigPoint>(json, "points");
    return c;
}

Json SyncConfig::toJson() const
{
    Json j = Json::object();
    j["id"] = _text(id);
    j["name"] = _text(name);
    j["splitMode"] = _text(splitMode);
    j["splitValue"] = _text(splitValue);
    Json list = Json::array();
    for (const auto& p : points)
        list.push_back(p.toJson());
    j["points"] = std::move(list);
    return j;
}

// Leaves out the id and the points, so different configurations can give the same text.
QString SyncConfig::toString() const
{
    return QStringLiteral("SyncConfig{name: ") + name + QStringLiteral(", mode: ") + splitMode +
           QStringLiteral(", value: ") + splitValue + u'}';
}

Sync Sync::fromJson(const Json& json)
{
    _requireObject(json);
    Sync s;
    // Not compared with the list: an id that none of the configurations has is kept as read.
    s.lastUsedId = _string(json, "lastUsedId");
    s.syncConfigs = _objects<SyncConfig>(json, "syncConfigs");
    return s;
}

Json Sync::toJson() const
{
    Json j = Json::object();
    j["lastUsedId"] = lastUsedId ? _text(*lastUsedId) : Json(nullptr);
    Json list = Json::array();
    for (const auto& c : syncConfigs)
        list.push_back(c.toJson());
    j["syncConfigs"] = std::move(list);
    return j;
}

}  // namespace gtools
