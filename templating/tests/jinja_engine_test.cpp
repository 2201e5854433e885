#include "templating/jinja/error.h"
#include "templating/jinja/parser.h"
#include "templating/tests/jinja_cases.h"
#include "templating/tests/test_support.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

namespace templating::jinja::testing {
namespace {

class EngineTable : public ::testing::TestWithParam<EngineCase> {};

TEST_P(EngineTable, RendersAsExpected) {
    const EngineCase &c = GetParam();
    const Outcome o = renderCase(c.source, c.context, c.templates);
    if (c.error) {
        ASSERT_FALSE(o.ok) << "rendered: " << o.output.toStdString();
        EXPECT_TRUE(o.output.contains(QString::fromUtf8(c.error))) << o.output.toStdString();
        if (c.line) {
            EXPECT_EQ(o.line, c.line) << o.output.toStdString();
            EXPECT_EQ(o.column, c.column) << o.output.toStdString();
        }
    } else {
        ASSERT_TRUE(o.ok) << o.output.toStdString() << " at " << o.line << ":" << o.column;
        EXPECT_EQ(o.output.toStdString(), std::string(c.expected));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, EngineTable, ::testing::ValuesIn(engineCases()),
                         [](const ::testing::TestParamInfo<EngineCase> &info) {
                             std::string n = info.param.name;
                             for (char &ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

// Hostile input: every template comes back as a result or an error, never
// as a crash, a runaway or a process grown without bound. Not compared with
// the Python engine, which has no such bounds.
TEST(EngineHostileInput, EndsWithAResultOrAnError) {
    auto chain = [](const char *head, const char *link, int times, const char *tail) {
        std::string s = head;
        for (int i = 0; i < times; ++i) s += link;
        return s + tail;
    };
    struct Case {
        std::string source;
        std::string expected;  // the output, or a part of the error message
        bool fails;
    };
    const Case cases[] = {
        // Long flat chains nest the tree without nesting the parser.
        {chain("{{ 1", "+1", 50000, " }}"), "template nested too deeply", true},
        {chain("{{ 'a'", "|upper", 5000, " }}"), "template nested too deeply", true},
        {chain("{{ a", ".b", 5000, " }}"), "template nested too deeply", true},
        {chain("{{ a", "[0]", 5000, " }}"), "template nested too deeply", true},
        {chain("{{ x", " ~ x", 5000, " }}"), "template nested too deeply", true},
        {chain("{{ 0", "+1", 500, " }}"), "500", false},
        // Memory: a render holds at most Limits::maxMemory (here 64 MiB).
        {"{{ ([[[1] * 1000000] * 1000000] * 1000000)|length }}", "memory limit exceeded", true},
        {"{% set ns = namespace(l=[]) %}{% for i in range(40) %}{% set ns.l = ns.l + ['x' * 1000000 ~ i] %}{% endfor %}",
         "memory limit exceeded", true},
        {"{% macro m(n, s) %}{{ m(n - 1, 'x' * 1000000 ~ n) if n > 0 }}{% endmacro %}{{ m(50, '') }}", "memory limit exceeded", true},
        // What it counts is what it holds now, not what it ever made.
        {"{% set ns = namespace(l=[]) %}{% for i in range(100) %}{% set ns.l = ns.l + [('x' * 1000000 ~ i)|length] %}{% endfor %}"
         "{{ ns.l|sum }}",
         "100000190", false},
        // A value shared 2^40 times over prints into the text cap, not for ever.
        {"{% set ns = namespace(l=[1]) %}{% for i in range(40) %}{% set ns.l = [ns.l, ns.l] %}{% endfor %}{{ ns.l }}", "output too large",
         true},
        {"{% set ns = namespace(l=[1]) %}{% for i in range(40) %}{% set ns.l = [ns.l, ns.l] %}{% endfor %}{{ ns.l|length }}", "2", false},
    };
    // Smaller caps than the evaluator's (checked in its own tests) keep
    // this quick; what matters is that every case stops at one.
    Environment env = templating::TemplateEvaluator::makeEnvironment({});
    env.limits.maxOutputSize = 1 << 20;
    env.limits.maxMemory = 64 << 20;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source.substr(0, 120));
        Outcome o;
        try {
            o.output = env.renderSource(QString::fromStdString(c.source), {});
            o.ok = true;
        } catch (const TemplateError &e) {
            o.output = e.message();
        }
        EXPECT_EQ(o.ok, !c.fails) << o.output.left(200).toStdString();
        if (c.fails) {
            EXPECT_TRUE(o.output.contains(QString::fromStdString(c.expected))) << o.output.toStdString();
        }
        else EXPECT_EQ(o.output.toStdString(), c.expected);
    }
}

// Built-ins that grow a text (padding, indenting, centring, joining,
// replacing, concatenating) check the render's text cap and memory before
// they build it, so that a tiny template cannot ask for gigabytes. Each case
// fits the text cap when it is smaller than the cap and fails when larger;
// the sizes are worked out by hand from the template.
TEST(EngineHostileInput, TextGrowingBuiltinsStopAtTheTextCap) {
    struct Case {
        const char *source;
        const char *expected;  // the output, or empty when the render must fail
    };
    // Text cap: 1000 UTF-16 code units.
    const Case cases[] = {
        {"{{ '%990d'|format(1)|length }}", "990"},
        {"{{ '%5000d'|format(1)|length }}", ""},
        {"{{ '%-5000s'|format('x')|length }}", ""},
        {"{{ '%s%s'|format('x' * 600, 'y' * 600)|length }}", ""},
        // 10 lines of "a": 9 of them indented by 50, 20 + 450 code units.
        {"{{ ('a\\n' * 10)|indent(50)|length }}", "469"},
        {"{{ ('a\\n' * 100)|indent(100)|length }}", ""},
        {"{{ ('a\\n' * 100)|indent(' ' * 100, first=true)|length }}", ""},
        {"{{ ('\\n' * 100)|indent(100, blank=true)|length }}", ""},
        {"{{ 'x'|center(999)|length }}", "999"},
        {"{{ 'x'|center(5000)|length }}", ""},
        {"{{ ['x' * 400, 'y' * 400, 'z' * 400]|join|length }}", ""},
        {"{{ ['a', 'b']|join('-' * 2000)|length }}", ""},
        {"{{ ('x' * 10)|replace('x', 'y' * 200)|length }}", ""},
        {"{{ ('x' * 10)|replace('', 'y' * 200)|length }}", ""},
        {"{{ ('x' * 600 + 'y' * 600)|length }}", ""},
        {"{{ ('x' * 600 ~ 'y' * 600)|length }}", ""},
    };
    Environment env = templating::TemplateEvaluator::makeEnvironment({});
    env.limits.maxOutputSize = 1000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source);
        const bool fails = *c.expected == 0;
        try {
            const QString out = env.renderSource(QString::fromUtf8(c.source), {});
            EXPECT_FALSE(fails) << "rendered " << out.toStdString();
            if (!fails) {
                EXPECT_EQ(out.toStdString(), c.expected);
            }
        } catch (const TemplateError &e) {
            EXPECT_TRUE(fails) << e.message().toStdString();
            EXPECT_EQ(e.message(), QStringLiteral("output too large"));
        }
    }
}

// The text cap bounds the whole output, to the unit: an output of exactly
// the cap is given, one unit more is refused, and no write, however large
// or late in the render, takes the output past it (each write alone under
// the cap, a value from the context far over it, a captured block written
// twice, a printed list).
TEST(EngineHostileInput, TheOutputIsRefusedOneUnitPastTheCap) {
    struct Case {
        std::string source;
        bool fits;
    };
    const Case cases[] = {
        {std::string(1000, 'x'), true},
        {std::string(1001, 'x'), false},
        {"{{ 'x' * 1000 }}", true},
        {"{{ 'x' * 1001 }}", false},
        {"ab{{ 'x' * 998 }}", true},
        {"ab{{ 'x' * 999 }}", false},
        {"{{ 'x' * 999 }}{{ 'y' }}", true},
        {"{{ 'x' * 999 }}{{ 'yy' }}", false},
        {"{{ 'x' * 600 }}{{ 'y' * 600 }}", false},
        {"{% for i in range(10) %}{{ 'x' * 100 }}{% endfor %}", true},
        {"{% for i in range(11) %}{{ 'x' * 100 }}{% endfor %}", false},
        {"{{ big[:1000] }}", true},
        {"{{ big }}", false},
        {"x{{ big[:999] }}", true},
        {"x{{ big[:1000] }}", false},
        {"{% set s %}{{ 'x' * 500 }}{% endset %}{{ s }}{{ s }}", true},
        {"{% set s %}{{ 'x' * 501 }}{% endset %}{{ s }}{{ s }}", false},
        // "['" and "']" around the text.
        {"{{ ['x' * 996] }}", true},
        {"{{ ['x' * 997] }}", false},
    };
    Environment env = templating::TemplateEvaluator::makeEnvironment({});
    env.limits.maxOutputSize = 1000;
    const QHash<QString, Value> context{{QStringLiteral("big"), Value(QString(1 << 20, u'z'))}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source.substr(0, 80));
        try {
            const QString out = env.renderSource(QString::fromStdString(c.source), context);
            EXPECT_TRUE(c.fits) << "rendered " << out.size() << " units";
            EXPECT_LE(out.size(), 1000);
        } catch (const TemplateError &e) {
            EXPECT_FALSE(c.fits) << e.message().toStdString();
            EXPECT_EQ(e.message(), QStringLiteral("output too large"));
        }
    }
}

// indent's width is held against the caps before the indentation is made,
// also when no line is indented and the width would not show: a width over
// the text cap is refused, one at it is not, and one far beyond the memory
// cap fails with the memory error instead of taking the memory first.
TEST(EngineHostileInput, IndentChecksItsWidthBeforeBuildingTheIndentation) {
    Environment env = templating::TemplateEvaluator::makeEnvironment({});
    env.limits.maxOutputSize = 1000;
    EXPECT_EQ(env.renderSource(QStringLiteral("{{ 'a'|indent(1000) }}"), {}), QStringLiteral("a"));
    for (const char *source : {"{{ 'a'|indent(1001) }}", "{{ 'a\\n'|indent(1001) }}"}) {
        SCOPED_TRACE(source);
        try {
            env.renderSource(QString::fromUtf8(source), {});
            ADD_FAILURE() << "rendered";
        } catch (const TemplateError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("output too large"));
        }
    }

