/*
 * Implements the values a template works with: building containers and functions, looking up
 * dictionary entries, testing truth, comparing, and turning values into text in Python's style.
 * Containers and callables sit behind shared pointers, so copies of a value refer to the same
 * data. Text comes in three forms that build on each other: toOutput for the rendered page, toStr
 * for plain conversion, and toRepr, which quotes strings and is used for the elements inside
 * containers. Equality also decides which dictionary key matches.
 */
#include "veltra_edit/features/template/jinja/value.h"

#include "veltra_edit/features/template/jinja/error.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace veltra::jinja {

Value::Value(std::vector<Value> items, bool tuple)
    : _v(std::shared_ptr<const ListData>(std::make_shared<ListData>(ListData{std::move(items), tuple}))) {}

// Entries go in one by one through insertOrAssign, so of two equal keys the later value wins but
// keeps the place of the first.
Value Value::dict(std::vector<std::pair<Value, Value>> entries) {
    auto d = std::make_shared<DictData>();
    for (auto &[k, v] : entries) d->insertOrAssign(std::move(k), std::move(v));
    return Value(std::move(d));
}

Value Value::function(QString name, std::function<Value(Renderer &, const CallArgs &)> fn) {
    return Value(std::shared_ptr<const Callable>(std::make_shared<Callable>(Callable{std::move(name), std::move(fn)})));
}

// A linear search that keeps insertion order. Keys match by operator==, so 1.0 finds an entry
// stored under 1. The result points into the dictionary and should not be kept across an
// insertion.
const Value *DictData::find(const Value &key) const {
    for (const auto &e : entries)
        if (e.first == key) return &e.second;
    return nullptr;
}

const Value *DictData::find(const QString &key) const {
    // The kind is tested first because asString() is meant for strings only and keys may be of
    // other kinds.
    for (const auto &e : entries)
        if (e.first.isString() && e.first.asString() == key) return &e.second;
    return nullptr;
}

// On a match only the value is replaced; the old key and its position stay. This keeps keys
// unique, which the dictionary comparison relies on.
void DictData::insertOrAssign(Value key, Value value) {
    for (auto &e : entries) {
        if (e.first == key) {
            e.second = std::move(value);
            return;
        }
    }
    entries.emplace_back(std::move(key), std::move(value));
}

// Booleans count as 1 and 0. For a kind that is neither boolean nor integer, std::get throws
// std::bad_variant_access; asDouble ends here too for whatever is not a float.
std::int64_t Value::asInt() const {
    if (isBool()) return asBool() ? 1 : 0;
    return std::get<std::int64_t>(_v);
}

double Value::asDouble() const {
    if (isFloat()) return std::get<double>(_v);
    return double(asInt());
}

bool Value::truthy() const {
    switch (kind()) {
    case Kind::Undefined:
    case Kind::None: return false;
    case Kind::Bool: return asBool();
    case Kind::Int: return asInt() != 0;
    // NaN differs from zero and so counts as true, while -0.0 counts as false.
    case Kind::Float: return asDouble() != 0.0;
    case Kind::String: return !asString().isEmpty();
    case Kind::List: return !asList().items.empty();
    case Kind::Dict: return !asDict().entries.empty();
    case Kind::Callable:
    case Kind::Loop: return true;
    }
    return false;
}

// Writes the shortest digits that read back as the same double, with a point or an exponent so
// that a float stays recognisable. NaN and infinity leave early because the code below expects
// digits and an exponent.
QString formatFloat(double d) {
    if (std::isnan(d)) return QStringLiteral("nan");
    if (std::isinf(d)) return d < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    if (d == 0.0) return std::signbit(d) ? QStringLiteral("-0.0") : QStringLiteral("0.0");
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    // to_chars writes no terminating zero, so the end has to come from res.ptr.
    std::string sci(buf, res.ptr);
    // sci: [-]d[.ddd]e(+|-)XX
    bool negative = sci[0] == '-';
    if (negative) sci.erase(0, 1);
    auto ePos = sci.find('e');
    std::string mant = sci.substr(0, ePos);
    int exp = std::atoi(sci.c_str() + ePos + 1);
    std::string digits;
    for (char c : mant)
        if (c != '.') digits += c;
    std::string out;
    // Exponents from -4 to 15 give plain notation, others scientific.
    if (exp >= -4 && exp < 16) {
        if (exp >= 0) {
            std::string intPart, frac;
            // 1234.5 arrives as digits 12345 with exponent 3: the first four are the integer part
            // and 5 is the fraction.
            if (int(digits.size()) > exp + 1) {
                intPart = digits.substr(0, exp + 1);
                frac = digits.substr(exp + 1);
            } else {
                // Too few digits for the integer part: 1500.0 has digits 15 and exponent 3, so two
                // zeros are added and the result is 1500.0.
                intPart = digits + std::string(exp + 1 - digits.size(), '0');
            }
            out = intPart + "." + (frac.empty() ? "0" : frac);
        } else {
            // For 0.00012 the digits are 12 and the exponent -4, which puts three zeros after the
            // point.
            out = "0." + std::string(-exp - 1, '0') + digits;
        }
    } else {
        out = digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        char e[16];
        // At least two exponent digits, as in 1e+16 or 1.5e-07.
        std::snprintf(e, sizeof e, "e%c%02d", exp < 0 ? '-' : '+', std::abs(exp));
        out += e;
    }
    if (negative) out.insert(0, "-");
    return QString::fromLatin1(out.c_str());
}

