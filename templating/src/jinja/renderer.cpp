#include "templating/jinja/renderer.h"

#include "templating/jinja/budget.h"
#include "templating/jinja/error.h"
#include "templating/jinja/parser.h"

#include <algorithm>
#include <cmath>

namespace templating::jinja {

namespace {

[[noreturn]] void typeError(const QString &msg) { throw TemplateError(msg); }

QString undefinedMessage(const Value &v) {
    if (v.undefinedName().isEmpty()) return QStringLiteral("value is undefined");
    return QStringLiteral("'%1' is undefined").arg(v.undefinedName());
}

void requireDefined(const Value &v) {
    if (v.isUndefined()) throw TemplateError(undefinedMessage(v));
}

// Python integers do not overflow; ours are 64-bit and refuse to wrap.
template <typename Op>
std::int64_t checkedInt(Op op, std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (op(a, b, &r)) typeError(QStringLiteral("integer overflow"));
    return r;
}
constexpr auto addOp = [](std::int64_t a, std::int64_t b, std::int64_t *r) { return __builtin_add_overflow(a, b, r); };
constexpr auto subOp = [](std::int64_t a, std::int64_t b, std::int64_t *r) { return __builtin_sub_overflow(a, b, r); };
constexpr auto mulOp = [](std::int64_t a, std::int64_t b, std::int64_t *r) { return __builtin_mul_overflow(a, b, r); };

double pyFmod(double a, double b) {
    double m = std::fmod(a, b);
    if (m != 0 && ((m < 0) != (b < 0))) m += b;
    return m;
}

struct CallDepthGuard {
    int &depth;
    CallDepthGuard(int &d, int max) : depth(d) {
        if (++depth > max) {
            --depth;
            throw TemplateError(QStringLiteral("maximum recursion depth exceeded"));
        }
    }
    ~CallDepthGuard() { --depth; }
};

}  // namespace

Renderer::Renderer(const Environment &env, const QHash<QString, Value> &context, const std::atomic<bool> *stop)
    : _env(env), _context(context), _stop(stop), _scope(std::make_shared<Scope>()) {}

Renderer::~Renderer() {
    for (auto &ns : _namespaces) ns->entries.clear();
}

QString Renderer::run(const TemplateAst &ast) {
    QString out;
    _out = &out;
    _outCharged = 0;
    try {
        exec(ast.body);
    } catch (...) {
        releaseBuffer();
        throw;
    }
    releaseBuffer();
    _out = nullptr;
    return out;
}

void Renderer::write(const QString &text) {
    if (_out->size() + text.size() > _env.limits.maxOutputSize)
        throw TemplateError(QStringLiteral("output too large"));
    // The buffers of a render (its output and every capture in progress)
    // are held as much as its values are.
    if (RenderGuard *g = RenderGuard::current()) {
        const std::int64_t bytes = std::int64_t(text.size()) * 2;
        g->budget()->charge(bytes);
        _outCharged += bytes;
    }
    _out->append(text);
}

void Renderer::releaseBuffer() {
    if (RenderGuard *g = RenderGuard::current()) g->budget()->release(_outCharged);
    _outCharged = 0;
}

QString Renderer::capture(const Body &body) {
    QString buffer;
    QString *saved = _out;
    const std::int64_t savedCharge = _outCharged;
    _out = &buffer;
    _outCharged = 0;
    try {
        exec(body);
    } catch (...) {
        releaseBuffer();
        _out = saved;
        _outCharged = savedCharge;
        throw;
    }
    releaseBuffer();
    _out = saved;
    _outCharged = savedCharge;
    return buffer;
}

void Renderer::exec(const Body &body) {
    checkStack();
    for (const auto &s : body) execStmt(*s);
}

Value Renderer::lookup(const QString &name) const {
    for (const Scope *s = _scope.get(); s; s = s->parent.get())
        if (const Value *v = s->find(name)) return *v;
    auto it = _context.constFind(name);
    if (it != _context.constEnd()) return *it;
    auto g = _env.globals.constFind(name);
    if (g != _env.globals.constEnd()) return *g;
    return Value::undefined(name);
}

static void assignTargets(Scope &scope, const std::vector<QString> &targets, const Value &v) {
    if (targets.size() == 1) {
        scope.set(targets[0], v);
        return;
    }
    if (!v.isList()) typeError(QStringLiteral("cannot unpack non-iterable %1 object").arg(v.typeName()));
    const auto &items = v.asList().items;
    if (items.size() < targets.size())
        typeError(QStringLiteral("not enough values to unpack (expected %1, got %2)").arg(targets.size()).arg(items.size()));
    if (items.size() > targets.size())
        typeError(QStringLiteral("too many values to unpack (expected %1)").arg(targets.size()));
    for (size_t i = 0; i < targets.size(); ++i) scope.set(targets[i], items[i]);
}

void Renderer::execStmt(const Stmt &s) {
    try {
        switch (s.type) {
        case Stmt::Type::Output: write(s.text); return;
        case Stmt::Type::Print: write(eval(*s.expr).toOutput()); return;
        case Stmt::Type::If:
            for (const auto &[cond, body] : s.branches) {
                if (eval(*cond).truthy()) {
                    exec(body);
                    return;
                }
            }
            exec(s.elseBody);
            return;
        case Stmt::Type::For: execFor(s); return;
        case Stmt::Type::Set:
            if (!s.attribute.isEmpty()) {
                Value ns = lookup(s.targets[0]);
                if (!ns.isDict() || !ns.asDict().isNamespace)
                    throw TemplateError(QStringLiteral("cannot assign attribute on non-namespace object"), s.line, s.column);
                ns.asDict().insertOrAssign(Value(s.attribute), eval(*s.expr));
            } else if (s.blockSet) {
                Value v(capture(s.body));
                if (s.expr) v = applyFilter(*s.expr, v);
                _scope->set(s.targets[0], v);
            } else {
                assignTargets(*_scope, s.targets, eval(*s.expr));
            }
            return;
        case Stmt::Type::Include: execInclude(s); return;
        case Stmt::Type::Macro: _scope->set(s.name, makeMacro(s, &s.body, s.params, s.name)); return;
        case Stmt::Type::CallBlock: {
            const Expr &callExpr = *s.expr;
            Value callee = eval(*callExpr.a);
            CallArgs args = evalArgs(callExpr.args);
            args.named.emplace_back(QStringLiteral("caller"), makeMacro(s, &s.body, s.params, QStringLiteral("caller")));
            write(call(callee, args).toOutput());
            return;
        }
        case Stmt::Type::FilterBlock: write(applyFilter(*s.expr, Value(capture(s.body))).toOutput()); return;
        case Stmt::Type::With: {
            auto inner = std::make_shared<Scope>();
            inner->parent = _scope;
            for (size_t i = 0; i < s.targets.size(); ++i) inner->set(s.targets[i], eval(*s.values[i]));
            auto saved = _scope;
            _scope = inner;
            try {
                exec(s.body);
            } catch (...) {
                _scope = saved;
                throw;
            }
            _scope = saved;
            return;
        }
        }
    } catch (TemplateError &e) {
        if (!e.hasPosition()) e.setPosition(s.line, s.column);
        throw;
    }
}

void Renderer::execFor(const Stmt &s) {
    Value iterable = eval(*s.expr);
    // A list is walked in place; anything else is first turned into one.
    Value source = iterable.isList() ? iterable : Value(iterate(iterable));
    const std::vector<Value> &all = source.asList().items;
    auto loop = std::make_shared<LoopData>();
    // depth counts the levels of a recursive loop, which this engine does
    // not offer: every loop is at depth 1, as in the Python engine.
    loop->depth0 = 0;
    // The filter is decided item by item when the loop reaches the item, so
    // that the body's changes (a namespace counter) steer the rest, as in the
    // Python engine; loop.length and friends decide it further ahead.
    std::vector<Value> accepted;
    size_t cursor = 0;
    auto saved = _scope;
    auto restore = [&]() {
        _scope = saved;
        loop->items = nullptr;
        loop->fetchMore = nullptr;
    };
    if (s.condition) {
        loop->items = &accepted;
        loop->fetchMore = [this, &s, &all, &accepted, &cursor, saved]() -> bool {
            auto current = _scope;
            try {
                while (cursor < all.size()) {
                    checkStop();
                    const Value &item = all[cursor++];
                    auto scope = std::make_shared<Scope>();
                    scope->parent = saved;
                    assignTargets(*scope, s.targets, item);
                    _scope = scope;
                    if (eval(*s.condition).truthy()) {
                        accepted.push_back(item);
                        _scope = current;
                        return true;
                    }
                }
            } catch (...) {
                _scope = current;
                throw;
            }
            _scope = current;
            return false;
        };
    } else {
        loop->items = &all;
        loop->length = std::int64_t(all.size());
    }
    Value loopValue(loop);
    std::int64_t i = 0;
    try {
        for (; loop->has(i); ++i) {
            checkStop();
            loop->index0 = i;
            auto scope = std::make_shared<Scope>();
            scope->parent = saved;
            scope->vars.reserve(s.targets.size() + 1);
            scope->vars.emplace_back(QStringLiteral("loop"), loopValue);
            assignTargets(*scope, s.targets, (*loop->items)[size_t(i)]);
            _scope = scope;
            exec(s.body);
        }
    } catch (...) {
        restore();
        throw;
    }
    loop->length = i;
    restore();
    if (i == 0) exec(s.elseBody);
}

void Renderer::execInclude(const Stmt &s) {
    checkStop();
    Value nameValue = eval(*s.expr);
    std::vector<Value> names;
    if (nameValue.isList()) names = nameValue.asList().items;
    else names.push_back(nameValue);
    std::shared_ptr<const TemplateAst> ast;
    TemplateError lastError(QString{});
    for (const auto &n : names) {
        if (!_env.loader) {
            lastError = TemplateError(QStringLiteral("no loader for this environment specified"));
            continue;
        }
        try {
            // What the loader parses outlives this render (it is cached).
            WithoutRenderGuard uncounted;
            ast = _env.loader(n.toStr());
            break;
        } catch (const TemplateError &e) {
            lastError = e;
        }
    }
    if (!ast) {
        if (s.ignoreMissing) return;
        TemplateError e(lastError.message());
        e.setPosition(s.line, s.column);
        throw e;
    }
    _included.push_back(ast);
    CallDepthGuard guard(_depth, _env.limits.maxCallDepth);
    auto saved = _scope;
    auto scope = std::make_shared<Scope>();
    if (s.withContext) scope->parent = saved;
    _scope = scope;
    // Without context the included template sees only the globals.
    static const QHash<QString, Value> emptyContext;
    try {
        if (s.withContext) {
            exec(ast->body);
        } else {
            Renderer inner(_env, emptyContext, _stop);
            inner._depth = _depth;
            inner._out = _out;
            inner._included = _included;
            try {
                inner.exec(ast->body);
            } catch (...) {
                _outCharged += inner._outCharged;
                throw;
            }
            _outCharged += inner._outCharged;
        }
    } catch (...) {
        _scope = saved;
        throw;
    }
    _scope = saved;
}

Value Renderer::makeMacro(const Stmt &, const Body *body, const std::vector<MacroParam> &params, const QString &name) {
    _closures.push_back(_scope);
    std::weak_ptr<Scope> closure = _scope;
    const std::vector<MacroParam> *paramsPtr = &params;
    return Value::function(name, [body, paramsPtr, closure, name](Renderer &r, const CallArgs &args) -> Value {
        r.checkStop();
        CallDepthGuard guard(r._depth, r._env.limits.maxCallDepth);
        auto scope = std::make_shared<Scope>();
        scope->parent = closure.lock();
        if (!scope->parent) throw TemplateError(QStringLiteral("macro '%1' called outside its render").arg(name));
        const auto &ps = *paramsPtr;
        std::vector<Value> varargs;
        std::vector<bool> given(ps.size(), false);
        for (size_t i = 0; i < args.positional.size(); ++i) {
            if (i < ps.size()) {
                scope->set(ps[i].name, args.positional[i]);
                given[i] = true;
            } else {
                varargs.push_back(args.positional[i]);
            }
        }
        std::vector<std::pair<Value, Value>> kwargs;
        Value caller = Value::undefined(QStringLiteral("caller"));
        for (const auto &[k, v] : args.named) {
            auto it = std::find_if(ps.begin(), ps.end(), [&](const MacroParam &p) { return p.name == k; });
            if (it != ps.end()) {
                size_t idx = size_t(it - ps.begin());
                if (given[idx]) throw TemplateError(QStringLiteral("macro '%1' got multiple values for argument '%2'").arg(name, k));
                scope->set(k, v);
                given[idx] = true;
            } else if (k == QLatin1String("caller")) {
                caller = v;
            } else {
                kwargs.emplace_back(Value(k), v);
            }
        }
        auto saved = r._scope;
        r._scope = scope;
        QString out;
        try {
            for (size_t i = 0; i < ps.size(); ++i) {
                if (given[i]) continue;
                scope->set(ps[i].name, ps[i].defaultValue ? r.eval(*ps[i].defaultValue) : Value::undefined(ps[i].name));
            }
            scope->set(QStringLiteral("varargs"), Value(std::move(varargs), true));
            scope->set(QStringLiteral("kwargs"), Value::dict(std::move(kwargs)));
            if (!caller.isUndefined()) scope->set(QStringLiteral("caller"), caller);
            out = r.capture(*body);
        } catch (...) {
            r._scope = saved;
            throw;
        }
        r._scope = saved;
        return Value(out);
    });
}

CallArgs Renderer::evalArgs(const std::vector<Arg> &args) {
    CallArgs out;
    for (const auto &a : args) {
        if (a.name.isEmpty()) out.positional.push_back(eval(*a.value));
        else out.named.emplace_back(a.name, eval(*a.value));
    }
    return out;
}

Value Renderer::call(const Value &callee, const CallArgs &args) {
    checkStop();
    if (callee.isUndefined()) throw TemplateError(undefinedMessage(callee));
    if (!callee.isCallable()) typeError(QStringLiteral("'%1' object is not callable").arg(callee.typeName()));
    return callee.asCallable().call(*this, args);
}

Value Renderer::applyFilter(const Expr &e, Value input) {
    // A filter chain node: the innermost node's input is `input`.
    if (e.a) input = applyFilter(*e.a, std::move(input));
    auto it = _env.filters.constFind(e.name);
    if (it == _env.filters.constEnd()) throw TemplateError(QStringLiteral("No filter named '%1'.").arg(e.name), e.line, e.column);
    try {
        return (*it)(*this, input, evalArgs(e.args));
    } catch (TemplateError &err) {
        if (!err.hasPosition()) err.setPosition(e.line, e.column);
        throw;
    }
}

std::vector<Value> Renderer::iterate(const Value &v) {
    switch (v.kind()) {
    case Value::Kind::Undefined: return {};
    case Value::Kind::List:
        requireMemory(std::int64_t(v.asList().items.size() * sizeof(Value)));
        return v.asList().items;
    case Value::Kind::String: {
        std::vector<Value> out;
        const QString &s = v.asString();
        // Each character becomes a value of its own.
        requireMemory(std::int64_t(s.size()) * std::int64_t(sizeof(Value) + 40));
        out.reserve(size_t(s.size()));
        for (qsizetype i = 0; i < s.size(); ++i) {
            if ((i & 0xffff) == 0xffff) checkStop();
            if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
                out.emplace_back(s.mid(i, 2));
                ++i;
            } else {
                out.emplace_back(QString(s[i]));
            }
        }
        return out;
    }
    case Value::Kind::Dict: {
        std::vector<Value> out;
        for (const auto &e : v.asDict().entries) out.push_back(e.first);
        return out;
    }
    default: typeError(QStringLiteral("'%1' object is not iterable").arg(v.typeName()));
    }
}

