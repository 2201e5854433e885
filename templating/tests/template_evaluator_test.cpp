/*
 * Checks template rendering from source lines to output lines by two routes. Most cases call the
 * synchronous _compute() through run(), so an error reaches the test as a plain exception. The
 * TemplateEvaluatorCompute cases instead drive the task from compute() with awaitTask, which
 * brings in the worker, the time-out and the requests posted to the UI. These rest on static state
 * of TemplateEvaluator, the count of running workers and the UI sink, so cases that time out wait
 * for the count to fall to zero, and the sink is taken away once its requests have arrived.
 */
#include "templating/template_evaluator.h"
#include "templating/tests/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QRegularExpression>
#include <QThread>

namespace templating {
namespace {

using templating::testing::awaitTask;

// The value is given as text whatever the type, so an int is passed as "12" and is converted only
// when the template is evaluated. The remaining fields keep their defaults.
Variable var(const char *name, VariableType type, const char *value) {
    Variable v;
    v.name = QString::fromUtf8(name);
    v.type = type;
    v.value = QString::fromUtf8(value);
    return v;
}

// Splits the code at each line break, because the evaluator takes lines, and returns the rendered
// lines. With debug left at false an abort in the template throws out of this call.
QStringList run(const QString &code, std::vector<Variable> vars = {}, std::optional<QString> path = std::nullopt,
                bool debug = false, std::vector<Template> components = {}) {
    TemplateEvaluator e(std::move(components), code.split(QLatin1Char('\n')), std::move(path), std::move(vars), debug);
    return e._compute();
}

// The accessors the template tab lists: any value as the text it prints as,
// and its type's name; an item of the same name still wins.
TEST(TemplateEvaluatorAccessors, AsStringAndRuntimeType) {
    struct Case {
        const char *code;
        const char *line;
    };
    // With n = 12, asString joined to '0' prints 120, and the four characters of G0X1 give length
    // 4. The text of none is empty although its type still has a name. An unknown attribute such
    // as n.other stays undefined instead of failing, so the accessors must match their exact names
    // only.
    const Case cases[] = {
        {"{{ n.asString ~ '0' }}", "120"},
        {"{{ n.runtimeType }}", "int"},
        {"{{ x.asString ~ '|' ~ x.runtimeType }}", "2.5|float"},
        {"{{ flag.asString ~ '|' ~ flag.runtimeType }}", "true|bool"},
        {"{{ word.runtimeType }} {{ word.asString|length }}", "str 4"},
        {"{{ none.asString }}|{{ none.runtimeType }}", "|NoneType"},
        {"{{ [1, 2].asString }}", "[1, 2]"},
        {"{{ {'asString': 'own'}.asString }}", "own"},
        {"{{ n.other is undefined }}", "true"},
    };
    const std::vector<Variable> vars = {var("n", VariableType::int_, "12"), var("x", VariableType::double_, "2.5"),
                                        var("flag", VariableType::bool_, "true"), var("word", VariableType::text, "G0X1")};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(run(QString::fromUtf8(c.code), vars), QStringList{QString::fromUtf8(c.line)});
    }
}

// All leading tabs go, but a space ends the run, so a tab after a space stays, as does a trailing
// tab. A line joins the next one only when its backslash follows a space: one backslash drops that
// space, two keep it. So "A \", "B \\" and "C" become "AB C".
TEST(TemplateCleanLines, RemovesLeadingTabsAndJoinsContinuations) {
    struct Case {
        QStringList in;
        QStringList out;
    };
    // The last three rows hold the limits: a backslash without a space before it is ordinary text,
    // a marker on the last line stays because nothing follows to join, and empty lines are kept.
    const Case cases[] = {
        {{"\t\tG0", "  G1", " \tG2", "\tG3\t"}, {"G0", "  G1", " \tG2", "G3\t"}},
        {{"A \\", "B \\\\", "C"}, {"AB C"}},
        {{"A \\", "\tB"}, {"AB"}},
        {{"A\\", "B"}, {"A\\", "B"}},
        {{"A \\\\", "B \\", "C \\\\"}, {"A BC \\\\"}},
        {{"X", "", "Y \\"}, {"X", "", "Y \\"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in.join(QLatin1Char('|')).toStdString());
        EXPECT_EQ(TemplateEvaluator::_cleanLines(c.in), c.out);
    }
}

// In the last check n is given as 1 and then 41, so n + 1 prints 42, and d = 1.25 doubled prints
// 2.5. The int variable with the text x has no numeric value and prints as nothing, just like a
// name that was never defined.
TEST(TemplateEvaluatorContext, FileValuesAndVariables) {
    // Without a path the three file values are empty text, so a template may use them before its
    // file has a name.
    EXPECT_EQ(run(QStringLiteral("[{{ filepath }}][{{ filename }}][{{ fileext }}]")), QStringList{"[][][]"});
    const QStringList withPath = run(QStringLiteral("{{ filename }}|{{ fileext }}"), {}, QStringLiteral("/work/./nc/../nc/part.nc"));
    EXPECT_EQ(withPath, QStringList{"part.nc|.nc"});
    // An extension carries its dot, and a name without a dot has an empty one. The result is still
    // a list of one empty line, not an empty list.
    EXPECT_EQ(run(QStringLiteral("{{ fileext }}"), {}, QStringLiteral("/work/README")), QStringList{""});
    EXPECT_EQ(run(QStringLiteral("{{ filepath }}"), {}, QStringLiteral("/a/./b/../c.nc")), QStringList{"/a/c.nc"});

    const QStringList dated = run(QStringLiteral("{{ date }}|{{ time }}|{{ datetime }}"));
    ASSERT_EQ(dated.size(), 1);
    // The pattern checks only the digits and separators, so it doesn't depend on the moment the
    // test runs.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d/\\d\\d/\\d{4}\\|\\d\\d:\\d\\d:\\d\\d\\|\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d$"))
                    .match(dated[0]).hasMatch()) << dated[0].toStdString();

    // Variables come after the built-ins and hide them; of two equal names the last wins.
    EXPECT_EQ(run(QStringLiteral("{{ date }} {{ n + 1 }} {{ d * 2 }} {{ flag }} [{{ bad }}] [{{ nothing }}]"),
                  {var("date", VariableType::text, "mine"), var("n", VariableType::int_, "1"), var("n", VariableType::int_, "41"),
                   var("d", VariableType::double_, "1.25"), var("flag", VariableType::bool_, "true"),
                   var("bad", VariableType::int_, "x")}),
              QStringList{"mine 42 2.5 true [] []"});
}

// filename is the last component of the path and filepath the path with its
// dots resolved, both in the path's own separator style on any system.
TEST(TemplateEvaluatorContext, FileValuesOfWindowsAndPosixPaths) {
    struct Case {
        const char *path;
        const char *expected;  // filepath|filename|fileext
    };
    // A path with a drive or a share comes out with backslashes even when it was written with
    // forward slashes, while a POSIX or relative path keeps its own. Going up past the drive root
    // stops there: C:\work\..\..\P1.NC becomes C:\P1.NC. The extension is taken from the last
    // component, so the dot in the folder part.v2 plays no role.
    const Case cases[] = {
        {"C:\\work\\P1.NC", "C:\\work\\P1.NC|P1.NC|.NC"},
        {"D:\\progs\\part.v2\\OP10.nc", "D:\\progs\\part.v2\\OP10.nc|OP10.nc|.nc"},
        {"C:\\work\\PROG1", "C:\\work\\PROG1|PROG1|"},
        {"C:/work/./sub/../P1.NC", "C:\\work\\P1.NC|P1.NC|.NC"},
        {"C:\\work\\..\\..\\P1.NC", "C:\\P1.NC|P1.NC|.NC"},
        {"\\\\server\\share\\.\\nc\\O0042.nc", "\\\\server\\share\\nc\\O0042.nc|O0042.nc|.nc"},
        {"/home/cnc/./jobs/../P2.nc", "/home/cnc/P2.nc|P2.nc|.nc"},
        {"jobs/P3", "jobs/P3|P3|"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(run(QStringLiteral("{{ filepath }}|{{ filename }}|{{ fileext }}"), {}, QString::fromUtf8(c.path)),
                  QStringList{QString::fromUtf8(c.expected)});
    }
    // The header a program template writes.
    EXPECT_EQ(run(QStringLiteral("O0042 ({{ filename }})\nM8={{ coolant }}"), {var("coolant", VariableType::bool_, "false")},
                  QStringLiteral("C:\\work\\P1.NC")),
              (QStringList{"O0042 (P1.NC)", "M8=false"}));
}

TEST(TemplateEvaluatorContext, BuiltInFunctions) {
    // Length counts UTF-16 units: the accented letter takes one and the emoji a surrogate pair,
    // which makes 3. The function print puts its argument into the output, and none adds nothing,
    // so only the 5 appears.
    EXPECT_EQ(run(QStringLiteral("{{ len('abc') }} {{ len('\u00e9\U0001F600') }} {{ print(5) }}{{ print(none) }}")),
              QStringList{"3 3 5"});
    try {
        run(QStringLiteral("{{ len(12) }}"));
        FAIL() << "len of a number must fail";
    } catch (const jinja::TemplateError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("invalid type for method len: got int, expected String"));
    }
    const QStringList formatted = run(QStringLiteral("{{ dateFormat('yyyy') }}"));
    EXPECT_EQ(formatted, QStringList{QString::number(QDate::currentDate().year())});
}

TEST(TemplateEvaluatorContext, AbortStopsUnlessDebug) {
    try {
        // The abort ends the whole evaluation, so the text before it isn't returned either; the
        // caller gets the exception with the message behind a fixed prefix.
        run(QStringLiteral("a\n{{ abort('tool missing') }}\nb"));
        FAIL() << "abort must fail";
    } catch (const AbortException &e) {
        EXPECT_EQ(e.text(), QStringLiteral("Interruption: tool missing"));
    }
    try {
        // An undefined argument counts as no reason at all: reason() is empty, and only text()
        // puts the substitute wording in its place.
        run(QStringLiteral("{{ abort(nothing) }}"));
        FAIL() << "abort must fail";
    } catch (const AbortException &e) {
        EXPECT_EQ(e.reason(), std::nullopt);
        EXPECT_EQ(e.text(), QStringLiteral("Interruption: no message available"));
    }
    // In debug mode the abort and both message calls render as nothing and evaluation goes on, so
    // a, b and the value of debug close up to "abtrue".
    EXPECT_EQ(run(QStringLiteral("a{{ abort('x') }}{{ toastInfo('t') }}{{ msgError('m', 'T') }}b{{ debug }}"), {}, std::nullopt, true),
              QStringList{"abtrue"});
}

TEST(TemplateEvaluatorContext, IncludesComponentsById) {
    // The first component's name equals the second one's id. Including 'head' must therefore match
    // on the id, with case respected, to reach the right code.
    std::vector<Template> components{
        Template(TemplateType::component, QStringLiteral("head"), QStringLiteral("Head"), {}, QStringLiteral("\t%\nO{{ n }}")),
        Template(TemplateType::component, QStringLiteral("Head"), QStringLiteral("Other"), {}, QStringLiteral("other")),
        Template(TemplateType::component, QStringLiteral("self"), QStringLiteral("Loop"), {}, QStringLiteral("{% include 'self' %}")),
    };
    // The included code sees the caller's variables, so n = 7 gives O7, and its own leading tab is
    // removed. The line break right after the include tag is dropped, which is why M30 lands on
    // the same line as O7.
    EXPECT_EQ(run(QStringLiteral("{% include 'head' %}\nM30"), {var("n", VariableType::int_, "7")}, std::nullopt, false, components),
              (QStringList{"%", "O7M30"}));
    try {
        run(QStringLiteral("{% include 'tail' %}"), {}, std::nullopt, false, components);
        FAIL() << "missing include must fail";
    } catch (const jinja::TemplateError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("template tail not found"));
        EXPECT_EQ(e.line(), 1);
    }
    // A template that includes itself hits the depth cap instead of the stack.
    EXPECT_THROW(run(QStringLiteral("{% include 'self' %}"), {}, std::nullopt, false, components), jinja::TemplateError);
}

