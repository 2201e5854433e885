#pragma once

// Values of the template language. A `Value` is a small immutable handle:
// scalars inline, texts as implicitly shared QString, lists and dicts behind
// shared pointers to const data, so copying a value into a worker or into a
// scope is cheap and never aliases anything mutable. The one exception is a
// namespace object (the `namespace()` global), whose attributes `set` may
// change; it is only ever reachable from the render that created it.
//
// Inside a render (see budget.h) every list, dict and longer text charges
// the render's memory budget for what it holds and releases it when it dies.
// Lists and dicts nest at most kMaxValueNesting deep (counted up to the next
// namespace, which the render keeps alive anyway), so that freeing, comparing
// and printing a value never recurse without bound.

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace templating::jinja {

class Value;
class Renderer;
class MemoryBudget;

inline constexpr int kMaxValueNesting = 1000;

struct Undefined {
    QString name;  // the name that was looked up, for "'x' is undefined"
};
struct None {};

struct ListData {
    std::vector<Value> items;
    bool tuple = false;  // printed as (a, b) and taken as an argument list by %
    int depth = 1;       // lists and dicts inside, plus one
    std::shared_ptr<MemoryBudget> budget;  // what `charged` was taken from, or null
    std::int64_t charged = 0;
    ~ListData();
};

struct DictData {
    std::vector<std::pair<Value, Value>> entries;  // insertion order, keys unique
    bool isNamespace = false;
    int depth = 1;  // as ListData's; a namespace counts as a plain value
    std::shared_ptr<MemoryBudget> budget;
    std::int64_t charged = 0;
    const Value *find(const Value &key) const;
    const Value *find(const QString &key) const;
    void insertOrAssign(Value key, Value value);
    ~DictData();

private:
    void account(std::int64_t delta);
};

// A text long enough to be worth counting, made during a render.
struct TextData {
    QString text;
    std::shared_ptr<MemoryBudget> budget;
    std::int64_t charged = 0;
    ~TextData();
};

struct CallArgs {
    std::vector<Value> positional;
    std::vector<std::pair<QString, Value>> named;
};

// A function visible to templates: context built-ins, globals, macros,
// bound helpers such as loop.cycle. Called on the render's thread.
struct Callable {
    QString name;
    std::function<Value(Renderer &, const CallArgs &)> call;
};

// State of one running `for` loop, read through loop.index and friends.
// A loop with a filter (`for x in xs if cond`) decides the filter item by
// item as it reaches them, so its length is unknown (-1) until something
// asks for it (loop.length, loop.last, loop.nextitem ...); then `fetchMore`
// decides the filter for further items at that moment.
struct LoopData {
    std::int64_t index0 = 0;
    std::int64_t length = -1;
    int depth0 = 0;
    const std::vector<Value> *items = nullptr;  // the items visited or accepted so far; valid while the loop runs
    // Decides the next item of a filtered loop and appends it to *items when
    // it passes; false when none is left. Empty for a plain loop and once
    // the loop has ended.
    std::function<bool()> fetchMore;
    std::optional<std::vector<Value>> lastChanged;  // the arguments of the last loop.changed()

    // Whether item i exists, deciding the filter as far as needed.
    bool has(std::int64_t i);
    std::int64_t knownLength();
};

class Value {
public:
    enum class Kind { Undefined, None, Bool, Int, Float, String, List, Dict, Callable, Loop };

    Value() : _v(Undefined{}) {}
    static Value undefined(QString name = {}) { Value v; v._v = Undefined{std::move(name)}; return v; }
    static Value none() { Value v; v._v = None{}; return v; }
    Value(bool b) : _v(b) {}
    Value(int i) : _v(std::int64_t(i)) {}
    Value(std::int64_t i) : _v(i) {}
    Value(double d) : _v(d) {}
    Value(QString s);
    Value(const char *s) : Value(QString::fromUtf8(s)) {}
    Value(std::vector<Value> items, bool tuple = false);
    Value(std::shared_ptr<const ListData> l) : _v(std::move(l)) {}
    Value(std::shared_ptr<DictData> d) : _v(std::shared_ptr<DictData>(std::move(d))) {}
    Value(std::shared_ptr<const Callable> c) : _v(std::move(c)) {}
    Value(std::shared_ptr<LoopData> l) : _v(std::move(l)) {}
    static Value dict(std::vector<std::pair<Value, Value>> entries);
    static Value function(QString name, std::function<Value(Renderer &, const CallArgs &)> fn);

    Kind kind() const { return _v.index() == kCountedText ? Kind::String : Kind(_v.index()); }
    bool isUndefined() const { return kind() == Kind::Undefined; }
    bool isNone() const { return kind() == Kind::None; }
    bool isBool() const { return kind() == Kind::Bool; }
    bool isInt() const { return kind() == Kind::Int; }
    bool isFloat() const { return kind() == Kind::Float; }
    // Numbers in the Python sense: booleans count as integers.
    bool isNumber() const { return isInt() || isFloat() || isBool(); }
    bool isString() const { return kind() == Kind::String; }
    bool isList() const { return kind() == Kind::List; }
    bool isDict() const { return kind() == Kind::Dict; }
    bool isCallable() const { return kind() == Kind::Callable; }
    bool isLoop() const { return kind() == Kind::Loop; }

    bool asBool() const { return std::get<bool>(_v); }
    std::int64_t asInt() const;  // Int or Bool
    double asDouble() const;     // any number
    const QString &asString() const {
        if (const QString *s = std::get_if<QString>(&_v)) return *s;
        return std::get<std::shared_ptr<const TextData>>(_v)->text;
    }
    const ListData &asList() const { return *std::get<std::shared_ptr<const ListData>>(_v); }
    const std::shared_ptr<const ListData> &listPtr() const { return std::get<std::shared_ptr<const ListData>>(_v); }
    DictData &asDict() const { return *std::get<std::shared_ptr<DictData>>(_v); }
    const Callable &asCallable() const { return *std::get<std::shared_ptr<const Callable>>(_v); }
    LoopData &asLoop() const { return *std::get<std::shared_ptr<LoopData>>(_v); }
    const std::shared_ptr<LoopData> &loopPtr() const { return std::get<std::shared_ptr<LoopData>>(_v); }
    const QString &undefinedName() const { return std::get<Undefined>(_v).name; }

    bool truthy() const;
    // What {{ value }} writes: undefined and none write nothing.
    QString toOutput() const;
    // Python's str(): None writes "None", except that booleans write "true"
    // and "false", the text form of a boolean everywhere in the system (a
    // bool variable holds exactly these). A value that holds itself prints
    // its inner occurrence as [...], {...} or <Namespace {...}>, as Python.
    QString toStr() const;
    // Python's repr(), used inside printed lists and dicts.
    QString toRepr() const;
    // Lists and dicts inside, plus one; 0 for anything else (namespaces too).
    int nesting() const;
    // Bytes this value holds that no counted container or text pays for (an
    // uncounted text's characters); containers add it to their own charge.
    std::int64_t uncountedBytes() const;
    // The type's name in error messages.
    QString typeName() const;

    friend bool operator==(const Value &a, const Value &b);

private:
    static constexpr size_t kCountedText = 10;  // index of the TextData alternative, read as Kind::String
    std::variant<Undefined, None, bool, std::int64_t, double, QString, std::shared_ptr<const ListData>,
                 std::shared_ptr<DictData>, std::shared_ptr<const Callable>, std::shared_ptr<LoopData>,
                 std::shared_ptr<const TextData>>
        _v;
};

// Python's repr() of a float: shortest round-trip digits, ".0" on integral
// values, exponent form outside 1e-4 <= |x| < 1e16.
QString formatFloat(double d);

}  // namespace templating::jinja
