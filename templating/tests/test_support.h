/*
 * Gives the tests two kinds of help: running coroutines to their end from plain test code, and
 * building template input from JSON text. Both awaitTask overloads carry an exception across the
 * event loop by storing it inside the coroutine and rethrowing it afterwards. The JSON helpers
 * feed renderCase, which renders one source and folds success and template error into a single
 * Outcome.
 */
#pragma once

#include "templating/jinja/environment.h"
#include "templating/template_evaluator.h"

#include <nlohmann/json.hpp>

#include <QCoroTask>
#include <QHash>

#include <exception>
#include <optional>

namespace templating::testing {

// Runs a task to its end on a local event loop and gives its result or
// rethrows its error. (Waiting directly on a task that fails does not
// return with the QCoro version installed here.)
template <typename T>
T awaitTask(QCoro::Task<T> task) {
    std::exception_ptr error;
    // An optional lets T do without a default constructor, and it stays empty when the task fails.
    std::optional<T> result;
    // The captures live in the lambda object, not in the coroutine it starts, so it must be a
    // named local that outlasts waitFor().
    auto run = [&]() -> QCoro::Task<void> {
        try {
            result = co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
    };
    QCoro::waitFor(run());
    // This has to come before the result is read, since after a failure there is no value to
    // dereference.
    if (error) std::rethrow_exception(error);
    return std::move(*result);
}

// Needed as a separate overload because std::optional<void> can't exist.
inline void awaitTask(QCoro::Task<void> task) {
    std::exception_ptr error;
    auto run = [&]() -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
    };
    QCoro::waitFor(run());
    if (error) std::rethrow_exception(error);
}

}  // namespace templating::testing

namespace templating::jinja::testing {

// Converts nested arrays and objects recursively. The ordered JSON type keeps object keys in the
// order written, so a dict reaches the template in that order.
inline Value jsonToValue(const nlohmann::ordered_json &j) {
    switch (j.type()) {
    case nlohmann::json::value_t::null: return Value::none();
    case nlohmann::json::value_t::boolean: return Value(j.get<bool>());
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: return Value(std::int64_t(j.get<std::int64_t>()));
    case nlohmann::json::value_t::number_float: return Value(j.get<double>());
    case nlohmann::json::value_t::string: return Value(QString::fromStdString(j.get<std::string>()));
    case nlohmann::json::value_t::array: {
        std::vector<Value> items;
        for (const auto &e : j) items.push_back(jsonToValue(e));
        return Value(std::move(items));
    }
    case nlohmann::json::value_t::object: {
        std::vector<std::pair<Value, Value>> entries;
        for (const auto &[k, v] : j.items()) entries.emplace_back(Value(QString::fromStdString(k)), jsonToValue(v));
        return Value::dict(std::move(entries));
    }
    // Covers kinds that JSON text can't produce, such as binary data.
    default: return Value::undefined();
    }
}

inline QHash<QString, Value> jsonContext(const char *json) {
    QHash<QString, Value> ctx;
    // The parsed value needs a name, because items() only refers to it and a temporary would be
    // gone while the loop runs.
    const auto parsed = nlohmann::ordered_json::parse(json);
    for (const auto &[k, v] : parsed.items()) ctx.insert(QString::fromStdString(k), jsonToValue(v));
    return ctx;
}

// Components for the loader from a JSON object id -> code.
inline std::vector<templating::Template> jsonComponents(const char *json) {
    std::vector<templating::Template> out;
    const auto parsed = nlohmann::ordered_json::parse(json);
    // Each key serves as both id and name. A value that isn't a string makes get throw.
    for (const auto &[k, v] : parsed.items())
        out.emplace_back(templating::TemplateType::component, QString::fromStdString(k), QString::fromStdString(k),
                         std::vector<templating::Variable>{}, QString::fromStdString(v.get<std::string>()));
    return out;
}

// On failure ok stays false, output holds the message instead of the rendered text, and line and
// column say where it went wrong.
struct Outcome {
    bool ok = false;
    QString output;  // the rendered text, or the error message
    int line = 0;
    int column = 0;
};

// Renders with the environment the templates use (custom filters, loader).
inline Outcome renderCase(const char *source, const char *context, const char *templates) {
    Outcome o;
    try {
        // Built inside the try block, so a template error raised while setting up the environment
        // is recorded like one from rendering. Other exceptions, such as one for malformed JSON,
        // pass through to the test.
        const Environment env = templating::TemplateEvaluator::makeEnvironment(jsonComponents(templates));
        o.output = env.renderSource(QString::fromUtf8(source), jsonContext(context));
        o.ok = true;
    } catch (const TemplateError &e) {
        o.output = e.message();
        o.line = e.line();
        o.column = e.column();
    }
    return o;
}

}  // namespace templating::jinja::testing