static QString reprString(const QString &s) {
    // Single quotes unless the text holds a single quote and no double one. With both present,
    // single quotes are used and those inside are escaped.
    QChar quote = (s.contains(QLatin1Char('\'')) && !s.contains(QLatin1Char('"'))) ? QLatin1Char('"') : QLatin1Char('\'');
    QString out;
    out.reserve(s.size() + 2);
    out += quote;
    for (QChar c : s) {
        if (c == quote || c == QLatin1Char('\\')) {
            out += QLatin1Char('\\');
            out += c;
        } else if (c == QLatin1Char('\n')) {
            out += QLatin1String("\\n");
        } else if (c == QLatin1Char('\t')) {
            out += QLatin1String("\\t");
        } else if (c == QLatin1Char('\r')) {
            out += QLatin1String("\\r");
        } else {
            out += c;
        }
    }
    out += quote;
    return out;
}

QString Value::toStr() const {
    switch (kind()) {
    case Kind::Undefined: return {};
    case Kind::None: return QStringLiteral("None");
    case Kind::Bool: return asBool() ? QStringLiteral("True") : QStringLiteral("False");
    case Kind::Int: return QString::number(asInt());
    case Kind::Float: return formatFloat(asDouble());
    case Kind::String: return asString();
    case Kind::List: {
        const auto &l = asList();
        QString out = l.tuple ? QStringLiteral("(") : QStringLiteral("[");
        for (size_t i = 0; i < l.items.size(); ++i) {
            if (i) out += QLatin1String(", ");
            out += l.items[i].toRepr();
        }
        // The comma tells a one-element tuple, (1,), from a value in parentheses.
        if (l.tuple && l.items.size() == 1) out += QLatin1Char(',');
        out += l.tuple ? QLatin1Char(')') : QLatin1Char(']');
        return out;
    }
    case Kind::Dict: {
        const auto &d = asDict();
        QString out = d.isNamespace ? QStringLiteral("<Namespace {") : QStringLiteral("{");
        bool first = true;
        for (const auto &[k, v] : d.entries) {
            if (!first) out += QLatin1String(", ");
            first = false;
            out += k.toRepr() + QLatin1String(": ") + v.toRepr();
        }
        out += d.isNamespace ? QLatin1String("}>") : QLatin1String("}");
        return out;
    }
    case Kind::Callable: return QStringLiteral("<function %1>").arg(asCallable().name);
    case Kind::Loop: return QStringLiteral("<LoopContext %1/%2>").arg(asLoop().index0 + 1).arg(asLoop().length);
    }
    return {};
}

// None prints as nothing on its own, yet inside a list it still reads "None", since elements go
// through toRepr.
QString Value::toOutput() const {
    if (isNone()) return {};
    return toStr();
}

QString Value::toRepr() const {
    if (isString()) return reprString(asString());
    return toStr();
}

QString Value::typeName() const {
    switch (kind()) {
    case Kind::Undefined: return QStringLiteral("Undefined");
    case Kind::None: return QStringLiteral("NoneType");
    case Kind::Bool: return QStringLiteral("bool");
    case Kind::Int: return QStringLiteral("int");
    case Kind::Float: return QStringLiteral("float");
    case Kind::String: return QStringLiteral("str");
    case Kind::List: return asList().tuple ? QStringLiteral("tuple") : QStringLiteral("list");
    case Kind::Dict: return asDict().isNamespace ? QStringLiteral("Namespace") : QStringLiteral("dict");
    case Kind::Callable: return QStringLiteral("function");
    case Kind::Loop: return QStringLiteral("LoopContext");
    }
    return {};
}

bool operator==(const Value &a, const Value &b) {
    if (a.isNumber() && b.isNumber()) {
        // Two integers are compared as integers, because large 64-bit values can become equal once
        // rounded to double.
        if (a.isFloat() || b.isFloat()) return a.asDouble() == b.asDouble();
        return a.asInt() == b.asInt();
    }
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
    case Value::Kind::Undefined:
    case Value::Kind::None: return true;
    case Value::Kind::String: return a.asString() == b.asString();
    case Value::Kind::List: {
        const auto &x = a.asList().items, &y = b.asList().items;
        if (x.size() != y.size()) return false;
        for (size_t i = 0; i < x.size(); ++i)
            if (!(x[i] == y[i])) return false;
        return true;
    }
    case Value::Kind::Dict: {
        const auto &x = a.asDict(), &y = b.asDict();
        // A namespace equals only itself: identity is settled here, before the next line turns
        // down every other comparison with one.
        if (&x == &y) return true;
        if (x.isNamespace || y.isNamespace) return false;
        if (x.entries.size() != y.entries.size()) return false;
        // With equal sizes and unique keys, checking one direction is enough, and the order of the
        // entries does not matter.
        for (const auto &[k, v] : x.entries) {
            const Value *o = y.find(k);
            if (!o || !(*o == v)) return false;
        }
        return true;
    }
    // Functions and loops compare by identity: copies of one value are equal, two functions with
    // the same name are not.
    case Value::Kind::Callable: return &a.asCallable() == &b.asCallable();
    case Value::Kind::Loop: return &a.asLoop() == &b.asLoop();
    default: return false;
    }
}

}  // namespace veltra::jinja