TEST(TemplateEvaluatorContext, HardCapsStopRunawayTemplates) {
    // The string in the namespace starts with 16 characters and doubles 30 times, which would end
    // at 2^34, about 17 billion. It needs the namespace because a plain set inside a loop doesn't
    // outlive the iteration. The last entry only opens brackets, so the parser must give up with
    // an error instead of descending until the stack is used up.
    const char *runaway[] = {
        "{{ range(1000000)|length }}",
        "{{ 'x' * 100000000 }}",
        "{% macro f() %}{{ f() }}{% endmacro %}{{ f() }}",
        "{% set s = namespace(t='xxxxxxxxxxxxxxxx') %}{% for i in range(30) %}{% set s.t = s.t ~ s.t %}{% endfor %}",
        "{{ [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[ }}",
    };
    for (const char *code : runaway) {
        SCOPED_TRACE(code);
        // No time-out is passed on this route, so the limits inside the evaluation have to end
        // each of these on their own.
        EXPECT_THROW(run(QString::fromUtf8(code)), jinja::TemplateError);
    }
}

TEST(TemplateEvaluatorCompute, AnswersFromTheWorker) {
    TemplateEvaluator e({}, {QStringLiteral("{% for i in range(3) %}"), QStringLiteral("\tN{{ i }}"), QStringLiteral("{% endfor %}")},
                        std::nullopt, {});
    const TemplateResult r = awaitTask(e.compute());
    // The line breaks after the for and endfor tags are dropped, but the one after N{{ i }}
    // belongs to the loop body and is written on each pass. The output thus ends in a line break,
    // and splitting it leaves an empty fourth line.
    EXPECT_EQ(r.lines, (QStringList{"N0", "N1", "N2", ""}));
    EXPECT_GE(r.totalDuration, r.compileDuration);
}

