#pragma once

// One render of one template: scopes, output buffer, call depth and the stop
// token. Created by Environment::render and handed to filters, tests and
// functions so that they can call back into the engine (iterate a value,
// call a callable, check the stop token). Lives on one thread.

#include "templating/jinja/ast.h"
#include "templating/jinja/environment.h"
#include "templating/jinja/error.h"
#include "templating/jinja/value.h"

#include <atomic>
#include <memory>

namespace templating::jinja {

struct Scope {
    std::shared_ptr<Scope> parent;
    std::vector<std::pair<QString, Value>> vars;

    const Value *find(const QString &name) const {
        for (auto it = vars.rbegin(); it != vars.rend(); ++it)
            if (it->first == name) return &it->second;
        return nullptr;
    }
    void set(const QString &name, Value v) {
        for (auto &e : vars)
            if (e.first == name) {
                e.second = std::move(v);
                return;
            }
        vars.emplace_back(name, std::move(v));
    }
};

class Renderer {
public:
    Renderer(const Environment &env, const QHash<QString, Value> &context, const std::atomic<bool> *stop);

    ~Renderer();
    Renderer(const Renderer &) = delete;
    Renderer &operator=(const Renderer &) = delete;

    QString run(const TemplateAst &ast);
    // Namespaces are the only mutable values; one may come to hold itself,
    // so the render empties every namespace it made when it ends.
    void adoptNamespace(std::shared_ptr<DictData> ns) { _namespaces.push_back(std::move(ns)); }

    const Environment &env() const { return _env; }
    void checkStop() const {
        if (_stop && _stop->load(std::memory_order_relaxed)) throw RenderCancelled();
    }
    Value call(const Value &callee, const CallArgs &args);
    // The elements a for loop would visit (strings by character, dicts by key).
    std::vector<Value> iterate(const Value &v);
    Value getItem(const Value &obj, const Value &key);
    Value getAttr(const Value &obj, const QString &name);
    // Python ordering; throws for values that do not compare.
    static int compare(const Value &a, const Value &b);
    static Value binaryOp(const QString &op, const Value &a, const Value &b, std::int64_t maxSize);
    // Python's str % args.
    static QString percentFormat(const QString &format, const Value &args);

private:
    friend class RendererAccess;
    const Environment &_env;
    const QHash<QString, Value> &_context;
    const std::atomic<bool> *_stop;
    QString *_out = nullptr;
    std::int64_t _outCharged = 0;  // what *_out holds of the memory budget
    std::shared_ptr<Scope> _scope;
    int _depth = 0;
    // Included templates stay alive for the whole render: macros they define
    // point into their trees.
    std::vector<std::shared_ptr<const TemplateAst>> _included;
    // Scopes that macros close over. A macro is stored in the very scope it
    // closes over, so it holds that scope only weakly and the render keeps
    // it alive; a strong reference there would be a cycle that leaks.
    std::vector<std::shared_ptr<Scope>> _closures;
    std::vector<std::shared_ptr<DictData>> _namespaces;

    void exec(const Body &body);
    void execStmt(const Stmt &s);
    void execFor(const Stmt &s);
    void execInclude(const Stmt &s);
    void write(const QString &text);
    void releaseBuffer();
    QString capture(const Body &body);
    Value eval(const Expr &e);
    Value evalInner(const Expr &e);
    Value lookup(const QString &name) const;
    Value makeMacro(const Stmt &s, const Body *body, const std::vector<MacroParam> &params, const QString &name);
    Value applyFilter(const Expr &e, Value input);
    CallArgs evalArgs(const std::vector<Arg> &args);
};

}  // namespace templating::jinja