static std::int64_t normaliseIndex(std::int64_t i, std::int64_t size) { return i < 0 ? i + size : i; }

Value Renderer::getItem(const Value &obj, const Value &key) {
    switch (obj.kind()) {
    case Value::Kind::List:
    case Value::Kind::String: {
        if (!key.isInt() && !key.isBool()) {
            if (key.isString()) return getAttr(obj, key.asString());
            return Value::undefined();
        }
        std::int64_t size = obj.isList() ? std::int64_t(obj.asList().items.size()) : std::int64_t(obj.asString().size());
        std::int64_t i = normaliseIndex(key.asInt(), size);
        if (i < 0 || i >= size) return Value::undefined();
        if (obj.isList()) return obj.asList().items[size_t(i)];
        return Value(QString(obj.asString()[i]));
    }
    case Value::Kind::Dict: {
        if (const Value *v = obj.asDict().find(key)) return *v;
        return Value::undefined(key.toStr());
    }
    case Value::Kind::Loop:
        if (key.isString()) return getAttr(obj, key.asString());
        return Value::undefined();
    default: return Value::undefined(key.toStr());
    }
}

Value Renderer::getAttr(const Value &obj, const QString &name) {
    // An item of that name comes first; a loop's names are its own.
    if (_env.attributeFallback && !obj.isLoop() && !(obj.isDict() && obj.asDict().find(name))) {
        if (std::optional<Value> given = _env.attributeFallback(obj, name)) return std::move(*given);
    }
    if (obj.isDict()) {
        if (const Value *v = obj.asDict().find(name)) return *v;
        return Value::undefined(name);
    }
    if (obj.isLoop()) {
        LoopData &l = obj.asLoop();
        const std::int64_t i = l.index0;
        if (name == QLatin1String("index")) return Value(i + 1);
        if (name == QLatin1String("index0")) return Value(i);
        if (name == QLatin1String("revindex")) return Value(l.knownLength() - i);
        if (name == QLatin1String("revindex0")) return Value(l.knownLength() - i - 1);
        if (name == QLatin1String("first")) return Value(i == 0);
        if (name == QLatin1String("last")) return Value(!l.has(i + 1));
        if (name == QLatin1String("length")) return Value(l.knownLength());
        if (name == QLatin1String("depth")) return Value(l.depth0 + 1);
        if (name == QLatin1String("depth0")) return Value(l.depth0);
        if (name == QLatin1String("previtem"))
            return (i > 0 && l.items) ? (*l.items)[size_t(i - 1)] : Value::undefined(name);
        if (name == QLatin1String("nextitem"))
            return l.has(i + 1) ? (*l.items)[size_t(i + 1)] : Value::undefined(name);
        if (name == QLatin1String("changed")) {
            // True when the arguments differ from those of the previous call
            // in this loop (and at the first call), as in the Python engine.
            // Held weakly: the loop may keep what it is called with.
            std::weak_ptr<LoopData> weak = obj.loopPtr();
            return Value::function(QStringLiteral("changed"), [weak](Renderer &, const CallArgs &a) -> Value {
                auto loop = weak.lock();
                if (!loop) return Value(false);
                if (loop->lastChanged && loop->lastChanged->size() == a.positional.size() &&
                    std::equal(a.positional.begin(), a.positional.end(), loop->lastChanged->begin()))
                    return Value(false);
                loop->lastChanged = a.positional;
                return Value(true);
            });
        }
        if (name == QLatin1String("cycle")) {
            std::int64_t index = i;
            return Value::function(QStringLiteral("cycle"), [index](Renderer &, const CallArgs &a) -> Value {
                if (a.positional.empty()) throw TemplateError(QStringLiteral("no items for cycling given"));
                return a.positional[size_t(index % std::int64_t(a.positional.size()))];
            });
        }
        return Value::undefined(name);
    }
    return Value::undefined(name);
}