TEST(TemplateEvaluatorCompute, PassesTheEvaluationError) {
    // The failing expression stands on the second line, so the line number checked below shows
    // that the position survives the way back from the worker.
    TemplateEvaluator e({}, {QStringLiteral("ok"), QStringLiteral("{{ 1.5|round(16) }}")}, std::nullopt, {});
    try {
        awaitTask(e.compute());
        FAIL() << "must fail";
    } catch (const jinja::TemplateError &err) {
        EXPECT_EQ(err.message(), QStringLiteral("round: precision must be greater than 0 and below than 15"));
        EXPECT_EQ(err.line(), 2);
    }
    // An abort has its own exception type, and that type too must arrive unchanged through the
    // task.
    TemplateEvaluator aborting({}, {QStringLiteral("{{ abort('stop') }}")}, std::nullopt, {});
    EXPECT_THROW(awaitTask(aborting.compute()), AbortException);
}

TEST(TemplateEvaluatorCompute, TimesOutAndStopsTheWorker) {
    // Ten billion iterations: far longer than any time-out.
    TemplateEvaluator e({}, {QStringLiteral("{% for i in range(100000) %}{% for j in range(100000) %}{% endfor %}{% endfor %}")},
                        std::nullopt, {});
    try {
        // The caller gets its error after 200 ms whether or not the worker has ended, which is why
        // the worker is waited for separately.
        awaitTask(e.compute(std::chrono::milliseconds(200)));
        FAIL() << "must time out";
    } catch (const TimeoutError &err) {
        EXPECT_STREQ(err.what(), "timed out");
    }
    // The worker notices its stop token; wait (generously) until it is gone.
    QDeadlineTimer deadline(30000);
    while (TemplateEvaluator::runningWorkers() > 0 && !deadline.hasExpired()) QThread::msleep(5);
    // The count is static, not tied to one evaluator, so a worker left over from an earlier case
    // would show up here as well.
    EXPECT_EQ(TemplateEvaluator::runningWorkers(), 0);
}

