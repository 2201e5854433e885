/*
 * Turns INI-like text into a MachineConfig and a protocol response by protobuf reflection, so a
 * key reaches the field of that name without a table of keys. parseLegacyMachine walks the lines
 * once: machine and filter values go straight into the configuration through _set, while protocol
 * values wait in a list until the type that picks their message is known. A bad line, machine
 * value or filter value ends the parse through error, whereas a bad protocol only fills
 * protocolError and leaves the configuration filled.
 */
#include "standin/server/legacy_machine.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/duration.pb.h>

namespace standin {

namespace {

namespace pb = ::veltradnc::connect;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;

std::string_view _trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

std::string _lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// The lead byte tells how many continuation bytes must follow: 0xC3 >> 5 is 6, so one, and 0xE9 >>
// 4 is 14, so two. A byte that fits no lead pattern gives -1 and fails the text, as does a
// sequence cut off by the end.
bool _validUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0 || (extra > 0 && i + static_cast<std::size_t>(extra) >= s.size())) return false;
        for (int k = 1; k <= extra; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        }
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

template <class T>
std::optional<T> _number(std::string_view v) {
    T out{};
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
    // The whole text must be the number: "12x" stops early, an empty text is no number, and a
    // value too large for T sets ec.
    if (ec != std::errc() || end != v.data() + v.size()) return std::nullopt;
    return out;
}

std::optional<double> _real(std::string_view v) {
    const std::string text(v);
    char *end = nullptr;
    const double out = std::strtod(text.c_str(), &end);
    // An empty text would pass the end test, as strtod stops where it began, so it is refused by
    // itself. The finite test turns away "inf", "nan" and overflow such as 1e999.
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(out)) return std::nullopt;
    return out;
}

// Sets one field from its text; false when the text does not fit the field.
// Repeated fields and messages other than Duration are not settings of a
// legacy file: nullopt, and the key is skipped.
std::optional<bool> _set(Message &m, const FieldDescriptor *f, std::string_view v) {
    const auto *r = m.GetReflection();
    if (f->is_repeated()) return std::nullopt;
    switch (f->cpp_type()) {
    case FieldDescriptor::CPPTYPE_STRING:
        if (f->type() == FieldDescriptor::TYPE_BYTES) return std::nullopt;
        r->SetString(&m, f, std::string(v));
        return true;
    case FieldDescriptor::CPPTYPE_BOOL: {
        const auto b = _lower(v);
        if (b == "true" || b == "1" || b == "yes") r->SetBool(&m, f, true);
        else if (b == "false" || b == "0" || b == "no") r->SetBool(&m, f, false);
        else return false;
        return true;
    }
    case FieldDescriptor::CPPTYPE_INT32:
        if (auto n = _number<int>(v)) { r->SetInt32(&m, f, *n); return true; }
        return false;
    case FieldDescriptor::CPPTYPE_INT64:
        if (auto n = _number<long long>(v)) { r->SetInt64(&m, f, *n); return true; }
        return false;
    case FieldDescriptor::CPPTYPE_FLOAT:
        if (auto x = _real(v)) { r->SetFloat(&m, f, static_cast<float>(*x)); return true; }
        return false;
    case FieldDescriptor::CPPTYPE_DOUBLE:
        if (auto x = _real(v)) { r->SetDouble(&m, f, *x); return true; }
        return false;
    case FieldDescriptor::CPPTYPE_ENUM: {
        const auto *e = f->enum_type();
        // The name is tried first, then the number; a number that the enumeration does not define
        // is a misfit.
        const auto *value = e->FindValueByName(std::string(v));
        if (!value) {
            if (auto n = _number<int>(v)) value = e->FindValueByNumber(*n);
        }
        if (!value) return false;
        r->SetEnum(&m, f, value);
        return true;
    }
    case FieldDescriptor::CPPTYPE_MESSAGE: {
        if (f->message_type() != google::protobuf::Duration::descriptor()) return std::nullopt;
        const auto x = _real(v);
        if (!x || *x < 0) return false;
        google::protobuf::Duration d;
        d.set_seconds(static_cast<long long>(*x));
        // The fraction left after the whole seconds becomes nanoseconds: 2.5 gives 2 seconds and
        // 500000000 nanos.
        d.set_nanos(static_cast<int>(std::llround((*x - static_cast<double>(d.seconds())) * 1e9)));
        r->MutableMessage(&m, f)->CopyFrom(d);
        return true;
    }
    default:
        return std::nullopt;
    }
}

// The protocol member of the response for a legacy type name, with the
// settings that a machine of that protocol cannot do without.
struct ProtocolKind {
    const char *name;
    pb::ProtocolType type;
    const char *member;
    const char *required; // a text setting that must not be empty; nullptr: none
};
// Names are compared with a lowercased type, so they must be lowercase here. Each member must be a
// message field of the response, and a required name a string field of that message, because
// parseLegacyMachine uses both through reflection without a check.
constexpr ProtocolKind kProtocols[] = {
    {"serial", pb::ProtocolTypeSerial, "serial", "serialPort"},
    {"focas", pb::ProtocolTypeFocas, "focas", "ip"},
    {"ftpsrv", pb::ProtocolTypeFtpSrv, "ftpsrv", nullptr},
    {"smb", pb::ProtocolTypeSmb, "smb", "inputDir"},
    {"lsv2", pb::ProtocolTypeLsv2, "lsv2", "host"},
    {"tcbrother", pb::ProtocolTypeTcBrother, "tcbrother", "host"},
    {"eip700", pb::ProtocolTypeEip700, "eip700", "serialPort"},
};

} // namespace

