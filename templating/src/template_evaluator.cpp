/*
 * Renders template code with the Jinja engine on a separate thread and hands back the finished
 * lines. The constructor fills the context: built-in functions first, then path and date values,
 * and the user's variables last. compute starts a detached worker on a copy of the evaluator; the
 * worker builds an environment whose loader finds included templates by id, renders, and joins
 * continued lines. The awaiting coroutine receives the lines with timings, the worker's own
 * exception, or a timeout. Messages raised by a template travel from the worker to the UI sink
 * through the application's event loop.
 */
#include "templating/template_evaluator.h"

#include "templating/jinja/error.h"
#include "templating/jinja/parser.h"
#include "templating/jinja/renderer.h"
#include "veltra_edit/i18n/strings.g.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroSignal>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLocale>
#include <QMutex>
#include <QPromise>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <variant>

namespace templating {

using jinja::CallArgs;
using jinja::Renderer;
using jinja::Value;

// The reason is placed in the translated sentence when the text is asked for, so it follows the
// language of that moment. An abort without a reason gets the general "no message" wording.
QString AbortException::text() const {
    const auto &messages = veltra_edit::i18n::t().features.template_.messages;
    return messages.interruptionMessage(_reason.value_or(messages.noMessageAvailable));
}

namespace {

// Counts workers until their thread is done, including those whose caller has already given up
// waiting.
std::atomic<int> workerCount{0};
// Guards uiSink, which may be replaced on one thread while a message is being delivered on
// another.
QMutex sinkMutex;
std::function<void(const UiRequest &)> uiSink;

// Called on the worker during a render and returns without waiting for the UI. The request is
// captured by value, so it outlives the render that raised it.
void postToUi(UiRequest request) {
    auto deliver = [request]() {
        std::function<void(const UiRequest &)> sink;
        {
            QMutexLocker lock(&sinkMutex);
            // The sink is copied under the lock and called after its release, so a sink that
            // itself calls setUiSink does not block on this mutex. Looking it up here means that a
            // message goes to the sink installed at delivery, not at posting.
            sink = uiSink;
        }
        if (sink) sink(request);
        else spdlog::info("template message: {} {}", request.title.toStdString(), request.description.toStdString());
    };
    // Queued delivery runs the lambda in the application object's thread. Without an application
    // there is no event loop, so it runs at once on the calling thread.
    if (auto *app = QCoreApplication::instance()) QMetaObject::invokeMethod(app, deliver, Qt::QueuedConnection);
    else deliver();
}

// Builds a template function taking the description first and an optional title second, both by
// position. A missing or none title falls back to the default one. The call returns none, as its
// effect is the message and not a value.
Value uiFunction(const QString &name, UiRequest::Kind kind, const QString &defaultTitle) {
    return Value::function(name, [kind, defaultTitle](Renderer &, const CallArgs &a) -> Value {
        const Value description = a.positional.size() > 0 ? a.positional[0] : Value::undefined();
        const Value title = a.positional.size() > 1 ? a.positional[1] : Value::none();
        postToUi(UiRequest{kind, (title.isNone() || title.isUndefined()) ? defaultTitle : title.toOutput(), description.toOutput()});
        return Value::none();
    });
}

Value doNothing(const QString &name) {
    return Value::function(name, [](Renderer &, const CallArgs &) { return Value::none(); });
}

// The precise value of 10^p for 0 <= p <= 15.
double powerOfTen(int p) {
    // 10^15 is below 2^53, so each product in the loop is exact in a double.
    double f = 1;
    for (int i = 0; i < p; ++i) f *= 10;
    return f;
}

// std::round sends halves away from zero: 2.5 gives 3 and -2.5 gives -3.
double roundHalfAway(double v) { return std::round(v); }

std::optional<double> numberOfText(const Value &v) {
    if (!v.isString()) return std::nullopt;
    return parseDecimal(v.asString());
}

// The target file's path with its dots resolved, in the path's own style
// whatever system we run on: a path written with backslashes or a drive
// letter (the machine's Windows share) keeps backslashes.
QString normalisedPath(const QString &path) {
    // A backslash anywhere, or a letter followed by a colon at the start, marks the path as
    // Windows style; this decides the separators of the result.
    const bool windowsStyle = path.contains(QLatin1Char('\\')) ||
                              (path.size() >= 2 && path[1] == QLatin1Char(':') && path[0].isLetter());
    QString rest = path;
    // With one kind of separator left, the cleaning and the root check below need to know only the
    // forward slash.
    rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The drive and a UNC server stay out of the cleaning, so that ".."
    // cannot climb above them.
    QString prefix;
    // For a drive path the letter and colon are held back, and "C:\a\..\..\b" ends as "C:\b". For
    // a network path only one slash is held back, so that cleaning cannot fold the leading pair
    // into one.
    if (windowsStyle && rest.size() >= 2 && rest[1] == QLatin1Char(':')) prefix = rest.left(2);
    else if (windowsStyle && rest.startsWith(QLatin1String("//"))) prefix = QStringLiteral("/");
    rest = rest.mid(prefix.size());
    if (!rest.isEmpty()) rest = QDir::cleanPath(rest);
    // Above the root is the root, as on the machine's own system.
    while (rest.startsWith(QLatin1String("/..")) && (rest.size() == 3 || rest[3] == QLatin1Char('/'))) {
        // Each pass drops one leading "..", so "/../../x" becomes "/x". A name such as "/..x" is
        // left alone because the condition wants a slash or the end after the dots.
        rest.remove(0, 3);
        if (rest.isEmpty()) rest = QStringLiteral("/");
    }
    QString out = prefix + rest;
    if (windowsStyle) out.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return out;
}

// The last component, after the last separator of either kind.
QString lastComponent(const QString &path) {
    // lastIndexOf gives -1 when nothing is found, so a path without separators is returned whole;
    // one ending in a separator gives an empty name.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

}  // namespace

// Precision 0, also the default, gives an integer and any other precision a float: 2.5 rounds to
// 3, while 7 with precision 1 becomes 7.0.
Value TemplateEvaluator::doRound(const Value &value, const Value &precision) {
    std::int64_t p = 0;
    if (!precision.isUndefined() && !precision.isNone()) {
        if (!precision.isInt()) throw EvaluationError(QStringLiteral("round: precision must be an integer"));
        p = precision.asInt();
    }
    if (p < 0 || p > 15) throw EvaluationError(QStringLiteral("round: precision must be greater than 0 and below than 15"));
    // Booleans are flags here, not numbers.
    if (!value.isInt() && !value.isFloat()) throw EvaluationError(QStringLiteral("round: invalid type: %1").arg(value.typeName()));
    if (p == 0) {
        if (value.isInt()) return value;
        const double r = roundHalfAway(value.asDouble());
        // Checked before the cast, because converting a double outside the 64-bit range is
        // undefined behaviour.
        if (!std::isfinite(r) || std::fabs(r) >= 9.2e18) throw EvaluationError(QStringLiteral("round: value out of range"));
        return Value(std::int64_t(r));
    }
    const double factor = powerOfTen(int(p));
    // Scales, rounds and scales back: 1.234 with precision 2 goes through 123.4 and 123 to 1.23.
    return Value(roundHalfAway(value.asDouble() * factor) / factor);
}

// Tries the value itself first, then its text, then the default, and throws only when all of these
// fail. Fractions are cut towards zero, so "7.9" gives 7 and -3.9 gives -3.
Value TemplateEvaluator::doInteger(const Value &value, const Value &defaultValue) {
    auto truncated = [](double d) -> std::optional<Value> {
        // A number out of range gives no result rather than an error, which leaves the default a
        // chance.
        if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return std::nullopt;
        return Value(std::int64_t(std::trunc(d)));
    };
    if (value.isInt()) return value;
    if (value.isFloat()) {
        if (auto v = truncated(value.asDouble())) return *v;
    }
    if (value.isString()) {
        bool ok = false;
        // Read as an integer first, so that long digit strings keep their last digits instead of
        // passing through a double.
        const qlonglong exact = value.asString().trimmed().toLongLong(&ok);
        if (ok) return Value(std::int64_t(exact));
        if (auto d = numberOfText(value))
            if (auto v = truncated(*d)) return *v;
    }
    if (!defaultValue.isUndefined() && !defaultValue.isNone()) return defaultValue;
    throw EvaluationError(QStringLiteral("int: invalid type: %1").arg(value.typeName()));
}

// Unlike doInteger, this converts a numeric default as well: "x" with default 1 gives 1.0. A
// default of another type is returned unchanged.
Value TemplateEvaluator::doFloat(const Value &value, const Value &defaultValue) {
    if (value.isInt() || value.isFloat()) return Value(value.asDouble());
    if (auto d = numberOfText(value)) return Value(*d);
    if (!defaultValue.isUndefined() && !defaultValue.isNone()) {
        if (defaultValue.isInt() || defaultValue.isFloat()) return Value(defaultValue.asDouble());
        return defaultValue;
    }
    throw EvaluationError(QStringLiteral("float: invalid type: %1").arg(value.typeName()));
}

// The returned environment holds nothing that points back to the evaluator: its loader shares
// ownership of the template list and of the parse cache, so both live as long as the loader does.
jinja::Environment TemplateEvaluator::makeEnvironment(std::vector<Template> templates) {
    jinja::Environment env;
    // A positional argument wins over a named one; an argument given in neither way is undefined,
    // which the filters read as not given.
    auto arg = [](const CallArgs &a, size_t i, const char *name) -> Value {
        if (i < a.positional.size()) return a.positional[i];
        for (const auto &[k, v] : a.named)
            if (k == QLatin1String(name)) return v;
        return Value::undefined();
    };
    env.filters.insert(QStringLiteral("round"), [arg](Renderer &, const Value &v, const CallArgs &a) {
        return doRound(v, arg(a, 0, "precision"));
    });
    env.filters.insert(QStringLiteral("int"), [arg](Renderer &, const Value &v, const CallArgs &a) {
        return doInteger(v, arg(a, 0, "default"));
    });
    env.filters.insert(QStringLiteral("float"), [arg](Renderer &, const Value &v, const CallArgs &a) {
        return doFloat(v, arg(a, 0, "default"));
    });
    // The two accessors the template tab lists: any value as the text it
    // prints as, and the name of its type (the names the errors use).
    env.attributeFallback = [](const Value &v, const QString &name) -> std::optional<Value> {
        if (name == QLatin1String("asString")) return Value(v.toOutput());
        if (name == QLatin1String("runtimeType")) return Value(v.typeName());
        return std::nullopt;
    };
    struct Cache {
        std::mutex mutex;
        std::map<QString, std::shared_ptr<const jinja::TemplateAst>> parsed;
    };
    auto cache = std::make_shared<Cache>();
    auto list = std::make_shared<const std::vector<Template>>(std::move(templates));
    const jinja::LexerOptions options = env.lexerOptions;
    env.loader = [cache, list, options](const QString &name) -> std::shared_ptr<const jinja::TemplateAst> {
        // Held across lookup, parsing and insertion, so a template included many times, as in a
        // loop, is parsed once per environment.
        std::lock_guard lock(cache->mutex);
        if (auto it = cache->parsed.find(name); it != cache->parsed.end()) return it->second;
        for (const Template &t : *list) {
            // Includes go by id, not by display name, and the first template wins when ids repeat.
            if (t.id() == name) {
                auto ast = jinja::parseTemplate(t.code(), name, options);
                cache->parsed.emplace(name, ast);
                return ast;
            }
        }
        throw EvaluationError(QStringLiteral("template %1 not found").arg(name));
    };
    return env;
}

// The order of the inserts matters because names repeat: the no-op versions for debug mode follow
// the real functions, and the user's variables follow everything else.
TemplateEvaluator::TemplateEvaluator(std::vector<Template> templates, QStringList code, std::optional<QString> filePath,
                                     std::vector<Variable> variables, bool debug)
    : _templates(std::move(templates)), _code(std::move(code)), _filePath(std::move(filePath)),
      _variables(std::move(variables)), _debug(debug) {
    // One instant serves date, time and datetime, so they cannot disagree around midnight.
    // dateFormat reads the clock at each call instead.
    const QDateTime now = QDateTime::currentDateTime();
    auto &c = _context;
    c.insert(QStringLiteral("len"), Value::function(QStringLiteral("len"), [](Renderer &, const CallArgs &a) -> Value {
        const Value v = a.positional.empty() ? Value::undefined() : a.positional[0];
        if (!v.isString())
            throw EvaluationError(QStringLiteral("invalid type for method len: got %1, expected String").arg(v.typeName()));
        // Counts UTF-16 units, so a character outside the basic plane counts as two.
        return Value(std::int64_t(v.asString().size()));
    }));
    c.insert(QStringLiteral("dateFormat"), Value::function(QStringLiteral("dateFormat"), [](Renderer &, const CallArgs &a) -> Value {
        const QString pattern = a.positional.empty() ? QString() : a.positional[0].toOutput();
        return Value(QLocale().toString(QDateTime::currentDateTime(), pattern));
    }));
    c.insert(QStringLiteral("print"), Value::function(QStringLiteral("print"), [](Renderer &, const CallArgs &a) -> Value {
        return Value(a.positional.empty() ? QString() : a.positional[0].toOutput());
    }));
    c.insert(QStringLiteral("abort"), Value::function(QStringLiteral("abort"), [](Renderer &, const CallArgs &a) -> Value {
        const Value reason = a.positional.empty() ? Value::undefined() : a.positional[0];
        // The exception unwinds the whole render, so no partial output is returned.
        throw AbortException(reason.isUndefined() || reason.isNone() ? std::nullopt : std::optional<QString>(reason.toOutput()));
    }));
    // Taken in the language of the moment the evaluator is built (on the UI thread).
    const auto &status = veltra_edit::i18n::t().base.status;
    const QString info = status.info, error = status.error, warning = status.warning, success = status.success;
    c.insert(QStringLiteral("msgInfo"), uiFunction(QStringLiteral("msgInfo"), UiRequest::Kind::msgInfo, info));
    c.insert(QStringLiteral("msgError"), uiFunction(QStringLiteral("msgError"), UiRequest::Kind::msgError, error));
    c.insert(QStringLiteral("toastInfo"), uiFunction(QStringLiteral("toastInfo"), UiRequest::Kind::toastInfo, info));
    c.insert(QStringLiteral("toastWarning"), uiFunction(QStringLiteral("toastWarning"), UiRequest::Kind::toastWarning, warning));
    c.insert(QStringLiteral("toastError"), uiFunction(QStringLiteral("toastError"), UiRequest::Kind::toastError, error));
    c.insert(QStringLiteral("toastSuccess"), uiFunction(QStringLiteral("toastSuccess"), UiRequest::Kind::toastSuccess, success));
    c.insert(QStringLiteral("debug"), Value(_debug));
    // In debug mode a render shows no messages and runs on past an abort, while len, print and
    // dateFormat work as usual.
    if (_debug) {
        for (const char *name : {"msgInfo", "msgError", "abort", "toastInfo", "toastWarning", "toastError", "toastSuccess"})
            c.insert(QLatin1String(name), doNothing(QLatin1String(name)));
    }
    // Without a target path these stay empty, so templates see empty strings and not undefined
    // names.
    QString filepath, filename, fileext;
    if (_filePath) {
        filepath = normalisedPath(*_filePath);
        filename = lastComponent(filepath);
        const qsizetype dot = filename.lastIndexOf(QLatin1Char('.'));
        // The extension keeps its dot, "part.old.nc" giving ".nc". A dot in first place starts a
        // hidden file's name and not an extension.
        if (dot > 0) fileext = filename.mid(dot);
    }
    c.insert(QStringLiteral("filepath"), Value(filepath));
    c.insert(QStringLiteral("filename"), Value(filename));
    c.insert(QStringLiteral("fileext"), Value(fileext));
    const QString date = now.toString(QStringLiteral("dd/MM/yyyy"));
    const QString time = now.toString(QStringLiteral("HH:mm:ss"));
    c.insert(QStringLiteral("date"), Value(date));
    c.insert(QStringLiteral("time"), Value(time));
    c.insert(QStringLiteral("datetime"), Value(date + QLatin1Char(' ') + time));
    // Inserted last, so that a user variable named like a built-in, say "date", takes its place.
    for (const Variable &v : _variables) c.insert(v.name, v.computedValue());
}

// Runs synchronously on the worker's thread. The environment is new for each call, so parsed
// includes are not kept between runs. The stop flag is handed to the renderer, which is how a
// timeout reaches a running template.
QStringList TemplateEvaluator::_compute(const std::atomic<bool> *stop) const {
    const jinja::Environment env = makeEnvironment(_templates);
    const auto ast = env.parse(_code.join(QLatin1Char('\n')));
    const QString out = env.render(*ast, _context, stop);
    return _cleanLines(out.split(QLatin1Char('\n')));
}

// Drops leading tabs, keeps leading spaces, and joins a line to the previous one when that ends in
// a continuation mark. The mark is looked for in the joined result, so chains of several lines
// work; a mark on the very last line stays as text.
QStringList TemplateEvaluator::_cleanLines(const QStringList &lines) {
    QStringList out;
    out.reserve(lines.size());
    for (const QString &raw : lines) {
        qsizetype tabs = 0;
        while (tabs < raw.size() && raw[tabs] == QLatin1Char('\t')) ++tabs;
        const QString line = raw.mid(tabs);
        if (!out.isEmpty() && out.back().endsWith(QLatin1String(" \\\\"))) {
            // The mark is a space and two backslashes; only the backslashes go, so "G1" and "X1"
            // join as "G1 X1".
            out.back().chop(2);
            out.back() += line;
        } else if (!out.isEmpty() && out.back().endsWith(QLatin1String(" \\"))) {
            // With a single backslash the space goes too, so the same parts join as "G1X1".
            out.back().chop(2);
            out.back() += line;
        } else {
            out.append(line);
        }
    }
    return out;
}

int TemplateEvaluator::runningWorkers() { return workerCount.load(); }

// Messages already queued go to the new sink; with an empty function they are written to the log.
void TemplateEvaluator::setUiSink(std::function<void(const UiRequest &)> sink) {
    QMutexLocker lock(&sinkMutex);
    uiSink = std::move(sink);
}

namespace {

// The worker's answer: the lines with the time spent, or the error itself.
struct ComputeResult {
    QStringList lines;
    // Measured around all of _compute, so it covers parsing, rendering and line joining but not
    // the start of the thread.
    std::chrono::microseconds compileDuration{};
};
using Outcome = std::variant<ComputeResult, std::exception_ptr>;

}  // namespace

// Must be awaited on a thread with a running event loop, since both the finished signal and the
// timeout arrive through it. The evaluator is copied into the worker before the first suspension
// and not used afterwards.
QCoro::Task<TemplateResult> TemplateEvaluator::compute(std::chrono::milliseconds timeout) const {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    // Shared, because after a timeout this coroutine is gone while the worker may still read the
    // flag.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    QPromise<Outcome> promise;
    QFuture<Outcome> future = promise.future();
    // The worker owns its own copy of the evaluator and the promise; the
    // caller keeps only the future and the stop flag.
    workerCount.fetch_add(1);
    std::thread([copy = *this, promise = std::move(promise), stop]() mutable {
        promise.start();
        const auto begin = Clock::now();
        Outcome outcome;
        try {
            QStringList lines = copy._compute(stop.get());
            outcome = ComputeResult{std::move(lines), std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - begin)};
        } catch (...) {
            // An exception leaving a thread's function would end the program, so it is carried
            // over as the result.
            outcome = std::current_exception();
        }
        promise.addResult(std::move(outcome));
        promise.finish();
        // Lowered after the result is published, so a caller that has just resumed may still see
        // this worker counted.
        workerCount.fetch_sub(1);
    }).detach();

    QFutureWatcher<Outcome> watcher;
    watcher.setFuture(future);
    if (!future.isFinished()) {
        const auto signalled = co_await qCoro(&watcher, &QFutureWatcher<Outcome>::finished, timeout);
        // The second look at the future keeps a result that arrived just as the time ran out.
        if (!signalled.has_value() && !future.isFinished()) {
            // This only asks the worker to stop; the thread is not ended by force and stays
            // counted until it returns.
            stop->store(true);
            throw TimeoutError();
        }
    }
    Outcome outcome = future.result();
    // Rethrown here, so the caller catches the original exception type on its own side.
    if (auto *error = std::get_if<std::exception_ptr>(&outcome)) std::rethrow_exception(*error);
    auto &r = std::get<ComputeResult>(outcome);
    // The first duration is the worker's own; the second runs from the call of compute and
    // includes thread start and waiting.
    co_return TemplateResult{std::move(r.lines), r.compileDuration,
                             std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start)};
}

}  // namespace templating