// The stop reaches the worker inside single long operations too, so that it
// ends soon after the time-out instead of running (and allocating) on.
TEST(TemplateEvaluatorCompute, TimedOutWorkerStopsInsideLongOperations) {
    // None of these has a loop tag, so a stop check made only between template statements would
    // never be reached in time. The second looks up each of 100,000 numbers by searching a list of
    // the same size, about five billion comparisons; the third works on a list of 2,000,000 items.
    const char *longOperations[] = {
        "{{ range(100000)|unique|length }}",
        "{{ range(100000)|select('in', range(100000)|list)|list|length }}",
        "{{ (range(100000)|list * 20)|unique|sum }}",
    };
    for (const char *code : longOperations) {
        SCOPED_TRACE(code);
        TemplateEvaluator e({}, {QString::fromUtf8(code)}, std::nullopt, {});
        EXPECT_THROW(awaitTask(e.compute(std::chrono::milliseconds(200))), TimeoutError);
        QDeadlineTimer deadline(30000);
        while (TemplateEvaluator::runningWorkers() > 0 && !deadline.hasExpired()) QThread::msleep(5);
        EXPECT_EQ(TemplateEvaluator::runningWorkers(), 0);
    }
}

// An evaluation that would hold more than its memory cap fails with a clear
// error, well before its time-out.
TEST(TemplateEvaluatorCompute, FailsOverTheMemoryCap) {
    // The inner and the outer list ask for 16,000,000 items each. The cap of 256 MiB is
    // 268,435,456 bytes, which leaves only about 8 bytes for each of the 32,000,000 items.
    TemplateEvaluator e({}, {QStringLiteral("{{ ([[1]*16000000]*16000000)|length }}")}, std::nullopt, {});
    try {
        // The long time-out keeps a TimeoutError from arriving first and hiding the memory error.
        awaitTask(e.compute(std::chrono::seconds(60)));
        FAIL() << "must fail";
    } catch (const jinja::TemplateError &err) {
        EXPECT_EQ(err.message(), QStringLiteral("memory limit exceeded: the template needs more than 256 MiB"));
    }
}