    env.limits.maxOutputSize = qsizetype(1) << 40;
    env.limits.maxMemory = 8 << 20;
    try {
        env.renderSource(QStringLiteral("{{ 'a'|indent(100000000) }}"), {});
        ADD_FAILURE() << "rendered";
    } catch (const TemplateError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("memory limit exceeded"))) << e.message().toStdString();
    }
}

// With a text cap far above the memory cap, the memory cap answers first and
// before the text is made; the examples that once grew to gigabytes end with
// the engine's error under the evaluator's own caps.
TEST(EngineHostileInput, TextGrowingBuiltinsStopAtTheMemoryCap) {
    const char *sources[] = {
        "{{ '%100000000d'|format(1)|length }}",
        "{{ ('a\\n' * 100000)|indent(1000)|length }}",
        "{{ 'x'|center(100000000)|length }}",
    };
    Environment env = templating::TemplateEvaluator::makeEnvironment({});
    env.limits.maxOutputSize = qsizetype(1) << 40;
    env.limits.maxMemory = 8 << 20;
    for (const char *source : sources) {
        SCOPED_TRACE(source);
        EXPECT_THROW(
            {
                try {
                    env.renderSource(QString::fromUtf8(source), {});
                } catch (const TemplateError &e) {
                    EXPECT_TRUE(e.message().startsWith(QStringLiteral("memory limit exceeded"))) << e.message().toStdString();
                    throw;
                }
            },
            TemplateError);
    }
    const Environment standard = templating::TemplateEvaluator::makeEnvironment({});
    for (const char *source : {"{{ \"%999999999d\"|format(1)|length }}", "{{ (\"a\\n\" * 1000000)|indent(1000) }}"}) {
        SCOPED_TRACE(source);
        EXPECT_THROW(standard.renderSource(QString::fromUtf8(source), {}), TemplateError);
    }
}

