/*
 * Builds template values, keeps count of the memory they hold, and answers how they print, compare
 * and test as true. During a render the current RenderGuard supplies a budget: long texts and
 * lists charge it when built, dicts charge it as entries change, and destructors give back what
 * was charged. Lists and dicts also store their nesting depth, which is checked before anything is
 * charged or stored. Turning a container into text runs through one Printer per top-level call,
 * while scalars are formatted directly. Dict lookup scans the entries with operator==, so the
 * equality rules also decide which keys count as the same.
 */
#include "templating/jinja/value.h"

#include "templating/jinja/budget.h"
#include "templating/jinja/error.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace templating::jinja {

namespace {

// Texts shorter than this stay inline and uncounted on their own; the
// containers that hold them count their characters.
constexpr qsizetype kCountedTextMin = 64;
// QArrayData header and allocator overhead of one text, roughly.
constexpr std::int64_t kTextOverhead = 32;

[[noreturn]] void tooDeep() {
    throw TemplateError(QStringLiteral("value nested too deeply (more than %1 levels)").arg(kMaxValueNesting));
}

}  // namespace

// A text of 64 characters inside a render goes into shared TextData and is charged 64 * 2 + 32 =
// 160 bytes. A shorter text, or one made with no render running, is stored directly, and a list or
// dict that takes it in adds its size through uncountedBytes().
Value::Value(QString s) {
    if (s.size() >= kCountedTextMin) {
        if (RenderGuard *g = RenderGuard::current()) {
            const std::int64_t bytes = std::int64_t(s.size()) * 2 + kTextOverhead;
            auto t = std::make_shared<TextData>();
            // Charge before setting the budget field: if this throws, the half-built TextData has
            // no budget and its destructor gives back nothing.
            g->budget()->charge(bytes);
            t->budget = g->budget();
            t->charged = bytes;
            t->text = std::move(s);
            _v = std::shared_ptr<const TextData>(std::move(t));
            return;
        }
    }
    _v = std::move(s);
}

Value::Value(std::vector<Value> items, bool tuple) {
    auto l = std::make_shared<ListData>();
    RenderGuard *g = RenderGuard::current();
    // Capacity rather than size, because the unused slots of the moved-in vector are held in
    // memory too.
    std::int64_t bytes = std::int64_t(sizeof(ListData)) + std::int64_t(items.capacity() * sizeof(Value));
    int depth = 0;
    size_t i = 0;
    for (const Value &v : items) {
        // Adds only what the item has not already charged itself: inline texts count here, while
        // lists, dicts and long counted texts give 0.
        bytes += v.uncountedBytes();
        depth = std::max(depth, v.nesting());
        // Lets a very long list be interrupted while it is being built, once every 65536 items.
        if (g && (++i & 0xffff) == 0) g->checkStop();
    }
    // A list of plain items has depth 1 and a list holding that list has depth 2. The check comes
    // before the charge, so a refused list leaves the budget untouched.
    if (depth + 1 > kMaxValueNesting) tooDeep();
    if (g) {
        g->budget()->charge(bytes);
        l->budget = g->budget();
        l->charged = bytes;
    }
    l->items = std::move(items);
    l->tuple = tuple;
    l->depth = depth + 1;
    _v = std::shared_ptr<const ListData>(std::move(l));
}

// Gives back the stored sum rather than a fresh count, so charge and release match. A null budget
// means nothing was charged, as for a list built outside a render; the two destructors below
// follow the same rule.
ListData::~ListData() {
    if (budget) budget->release(charged);
}

TextData::~TextData() {
    if (budget) budget->release(charged);
}

DictData::~DictData() {
    if (budget) budget->release(charged);
}

// Applies a change in size to the budget and to the dict's own running total. The total moves only
// after the budget has accepted the charge, so a throw leaves it as it was.
void DictData::account(std::int64_t delta) {
    // A dict made outside a render has no budget yet and takes the current one at its first change
    // inside a render; until then changes go uncounted.
    if (!budget) {
        RenderGuard *g = RenderGuard::current();
        if (!g) return;
        budget = g->budget();
    }
    if (delta > 0) budget->charge(delta);
    else budget->release(-delta);
    charged += delta;
}

