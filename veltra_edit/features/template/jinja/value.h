#pragma once

// Values of the template language. A `Value` is a small immutable handle:
// scalars inline, texts as implicitly shared QString, lists and dicts behind
// shared pointers to const data, so copying a value into a worker or into a
// scope is cheap and never aliases anything mutable. The one exception is a
// namespace object (the `namespace()` global), whose attributes `set` may
// change; it is only ever reachable from the render that created it.

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

namespace veltra::jinja {

class Value;
class Renderer;

struct Undefined {
    QString name;  // the name that was looked up, for "'x' is undefined"
};
struct None {};

struct ListData {
    std::vector<Value> items;
    bool tuple = false;  // printed as (a, b) and taken as an argument list by %
};

struct DictData {
    std::vector<std::pair<Value, Value>> entries;  // insertion order, keys unique
    bool isNamespace = false;
    const Value *find(const Value &key) const;
    const Value *find(const QString &key) const;
    void insertOrAssign(Value key, Value value);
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
struct LoopData {
    std::int64_t index0 = 0;
    std::int64_t length = 0;
    int depth0 = 0;
    const std::vector<Value> *items = nullptr;  // valid while the loop runs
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
    Value(QString s) : _v(std::move(s)) {}
    Value(const char *s) : _v(QString::fromUtf8(s)) {}
    Value(std::vector<Value> items, bool tuple = false);
    Value(std::shared_ptr<const ListData> l) : _v(std::move(l)) {}
    Value(std::shared_ptr<DictData> d) : _v(std::shared_ptr<DictData>(std::move(d))) {}
    Value(std::shared_ptr<const Callable> c) : _v(std::move(c)) {}
    Value(std::shared_ptr<LoopData> l) : _v(std::move(l)) {}
    static Value dict(std::vector<std::pair<Value, Value>> entries);
    static Value function(QString name, std::function<Value(Renderer &, const CallArgs &)> fn);

    Kind kind() const { return Kind(_v.index()); }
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
    const QString &asString() const { return std::get<QString>(_v); }
    const ListData &asList() const { return *std::get<std::shared_ptr<const ListData>>(_v); }
    const std::shared_ptr<const ListData> &listPtr() const { return std::get<std::shared_ptr<const ListData>>(_v); }
    DictData &asDict() const { return *std::get<std::shared_ptr<DictData>>(_v); }
    const Callable &asCallable() const { return *std::get<std::shared_ptr<const Callable>>(_v); }
    LoopData &asLoop() const { return *std::get<std::shared_ptr<LoopData>>(_v); }
    const QString &undefinedName() const { return std::get<Undefined>(_v).name; }

    bool truthy() const;
    // What {{ value }} writes: undefined and none write nothing.
    QString toOutput() const;
    // Python's str(): None writes "None".
    QString toStr() const;
    // Python's repr(), used inside printed lists and dicts.
    QString toRepr() const;
    // The type's name in error messages.
    QString typeName() const;

    friend bool operator==(const Value &a, const Value &b);

private:
    std::variant<Undefined, None, bool, std::int64_t, double, QString, std::shared_ptr<const ListData>,
                 std::shared_ptr<DictData>, std::shared_ptr<const Callable>, std::shared_ptr<LoopData>>
        _v;
};

// Python's repr() of a float: shortest round-trip digits, ".0" on integral
// values, exponent form outside 1e-4 <= |x| < 1e16.
QString formatFloat(double d);

}  // namespace veltra::jinja
