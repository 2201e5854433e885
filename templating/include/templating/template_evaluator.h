#pragma once

// Turns a template's code and the values of its variables into NC lines.
// Every `compute` runs the render on a dedicated worker thread that gets a
// copy of everything it needs and shares nothing mutable with the caller.
// On time-out the caller is answered "timed out" at once and the worker is
// told to stop; the interpreter checks that stop token on every loop
// iteration, call and include and inside every long operation (repetition,
// joins, filters, printing), so the worker ends promptly. Hard caps on call
// depth, stack, output size, range length and memory (256 MiB per
// evaluation) keep any template from exhausting the program.

#include "templating/jinja/environment.h"
#include "templating/jinja/error.h"
#include "templating/template.h"

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace templating {

// Raised by the template's abort(); `reason` is none when it was undefined.
class AbortException : public std::exception {
public:
    explicit AbortException(std::optional<QString> reason) : _reason(std::move(reason)), _what(text().toStdString()) {}
    const std::optional<QString> &reason() const { return _reason; }
    // The text shown to the user ("Interruption: <reason>") in the current
    // language.
    QString text() const;
    const char *what() const noexcept override { return _what.c_str(); }

private:
    std::optional<QString> _reason;
    std::string _what;
};

// The evaluation did not answer within its time-out.
class TimeoutError : public std::runtime_error {
public:
    TimeoutError() : std::runtime_error("timed out") {}
};

// Errors of the filters, of len and of the loader; their messages are
// fixed texts. Engine errors arrive as jinja::TemplateError.
class EvaluationError : public jinja::TemplateError {
public:
    using jinja::TemplateError::TemplateError;
};

struct TemplateResult {
    QStringList lines;
    std::chrono::microseconds compileDuration{};  // parse, render and clean, in the worker
    std::chrono::microseconds totalDuration{};    // from compute() to the answer
};

// A request of the template's message and toast built-ins for the UI.
struct UiRequest {
    enum class Kind { msgInfo, msgError, toastInfo, toastWarning, toastError, toastSuccess };
    Kind kind;
    QString title;
    QString description;
};

class TemplateEvaluator {
public:
    // Builds the context at once; the date values are taken now.
    TemplateEvaluator(std::vector<Template> templates, QStringList code, std::optional<QString> filePath,
                      std::vector<Variable> variables, bool debug = false);

    const std::vector<Template> &templates() const { return _templates; }
    const QStringList &code() const { return _code; }
    const std::optional<QString> &filePath() const { return _filePath; }
    const std::vector<Variable> &variables() const { return _variables; }
    bool debug() const { return _debug; }
    const QHash<QString, jinja::Value> &context() const { return _context; }

    // Runs on a dedicated worker; must be awaited on a thread with an event
    // loop. Fails with the evaluation's error or with TimeoutError.
    QCoro::Task<TemplateResult> compute(std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

    // The render itself, on the calling thread. `stop` may be null.
    QStringList _compute(const std::atomic<bool> *stop = nullptr) const;

    static QStringList _cleanLines(const QStringList &lines);

    // Where the message and toast built-ins go. The sink is called on the
    // thread of the application object (the UI thread), posted there so
    // that the worker never waits for it. Without a sink they are logged.
    static void setUiSink(std::function<void(const UiRequest &)> sink);

    // Worker threads still running (a stopped render ends at its next check).
    static int runningWorkers();

    // The custom filters round, int and float, also usable alone.
    static jinja::Value doRound(const jinja::Value &value, const jinja::Value &precision);
    static jinja::Value doInteger(const jinja::Value &value, const jinja::Value &defaultValue);
    static jinja::Value doFloat(const jinja::Value &value, const jinja::Value &defaultValue);

    // An environment configured as the templates expect, loading includes
    // from `templates` by identifier.
    static jinja::Environment makeEnvironment(std::vector<Template> templates);

private:
    std::vector<Template> _templates;
    QStringList _code;
    std::optional<QString> _filePath;
    std::vector<Variable> _variables;
    bool _debug;
    QHash<QString, jinja::Value> _context;
};

}  // namespace templating