// Reads the stored depth instead of walking the contents. Namespaces report 0 like scalars, so
// nesting through them is not limited here and Printer has to guard against it.
int Value::nesting() const {
    if (isList()) return asList().depth;
    if (isDict() && !asDict().isNamespace) return asDict().depth;
    return 0;
}

// The size a container must count for this value. An inline text of 5 characters gives 5 * 2 + 32
// = 42 bytes; an empty one, or anything that is not an inline text, gives 0.
std::int64_t Value::uncountedBytes() const {
    if (const QString *s = std::get_if<QString>(&_v)) return s->isEmpty() ? 0 : std::int64_t(s->size()) * 2 + kTextOverhead;
    return 0;
}

// Tells whether item i exists, pulling items from the source only until index i is reached. Each
// successful fetchMore() must add to items, or this loop would not end.
bool LoopData::has(std::int64_t i) {
    while (items && std::int64_t(items->size()) <= i) {
        if (!fetchMore || !fetchMore()) return false;
    }
    return items && i < std::int64_t(items->size());
}

// A negative length means not yet known. Finding it drains the source completely, after which the
// result is kept; with null items it stays negative.
std::int64_t LoopData::knownLength() {
    if (length < 0) {
        while (fetchMore && fetchMore()) {
        }
        if (items) length = std::int64_t(items->size());
    }
    return length;
}

// Inserts one by one so that budget and depth rules apply. For a repeated key the last value wins,
// but the first key and its position stay.
Value Value::dict(std::vector<std::pair<Value, Value>> entries) {
    auto d = std::make_shared<DictData>();
    for (auto &[k, v] : entries) d->insertOrAssign(std::move(k), std::move(v));
    return Value(std::move(d));
}

Value Value::function(QString name, std::function<Value(Renderer &, const CallArgs &)> fn) {
    return Value(std::shared_ptr<const Callable>(std::make_shared<Callable>(Callable{std::move(name), std::move(fn)})));
}

// Linear scan in insertion order. Keys match by value across number kinds, so 1 and 1.0 find the
// same entry, while a NaN key is never found. The pointer leads into entries and holds only while
// they are unchanged.
const Value *DictData::find(const Value &key) const {
    for (const auto &e : entries)
        if (e.first == key) return &e.second;
    return nullptr;
}

// Looks up a text key without first building a Value from it.
const Value *DictData::find(const QString &key) const {
    for (const auto &e : entries)
        if (e.first.isString() && e.first.asString() == key) return &e.second;
    return nullptr;
}

// Replaces the value of an equal key or appends a new entry. Depth check and accounting both come
// before the change, so a throw from either leaves the entries as they were.
void DictData::insertOrAssign(Value key, Value value) {
    const std::int64_t bytes = value.uncountedBytes();
    const int inner = value.nesting();
    for (auto &e : entries) {
        if (e.first == key) {
            if (!isNamespace && inner + 1 > kMaxValueNesting) tooDeep();
            // Only the difference is booked: replacing a 5-character inline text (42 bytes) with
            // one of 10 (52 bytes) charges 10.
            account(bytes - e.second.uncountedBytes());
            e.second = std::move(value);
            // Depth only grows. Overwriting a deep value with a flat one does not lower it, so it
            // is an upper bound rather than the exact depth.
            if (!isNamespace) depth = std::max(depth, inner + 1);
            return;
        }
    }
    // A new key can be a container as well, so the deeper of key and value counts. An overwrite
    // need not look at the key, whose depth was included when it was added.
    const int nested = std::max(inner, key.nesting()) + 1;
    if (!isNamespace && nested > kMaxValueNesting) tooDeep();
    // sizeof does not evaluate its operand, so entries[0] is fine here even when the dict is
    // empty.
    account(std::int64_t(sizeof(entries[0])) + key.uncountedBytes() + bytes);
    entries.emplace_back(std::move(key), std::move(value));
    if (!isNamespace) depth = std::max(depth, nested);
}

// Takes a bool as 1 or 0. Any kind other than bool or int makes std::get throw
// std::bad_variant_access.
std::int64_t Value::asInt() const {
    if (isBool()) return asBool() ? 1 : 0;
    return std::get<std::int64_t>(_v);
}