TEST(TemplateEvaluatorCompute, UiRequestsArePostedToTheUiThread) {
    std::vector<UiRequest> seen;
    QThread *sinkThread = nullptr;
    // The sink refers to locals of this test, so it must not stay installed after they are gone.
    TemplateEvaluator::setUiSink([&](const UiRequest &r) {
        seen.push_back(r);
        sinkThread = QThread::currentThread();
    });
    TemplateEvaluator e({}, {QStringLiteral("{{ toastInfo('saved') }}{{ msgError('bad', 'Title') }}x")}, std::nullopt, {});
    // The result can be ready before the posted requests are delivered, so the loop below runs the
    // event queue until both have come or ten seconds have passed.
    const TemplateResult r = awaitTask(e.compute());
    EXPECT_EQ(r.lines, QStringList{"x"});
    QDeadlineTimer deadline(10000);
    while (seen.size() < 2 && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Taking the sink away comes before the assertion, because a failing ASSERT leaves the
    // function at once.
    TemplateEvaluator::setUiSink(nullptr);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].kind, UiRequest::Kind::toastInfo);
    // With one argument toastInfo falls back to this title. For msgError the message comes first
    // and the title second.
    EXPECT_EQ(seen[0].title, QStringLiteral("Information"));
    EXPECT_EQ(seen[0].description, QStringLiteral("saved"));
    EXPECT_EQ(seen[1].kind, UiRequest::Kind::msgError);
    EXPECT_EQ(seen[1].title, QStringLiteral("Title"));
    // The template ran on a worker, so finding the application's thread here proves that the
    // request changed threads.
    EXPECT_EQ(sinkThread, QCoreApplication::instance()->thread());
}

}  // namespace
}  // namespace templating
