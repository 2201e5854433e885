#pragma once

// The engine's configuration and entry point. An Environment holds the
// filters, tests, globals and the loader; it is read-only during a render,
// so one environment may serve renders on several threads as long as nobody
// changes it meanwhile. The engine touches no files, processes or network:
// `include` resolves names only through the loader it is given.

#include "templating/jinja/ast.h"
#include "templating/jinja/lexer.h"
#include "templating/jinja/value.h"

#include <QHash>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace templating::jinja {

using FilterFn = std::function<Value(Renderer &, const Value &, const CallArgs &)>;
using TestFn = std::function<bool(Renderer &, const Value &, const CallArgs &)>;
// Gives the parsed template of a name, or throws TemplateError.
using LoaderFn = std::function<std::shared_ptr<const TemplateAst>(const QString &name)>;
// What `value.name` gives when the value has no item of that name: a value,
// or nothing, and the access is undefined as without the hook.
using AttributeFallbackFn = std::function<std::optional<Value>(const Value &value, const QString &name)>;

// Hard caps that keep any template from crashing or exhausting the program.
struct Limits {
    int maxCallDepth = 100;                 // nested macro calls and includes
    qsizetype maxOutputSize = 16 * 1024 * 1024;  // UTF-16 code units of one render's output
    std::int64_t maxRangeLength = 100000;   // elements of one range()
    std::int64_t maxMemory = std::int64_t(256) << 20;  // bytes one render's values and buffers may hold
};

class Environment {
public:
    Environment();  // with the built-in filters, tests and globals

    LexerOptions lexerOptions;
    Limits limits;
    QHash<QString, FilterFn> filters;
    QHash<QString, TestFn> tests;
    QHash<QString, Value> globals;
    LoaderFn loader;
    AttributeFallbackFn attributeFallback;

    std::shared_ptr<const TemplateAst> parse(const QString &source, const QString &name = {}) const;

    // Renders with the names of `context` (looked up before the globals).
    // `stop` may be null; when set during the render, RenderCancelled is
    // thrown soon after, also from inside a long filter, repetition or
    // print. The render fails rather than hold more than `limits.maxMemory`
    // or recurse deeper than its thread's stack allows.
    QString render(const TemplateAst &ast, const QHash<QString, Value> &context,
                   const std::atomic<bool> *stop = nullptr) const;
    QString renderSource(const QString &source, const QHash<QString, Value> &context,
                         const std::atomic<bool> *stop = nullptr) const {
        return render(*parse(source), context, stop);
    }
};

// Helpers for filters and functions written outside the engine.
// Binds positional and named arguments to parameter names; a missing one
// takes its default (an undefined Value means "no default": Undefined).
std::vector<Value> bindArgs(const QString &what, const CallArgs &args, const std::vector<QString> &names,
                            const std::vector<Value> &defaults);

}  // namespace templating::jinja