// Also accepts ints and bools; integers beyond 2^53 in size may be rounded.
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
    // Negative zero counts as false and NaN as true.
    case Kind::Float: return asDouble() != 0.0;
    case Kind::String: return !asString().isEmpty();
    case Kind::List: return !asList().items.empty();
    case Kind::Dict: return !asDict().entries.empty();
    case Kind::Callable:
    case Kind::Loop: return true;
    }
    return false;
}

// Writes the shortest digits that read back as the same double, laid out as Python does: plain
// notation for exponents from -4 to 15, otherwise scientific. It takes the digits and exponent
// from to_chars and places the point itself.
QString formatFloat(double d) {
    if (std::isnan(d)) return QStringLiteral("nan");
    if (std::isinf(d)) return d < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    if (d == 0.0) return std::signbit(d) ? QStringLiteral("-0.0") : QStringLiteral("0.0");
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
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
    if (exp >= -4 && exp < 16) {
        // 1234.5 arrives as 1.2345e+03, giving digits 12345 and exponent 3, so four digits go
        // before the point. 1200 has only the digits 12 and is padded with two zeros, then gets
        // ".0" to still look like a float.
        if (exp >= 0) {
            std::string intPart, frac;
            if (int(digits.size()) > exp + 1) {
                intPart = digits.substr(0, exp + 1);
                frac = digits.substr(exp + 1);
            } else {
                intPart = digits + std::string(exp + 1 - digits.size(), '0');
            }
            out = intPart + "." + (frac.empty() ? "0" : frac);
        } else {
            // 0.00012 has digits 12 and exponent -4, so three zeros follow the point.
            out = "0." + std::string(-exp - 1, '0') + digits;
        }
    } else {
        out = digits.substr(0, 1);
        // g++ 12 sees an overlapping copy in the inlined "literal" + std::string; there is none.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
        if (digits.size() > 1) out += "." + digits.substr(1);
#pragma GCC diagnostic pop
        char e[16];
        // The exponent has at least two digits: 1e16 gives 1e+16 and 1.5e-7 gives 1.5e-07.
        std::snprintf(e, sizeof e, "e%c%02d", exp < 0 ? '-' : '+', std::abs(exp));
        out += e;
    }
    // g++ 12 sees an overlapping copy in the inlined std::string::insert; there is none.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
    if (negative) out.insert(0, "-");
#pragma GCC diagnostic pop
    return QString::fromLatin1(out.c_str());
}