int Renderer::compare(const Value &a, const Value &b) {
    if (a.isNumber() && b.isNumber()) {
        if (a.isFloat() || b.isFloat()) {
            double x = a.asDouble(), y = b.asDouble();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        std::int64_t x = a.asInt(), y = b.asInt();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a.isString() && b.isString()) {
        int c = QString::compare(a.asString(), b.asString(), Qt::CaseSensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (a.isList() && b.isList()) {
        const auto &x = a.asList().items, &y = b.asList().items;
        for (size_t i = 0; i < x.size() && i < y.size(); ++i) {
            if (x[i] == y[i]) continue;
            return compare(x[i], y[i]);
        }
        return x.size() < y.size() ? -1 : (x.size() > y.size() ? 1 : 0);
    }
    if (a.isUndefined()) requireDefined(a);
    if (b.isUndefined()) requireDefined(b);
    typeError(QStringLiteral("'<' not supported between instances of '%1' and '%2'").arg(a.typeName(), b.typeName()));
}

static QString repeatString(const QString &s, std::int64_t n, std::int64_t maxSize) {
    if (n <= 0 || s.isEmpty()) return {};
    if (std::int64_t(s.size()) * n > maxSize || n > maxSize) throw TemplateError(QStringLiteral("output too large"));
    requireMemory(std::int64_t(s.size()) * n * 2);
    pollStop();
    return s.repeated(qsizetype(n));
}

Value Renderer::binaryOp(const QString &op, const Value &a, const Value &b, std::int64_t maxSize) {
    requireDefined(a);
    requireDefined(b);
    const bool nums = a.isNumber() && b.isNumber();
    const bool ints = nums && !a.isFloat() && !b.isFloat();
    auto unsupported = [&]() -> Value {
        typeError(QStringLiteral("unsupported operand type(s) for %1: '%2' and '%3'").arg(op, a.typeName(), b.typeName()));
    };
    const QChar c0 = op[0];
    if (op == QLatin1String("+")) {
        if (ints) {
            return Value(checkedInt(addOp, a.asInt(), b.asInt()));
        }
        if (nums) return Value(a.asDouble() + b.asDouble());
        if (a.isString() && b.isString()) {
            if (a.asString().size() + b.asString().size() > maxSize) throw TemplateError(QStringLiteral("output too large"));
            requireText(std::int64_t(a.asString().size()) + b.asString().size());
            return Value(a.asString() + b.asString());
        }
        if (a.isList() && b.isList() && a.asList().tuple == b.asList().tuple) {
            const size_t total = a.asList().items.size() + b.asList().items.size();
            if (std::int64_t(total) > maxSize) throw TemplateError(QStringLiteral("output too large"));
            requireMemory(std::int64_t(total * sizeof(Value)));
            pollStop();
            std::vector<Value> items;
            items.reserve(total);
            items.insert(items.end(), a.asList().items.begin(), a.asList().items.end());
            pollStop();
            items.insert(items.end(), b.asList().items.begin(), b.asList().items.end());
            return Value(std::move(items), a.asList().tuple);
        }
        return unsupported();
    }
    if (op == QLatin1String("-")) {
        if (ints) {
            return Value(checkedInt(subOp, a.asInt(), b.asInt()));
        }
        if (nums) return Value(a.asDouble() - b.asDouble());
        return unsupported();
    }
    if (op == QLatin1String("*")) {
        if (ints) {
            return Value(checkedInt(mulOp, a.asInt(), b.asInt()));
        }
        if (nums) return Value(a.asDouble() * b.asDouble());
        const Value *seq = nullptr, *count = nullptr;
        if ((a.isString() || a.isList()) && (b.isInt() || b.isBool())) seq = &a, count = &b;
        if ((b.isString() || b.isList()) && (a.isInt() || a.isBool())) seq = &b, count = &a;
        if (!seq) return unsupported();
        if (seq->isString()) return Value(repeatString(seq->asString(), count->asInt(), maxSize));
        std::vector<Value> items;
        std::int64_t n = count->asInt();
        const auto &src = seq->asList().items;
        if (n > 0 && !src.empty()) {
            if (std::int64_t(src.size()) * n > maxSize || n > maxSize) throw TemplateError(QStringLiteral("output too large"));
            requireMemory(std::int64_t(src.size()) * n * std::int64_t(sizeof(Value)));
            items.reserve(size_t(std::int64_t(src.size()) * n));
            for (std::int64_t i = 0; i < n; ++i) {
                if ((i & 0xfff) == 0) pollStop();
                items.insert(items.end(), src.begin(), src.end());
            }
        }
        return Value(std::move(items), seq->asList().tuple);
    }
    if (op == QLatin1String("/")) {
        if (!nums) return unsupported();
        if (b.asDouble() == 0.0) typeError(QStringLiteral("division by zero"));
        return Value(a.asDouble() / b.asDouble());
    }
    if (op == QLatin1String("//")) {
        if (!nums) return unsupported();
        if (ints) {
            std::int64_t x = a.asInt(), y = b.asInt();
            if (y == 0) typeError(QStringLiteral("integer division or modulo by zero"));
            if (x == INT64_MIN && y == -1) typeError(QStringLiteral("integer overflow"));
            std::int64_t q = x / y;
            if ((x % y != 0) && ((x < 0) != (y < 0))) --q;
            return Value(q);
        }
        if (b.asDouble() == 0.0) typeError(QStringLiteral("float floor division by zero"));
        return Value(std::floor(a.asDouble() / b.asDouble()));
    }
    if (c0 == QLatin1Char('%')) {
        if (a.isString()) return Value(percentFormat(a.asString(), b));
        if (!nums) return unsupported();
        if (ints) {
            std::int64_t x = a.asInt(), y = b.asInt();
            if (y == 0) typeError(QStringLiteral("integer division or modulo by zero"));
            if (y == -1) return Value(std::int64_t(0));
            std::int64_t m = x % y;
            if (m != 0 && ((m < 0) != (y < 0))) m += y;
            return Value(m);
        }
        if (b.asDouble() == 0.0) typeError(QStringLiteral("float modulo"));
        return Value(pyFmod(a.asDouble(), b.asDouble()));
    }
    if (op == QLatin1String("**")) {
        if (!nums) return unsupported();
        if (ints && b.asInt() >= 0) {
            std::int64_t base = a.asInt(), e = b.asInt(), r = 1;
            while (e > 0) {
                if (e & 1) r = checkedInt(mulOp, r, base);
                e >>= 1;
                if (e > 0) base = checkedInt(mulOp, base, base);
            }
            return Value(r);
        }
        if (a.asDouble() == 0.0 && b.asDouble() < 0) typeError(QStringLiteral("0.0 cannot be raised to a negative power"));
        return Value(std::pow(a.asDouble(), b.asDouble()));
    }
    return unsupported();
}

static bool containsValue(const Value &needle, const Value &hay) {
    switch (hay.kind()) {
    case Value::Kind::String:
        if (!needle.isString())
            typeError(QStringLiteral("'in <string>' requires string as left operand, not %1").arg(needle.typeName()));
        return hay.asString().contains(needle.asString());
    case Value::Kind::List: {
        size_t i = 0;
        for (const auto &v : hay.asList().items) {
            if (v == needle) return true;
            if ((++i & 0xffff) == 0) pollStop();
        }
        return false;
    }
    case Value::Kind::Dict: return hay.asDict().find(needle) != nullptr;
    case Value::Kind::Undefined: return false;
    default: typeError(QStringLiteral("argument of type '%1' is not iterable").arg(hay.typeName()));
    }
}

Value Renderer::eval(const Expr &e) {
    checkStack();
    try {
        return evalInner(e);
    } catch (TemplateError &err) {
        if (!err.hasPosition()) err.setPosition(e.line, e.column);
        throw;
    }
}

Value Renderer::evalInner(const Expr &e) {
    switch (e.type) {
    case Expr::Type::Literal: return e.value;
    case Expr::Type::Name: return lookup(e.name);
    case Expr::Type::List:
    case Expr::Type::Tuple: {
        std::vector<Value> items;
        items.reserve(e.items.size());
        for (const auto &i : e.items) items.push_back(eval(*i));
        return Value(std::move(items), e.type == Expr::Type::Tuple);
    }
    case Expr::Type::Dict: {
        auto d = std::make_shared<DictData>();
        for (size_t i = 0; i + 1 < e.items.size(); i += 2) d->insertOrAssign(eval(*e.items[i]), eval(*e.items[i + 1]));
        return Value(std::move(d));
    }
    case Expr::Type::Unary: {
        Value v = eval(*e.a);
        if (e.op == QLatin1String("not")) return Value(!v.truthy());
        requireDefined(v);
        if (!v.isNumber()) typeError(QStringLiteral("bad operand type for unary %1: '%2'").arg(e.op, v.typeName()));
        if (e.op == QLatin1String("+")) return v.isBool() ? Value(v.asInt()) : v;
        if (v.isFloat()) return Value(-v.asDouble());
        if (v.asInt() == INT64_MIN) typeError(QStringLiteral("integer overflow"));
        return Value(-v.asInt());
    }
    case Expr::Type::Binary: {
        if (e.op == QLatin1String("and")) {
            Value l = eval(*e.a);
            return l.truthy() ? eval(*e.b) : l;
        }
        if (e.op == QLatin1String("or")) {
            Value l = eval(*e.a);
            return l.truthy() ? l : eval(*e.b);
        }
        Value l = eval(*e.a);
        Value r = eval(*e.b);
        if (e.op == QLatin1String("~")) {
            const QString a = l.toStr(), b = r.toStr();
            if (a.size() + b.size() > _env.limits.maxOutputSize) throw TemplateError(QStringLiteral("output too large"));
            requireText(std::int64_t(a.size()) + b.size());
            return Value(a + b);
        }
        return binaryOp(e.op, l, r, _env.limits.maxOutputSize);
    }
    case Expr::Type::Compare: {
        Value left = eval(*e.a);
        for (size_t i = 0; i < e.ops.size(); ++i) {
            Value right = eval(*e.items[i]);
            const QString &op = e.ops[i];
            bool ok;
            if (op == QLatin1String("==")) ok = left == right;
            else if (op == QLatin1String("!=")) ok = !(left == right);
            else if (op == QLatin1String("in")) ok = containsValue(left, right);
            else if (op == QLatin1String("notin")) ok = !containsValue(left, right);
            else {
                int c = compare(left, right);
                if (op == QLatin1String("<")) ok = c < 0;
                else if (op == QLatin1String("<=")) ok = c <= 0;
                else if (op == QLatin1String(">")) ok = c > 0;
                else ok = c >= 0;
            }
            if (!ok) return Value(false);
            left = std::move(right);
        }
        return Value(true);
    }
    case Expr::Type::Cond:
        if (eval(*e.a).truthy()) return eval(*e.b);
        return e.c ? eval(*e.c) : Value::undefined();
    case Expr::Type::Getattr: return getAttr(eval(*e.a), e.name);
    case Expr::Type::Getitem: return getItem(eval(*e.a), eval(*e.b));
    case Expr::Type::Slice: {
        Value obj = eval(*e.a);
        if (obj.isUndefined()) return obj;
        if (!obj.isList() && !obj.isString()) typeError(QStringLiteral("'%1' object is not subscriptable").arg(obj.typeName()));
        auto part = [&](const ExprPtr &p) -> std::optional<std::int64_t> {
            if (!p) return std::nullopt;
            Value v = eval(*p);
            if (v.isNone()) return std::nullopt;
            if (!v.isInt() && !v.isBool()) typeError(QStringLiteral("slice indices must be integers or None"));
            return v.asInt();
        };
        auto start = part(e.b), stop = part(e.c), stepOpt = part(e.d);
        std::int64_t step = stepOpt.value_or(1);
        if (step == 0) typeError(QStringLiteral("slice step cannot be zero"));
        std::int64_t n = obj.isList() ? std::int64_t(obj.asList().items.size()) : std::int64_t(obj.asString().size());
        auto clamp = [&](std::optional<std::int64_t> v, std::int64_t def) {
            if (!v) return def;
            std::int64_t x = *v < 0 ? *v + n : *v;
            if (step > 0) return std::clamp<std::int64_t>(x, 0, n);
            return std::clamp<std::int64_t>(x, -1, n - 1);
        };
        std::int64_t b = clamp(start, step > 0 ? 0 : n - 1);
        std::int64_t en = clamp(stop, step > 0 ? n : -1);
        // Both ends lie in [-1, n], so neither the count nor the walk overflows.
        const std::uint64_t magnitude = step > 0 ? std::uint64_t(step) : std::uint64_t(0) - std::uint64_t(step);
        const std::int64_t span = step > 0 ? en - b : b - en;
        const std::int64_t count = span > 0 ? std::int64_t(std::uint64_t(span - 1) / magnitude) + 1 : 0;
        auto at = [&](std::int64_t k) { return step > 0 ? b + k * step : b - std::int64_t(std::uint64_t(k) * magnitude); };
        if (obj.isString()) {
            QString out;
            out.reserve(qsizetype(count));
            for (std::int64_t k = 0; k < count; ++k) out += obj.asString()[qsizetype(at(k))];
            return Value(out);
        }
        requireMemory(count * std::int64_t(sizeof(Value)));
        std::vector<Value> items;
        items.reserve(size_t(count));
        for (std::int64_t k = 0; k < count; ++k) {
            if ((k & 0xffff) == 0xffff) checkStop();
            items.push_back(obj.asList().items[size_t(at(k))]);
        }
        return Value(std::move(items), obj.asList().tuple);
    }
    case Expr::Type::Call: {
        Value callee = eval(*e.a);
        return call(callee, evalArgs(e.args));
    }
    case Expr::Type::Filter: {
        Value input = e.a ? eval(*e.a) : Value::undefined();
        auto it = _env.filters.constFind(e.name);
        if (it == _env.filters.constEnd()) throw TemplateError(QStringLiteral("No filter named '%1'.").arg(e.name), e.line, e.column);
        checkStop();
        return (*it)(*this, input, evalArgs(e.args));
    }
    case Expr::Type::Test: {
        auto it = _env.tests.constFind(e.name);
        if (it == _env.tests.constEnd()) throw TemplateError(QStringLiteral("No test named '%1'.").arg(e.name), e.line, e.column);
        Value input = eval(*e.a);
        bool r = (*it)(*this, input, evalArgs(e.args));
        return Value(e.negated ? !r : r);
    }
    }
    return Value::undefined();
}

}  // namespace templating::jinja