// The same table through the Python engine configured alike: outputs must be
// identical, and a case that fails here must fail there.
TEST(EngineDifferential, MatchesPythonReference) {
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) GTEST_SKIP() << "python3 not installed";
    QProcess probe;
    probe.start(python, {QStringLiteral("-c"), QStringLiteral("import jinja2")});
    probe.waitForFinished(30000);
    if (probe.exitCode() != 0) GTEST_SKIP() << "python3-jinja2 not installed";

    nlohmann::json request = nlohmann::json::array();
    for (const auto &c : engineCases())
        request.push_back({{"source", c.source}, {"context", nlohmann::json::parse(c.context)}, {"templates", nlohmann::json::parse(c.templates)}});
    QProcess py;
    py.start(python, {QStringLiteral(VELTRA_TEST_DATA_DIR "/jinja_reference.py")});
    ASSERT_TRUE(py.waitForStarted(30000));
    py.write(QByteArray::fromStdString(request.dump()));
    py.closeWriteChannel();
    ASSERT_TRUE(py.waitForFinished(120000));
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    const auto answers = nlohmann::json::parse(py.readAllStandardOutput().toStdString());
    ASSERT_EQ(answers.size(), engineCases().size());
    for (size_t i = 0; i < answers.size(); ++i) {
        const auto &c = engineCases()[i];
        const Outcome ours = renderCase(c.source, c.context, c.templates);
        const bool theirsOk = answers[i]["ok"].get<bool>();
        const std::string theirs = answers[i]["output"].get<std::string>();
        EXPECT_EQ(ours.ok, theirsOk) << c.name << ": ours " << ours.output.toStdString() << " | reference " << theirs;
        if (ours.ok && theirsOk) {
            EXPECT_EQ(ours.output.toStdString(), theirs) << c.name;
        }
    }
}

}  // namespace
}  // namespace templating::jinja::testing