// Quotes a text as Python does: single quotes, unless it holds a single quote and no double quote.
// So it's becomes "it's", while a text with both kinds keeps single quotes outside and escapes
// those inside. Control characters other than newline, tab and carriage return pass unchanged.
static QString reprString(const QString &s) {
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

namespace {

// Prints lists and dicts: marks a container met again inside itself as
// Python does, and inside a render stops at the text cap, the stop token and
// the stack limit, so that no value, however shared or deep, prints for ever.
class Printer {
public:
    Printer()
        : _guard(RenderGuard::current()), _max(_guard ? _guard->maxText() : std::numeric_limits<std::int64_t>::max()) {}

    // Nested containers recurse on this same Printer, so the open list, the text cap and the step
    // count cover the whole value.
    void str(const Value &v, QString &out) {
        switch (v.kind()) {
        case Value::Kind::List: {
            const auto &l = v.asList();
            if (!enter(&l)) {
                append(out, l.tuple ? QStringLiteral("(...)") : QStringLiteral("[...]"));
                return;
            }
            append(out, l.tuple ? QStringLiteral("(") : QStringLiteral("["));
            for (size_t i = 0; i < l.items.size(); ++i) {
                if (i) append(out, QStringLiteral(", "));
                repr(l.items[i], out);
            }
            // A tuple of one item prints as (1,) to tell it from a bracketed value.
            if (l.tuple && l.items.size() == 1) append(out, QStringLiteral(","));
            append(out, l.tuple ? QStringLiteral(")") : QStringLiteral("]"));
            leave();
            return;
        }
        case Value::Kind::Dict: {
            const auto &d = v.asDict();
            if (!enter(&d)) {
                append(out, d.isNamespace ? QStringLiteral("<Namespace {...}>") : QStringLiteral("{...}"));
                return;
            }
            append(out, d.isNamespace ? QStringLiteral("<Namespace {") : QStringLiteral("{"));
            bool first = true;
            for (const auto &[k, val] : d.entries) {
                if (!first) append(out, QStringLiteral(", "));
                first = false;
                repr(k, out);
                append(out, QStringLiteral(": "));
                repr(val, out);
            }
            append(out, d.isNamespace ? QStringLiteral("}>") : QStringLiteral("}"));
            leave();
            return;
        }
        // Only non-containers arrive here, so toStr() does not start a second Printer.
        default: append(out, v.toStr());
        }
    }

    // Texts inside a container are quoted, whereas a text printed by itself is not.
    void repr(const Value &v, QString &out) {
        if (v.isString()) append(out, v.toRepr());
        else str(v, out);
    }

private:
    RenderGuard *_guard;
    std::int64_t _max;
    std::vector<const void *> _open;  // the containers being printed, outermost first
    unsigned _steps = 0;

    // Compares addresses along the current path only. A list that appears twice side by side
    // prints in full both times; only one met inside itself is cut short. The length check is
    // needed because chains of namespaces escape the nesting limit applied when values are built.
    bool enter(const void *container) {
        if (std::find(_open.begin(), _open.end(), container) != _open.end()) return false;
        if (_open.size() >= size_t(kMaxValueNesting))
            throw TemplateError(QStringLiteral("maximum recursion depth exceeded while getting the repr of an object"));
        if (_guard) _guard->checkStack();
        _open.push_back(container);
        return true;
    }
    // Must follow each successful enter(), and must not follow a refused one, which pushed
    // nothing.
    void leave() { _open.pop_back(); }
    void append(QString &out, const QString &piece) {
        // Tested before appending, so the output does not pass the cap even for a moment.
        if (std::int64_t(out.size()) + piece.size() > _max) throw TemplateError(QStringLiteral("output too large"));
        out += piece;
        if (_guard && (++_steps & 0x3ff) == 0) _guard->checkStop();
    }
};

}  // namespace

QString Value::toStr() const {
    switch (kind()) {
    case Kind::Undefined: return {};
    case Kind::None: return QStringLiteral("None");
    // Booleans print in lower case, also inside containers, while None keeps its capital.
    case Kind::Bool: return asBool() ? QStringLiteral("true") : QStringLiteral("false");
    case Kind::Int: return QString::number(asInt());
    case Kind::Float: return formatFloat(asDouble());
    case Kind::String: return asString();
    case Kind::List:
    case Kind::Dict: {
        QString out;
        Printer().str(*this, out);
        return out;
    }
    case Kind::Callable: return QStringLiteral("<function %1>").arg(asCallable().name);
    case Kind::Loop: return QStringLiteral("<LoopContext %1/%2>").arg(asLoop().index0 + 1).arg(asLoop().length);
    }
    return {};
}

// None prints as nothing when it is the whole output, but still as None inside a list or dict.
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

// Numbers are compared first so that different kinds can match, as 1 and 1.0 do; with a float on
// either side both are compared as doubles. Otherwise the kinds must agree, so Undefined does not
// equal None.
bool operator==(const Value &a, const Value &b) {
    if (a.isNumber() && b.isNumber()) {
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
        // The same storage is equal without looking at the items, so a list holding NaN equals
        // itself although NaN does not.
        if (&x == &y) return true;
        if (x.size() != y.size()) return false;
        for (size_t i = 0; i < x.size(); ++i) {
            if (!(x[i] == y[i])) return false;
            if ((i & 0xffff) == 0xffff) pollStop();
        }
        return true;
    }
    case Value::Kind::Dict: {
        const auto &x = a.asDict(), &y = b.asDict();
        if (&x == &y) return true;
        // A namespace equals only itself, which the address test above has already settled.
        if (x.isNamespace || y.isNamespace) return false;
        if (x.entries.size() != y.entries.size()) return false;
        // Order does not matter. Keys within a dict are distinct, so with equal sizes it is enough
        // to find each key of x in y with an equal value.
        for (const auto &[k, v] : x.entries) {
            const Value *o = y.find(k);
            if (!o || !(*o == v)) return false;
        }
        return true;
    }
    case Value::Kind::Callable: return &a.asCallable() == &b.asCallable();
    case Value::Kind::Loop: return &a.asLoop() == &b.asLoop();
    default: return false;
    }
}

}  // namespace templating::jinja