// Legacy files come from Windows in its code page; protobuf strings must be
// UTF-8, so a file that is not UTF-8 is read as Latin-1.
std::string utf8Text(std::string_view s) {
    if (_validUtf8(s)) return std::string(s);
    std::string out;
    out.reserve(s.size() * 2);
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            // Latin-1 codes equal the first 256 Unicode code points, so two bytes suffice: 0xE9
            // gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

LegacyMachine parseLegacyMachine(std::string_view file) {
    LegacyMachine out;
    std::string text = utf8Text(file);
    // With a byte order mark left in place, a leading "[machine]" would be refused as a line
    // without "=".
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);

    enum class Section { none, machine, protocol, filter, other } section = Section::none;
    bool sawProtocol = false;
    std::string protocolType;
    std::vector<std::pair<std::string, std::string>> protocolValues; // applied once the type is known
    int lineNo = 0;
    // At pos == size the loop still runs, for the possibly empty text after the last line feed;
    // the step to size + 1 then ends it.
    for (std::size_t pos = 0; pos <= text.size();) {
        const auto end = text.find('\n', pos);
        const auto line = _trim(std::string_view(text).substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        pos = end == std::string::npos ? text.size() + 1 : end + 1;
        ++lineNo;
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        const std::string where = "legacy machine file, line " + std::to_string(lineNo) + ": ";
        if (line.front() == '[') {
            // A lone "[" fails here too, so the substr below has both brackets to take off.
            if (line.back() != ']') {
                out.error = where + "unterminated section";
                return out;
            }
            const auto name = _lower(_trim(line.substr(1, line.size() - 2)));
            if (name == "machine") {
                section = Section::machine;
            } else if (name == "protocol") {
                section = Section::protocol;
                sawProtocol = true;
            } else if (name == "filter") {
                section = Section::filter;
                // Each header opens a new filter and the keys after it go to the last one, so
                // filter_size() - 1 is a valid index whenever the section is filter.
                out.config.add_filter();
            } else {
                section = Section::other;
            }
            continue;
        }
        const auto eq = line.find('=');
        if (eq == std::string_view::npos) {
            out.error = where + "expected key=value";
            return out;
        }
        const std::string key(_trim(line.substr(0, eq)));
        const std::string value(_trim(line.substr(eq + 1)));
        if (section == Section::none) {
            out.error = where + "setting outside of a section";
            return out;
        }
        // The type may stand after the settings it governs, so they are only collected here. If it
        // is repeated, the last one counts.
        if (section == Section::protocol) {
            if (key == "type") protocolType = _lower(value);
            else protocolValues.emplace_back(key, value);
            continue;
        }
        // Unknown sections are skipped only now, so their lines must still have the key=value
        // form.
        if (section == Section::other) continue;
        Message &target = section == Section::machine
                              ? static_cast<Message &>(out.config)
                              : static_cast<Message &>(*out.config.mutable_filter(out.config.filter_size() - 1));
        // Identity and activation belong to the importing server.
        if (key == "id" || key == "enabled" || key == "protocolType") continue;
        const auto *field = target.GetDescriptor()->FindFieldByName(key);
        if (!field) continue;
        // Only a definite false is an error; nullopt, for a field kind that _set does not handle,
        // passes like an unknown key.
        if (_set(target, field, value) == std::optional<bool>(false)) {
            out.error = where + "invalid value for " + key + ": " + value;
            return out;
        }
    }
    if (out.config.name().empty()) {
        out.error = "legacy machine file without a machine name";
        return out;
    }
    // Ranks follow the order of the file from 0 and replace any rank a filter section gave.
    for (int i = 0; i < out.config.filter_size(); ++i) out.config.mutable_filter(i)->set_rank(i);

    if (!sawProtocol) {
        out.protocolError = "no protocol section";
        return out;
    }
    const auto kind = std::find_if(std::begin(kProtocols), std::end(kProtocols),
                                   [&](const ProtocolKind &k) { return protocolType == k.name; });
    if (kind == std::end(kProtocols)) {
        out.protocolError = "unknown protocol type \"" + protocolType + "\"";
        return out;
    }
    out.config.set_protocoltype(kind->type);
    const auto *member = out.protocol.GetDescriptor()->FindFieldByName(kind->member);
    // Taking the mutable message creates the member, so the response shows the chosen protocol
    // even when no setting is valid.
    Message &settings = *out.protocol.GetReflection()->MutableMessage(&out.protocol, member);
    for (const auto &[key, value] : protocolValues) {
        if (key == "id") continue;
        const auto *field = settings.GetDescriptor()->FindFieldByName(key);
        if (!field) continue;
        // The first bad value is the one reported, but the loop goes on so that later good values
        // are still kept.
        if (_set(settings, field, value) == std::optional<bool>(false) && out.protocolError.empty()) {
            out.protocolError = "invalid value for " + key + ": " + value;
        }
    }
    if (!out.protocolError.empty()) return out;
    const auto *reflection = settings.GetReflection();
    if (kind->required) {
        const auto *field = settings.GetDescriptor()->FindFieldByName(kind->required);
        if (reflection->GetString(settings, field).empty()) {
            out.protocolError = std::string(kind->required) + " is missing";
            return out;
        }
    }
    // A port that the file leaves out must not count as out of range, so only given keys are
    // checked; port=0 and port=70000 are refused.
    for (const char *portName : {"port", "sshPort"}) {
        const auto *field = settings.GetDescriptor()->FindFieldByName(portName);
        const bool given = std::any_of(protocolValues.begin(), protocolValues.end(),
                                       [&](const auto &kv) { return kv.first == portName; });
        if (!field || !given) continue;
        const int port = reflection->GetInt32(settings, field);
        if (port < 1 || port > 65535) {
            out.protocolError = std::string(portName) + " out of range: " + std::to_string(port);
            return out;
        }
    }
    return out;
}

} // namespace standin
