/*
 * Pins down how templates and their variables are read from JSON, written back, copied and turned
 * into typed values. Reading is lenient towards missing keys and most wrong scalar types but
 * refuses a few shapes outright, while writing has one exact form. The two sides depend on each
 * other, since whatever the writer produces must be accepted by the reader. Variable values stay
 * text in the record and become typed only through computedValue(), with withValue() as the way
 * back.
 */
#include "templating/template.h"

#include <gtest/gtest.h>

namespace templating {
namespace {

// Throws on malformed JSON, so an error in a test's own text shows up before the reader is called.
Json parse(const char *text) { return Json::parse(text); }

TEST(TemplateFromJson, ReadsLeniently) {
    struct Case {
        const char *json;
        TemplateType type;
        const char *id;
        const char *name;
        const char *code;
        size_t variables;
    };
    // Scalars of another type become their text, so 5 gives "5" and true gives "true". Type names
    // respect case: "Program" isn't recognised and falls back to component. Variables that aren't
    // a list count as none, but an empty object inside the list is a full entry with defaults.
    const Case cases[] = {
        {R"({"type":"program","id":"p","name":"P","variables":[],"code":"G0"})", TemplateType::program, "p", "P", "G0", 0},
        {R"({"id":"x"})", TemplateType::component, "x", "", "", 0},
        {R"({"type":"Program","id":5,"name":true,"variables":"nope","code":1.5})", TemplateType::component, "5", "true", "1.5", 0},
        {R"({"type":"component","variables":[{},{"name":"a"}]})", TemplateType::component, "", "", "", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        const Template t = Template::fromJson(QStringLiteral("f.veltratl"), parse(c.json));
        EXPECT_EQ(t.type(), c.type);
        EXPECT_EQ(t.id(), QString::fromUtf8(c.id));
        EXPECT_EQ(t.name(), QString::fromUtf8(c.name));
        EXPECT_EQ(t.code(), QString::fromUtf8(c.code));
        EXPECT_EQ(t.variables().size(), c.variables);
        // The file name comes from the argument, since the JSON has no key for it.
        EXPECT_EQ(t.file(), QStringLiteral("f.veltratl"));
    }
}

TEST(TemplateFromJson, RefusesWrongVariableEntries) {
    // An entry that isn't an object fails the whole template. So does a limit given as the whole
    // number 5 or as a boolean, although 5.0 and the text "7.5" are accepted in the next test.
    for (const char *json : {R"({"variables":[1]})", R"({"variables":[{"min":5}]})", R"({"variables":[{"max":true}]})"}) {
        SCOPED_TRACE(json);
        // Only the failure is fixed here, not the type of the exception.
        EXPECT_ANY_THROW(Template::fromJson(QStringLiteral("f"), parse(json)));
    }
}

TEST(VariableFromJson, ReadsEachKeyLeniently) {
    const Variable none = Variable::fromJson(parse("{}"));
    EXPECT_EQ(none.type, VariableType::text);
    EXPECT_EQ(none.defaultValue, std::nullopt);
    EXPECT_FALSE(none.required);
    // A missing list reads as an empty list, not as null, which decides what the round trip
    // further down can expect.
    EXPECT_EQ(none.enumValues, QStringList());
    EXPECT_EQ(none.min, std::nullopt);

    // Mixes the forms that are converted: the number 3 becomes the text "3", the text "true"
    // becomes a set flag and "7.5" a number. One entry that isn't text, the 1 in enumValues,
    // empties the whole list instead of being dropped alone.
    const Variable v = Variable::fromJson(parse(
        R"({"name":12,"description":"D","type":"double","defaultValue":3,"required":"true","value":"x","enumValues":["a",1],"min":5.0,"max":"7.5"})"));
    EXPECT_EQ(v.name, QStringLiteral("12"));
    EXPECT_EQ(v.type, VariableType::double_);
    EXPECT_EQ(v.defaultValue, QStringLiteral("3"));
    EXPECT_TRUE(v.required);
    EXPECT_EQ(v.enumValues, QStringList());
    EXPECT_EQ(v.min, 5.0);
    EXPECT_EQ(v.max, 7.5);

    // For this flag the number 1 isn't true, and a limit whose text isn't a number is left unset
    // without an error.
    EXPECT_FALSE(Variable::fromJson(parse(R"({"required":1})")).required);
    EXPECT_EQ(Variable::fromJson(parse(R"({"min":"abc"})")).min, std::nullopt);
    EXPECT_EQ(Variable::fromJson(parse(R"({"type":"INT"})")).type, VariableType::text);
    EXPECT_EQ(Variable::fromJson(parse(R"({"enumValues":["a","b"]})")).enumValues, (QStringList{"a", "b"}));
}

TEST(TemplateToJson, WritesKeysInOrderAndReadsBackEqual) {
    Variable a;
    a.name = QStringLiteral("dia");
    a.description = QStringLiteral("Diamètre");
    a.type = VariableType::double_;
    a.defaultValue = QStringLiteral("10");
    a.required = true;
    a.value = QStringLiteral("12.5");
    a.enumValues = QStringList{QStringLiteral("10"), QStringLiteral("12.5")};
    a.min = 5.0;
    a.max = 20.0;
    Variable b;  // nulls everywhere they are allowed
    b.name = QStringLiteral("n");
    b.type = VariableType::int_;
    const Template t(TemplateType::program, QStringLiteral("drill"), QStringLiteral("Perçage"), {a, b},
                     QStringLiteral("G0 X{{ dia }}\nM30"), QStringLiteral("file.veltratl"));

    const QByteArray text = templateFileText(t);
    // Compares every byte, so key order, the absence of spaces and accented letters written as
    // plain UTF-8 all matter. Limits keep their fraction as 5.0, because a bare 5 would be refused
    // on reading. The file name isn't written.
    EXPECT_EQ(text.toStdString(),
              std::string(R"({"type":"program","id":"drill","name":"Perçage","variables":[)"
                          R"({"name":"dia","description":"Diamètre","type":"double","defaultValue":"10","required":true,"value":"12.5","enumValues":["10","12.5"],"min":5.0,"max":20.0},)"
                          R"({"name":"n","description":"","type":"int","defaultValue":null,"required":false,"value":"","enumValues":null,"min":null,"max":null}],)"
                          R"("code":"G0 X{{ dia }}\nM30"})"));

    const Template back = Template::fromJson(QStringLiteral("file.veltratl"), Json::parse(text.toStdString()));
    // A null enumValues reads as an empty list and is written back as [].
    Template expected = t.copyWith({});
    std::vector<Variable> vars = t.variables();
    // Index 1 is b, the variable saved with null enumValues; it is the only difference expected
    // after the round trip.
    vars[1].enumValues = QStringList();
    expected = t.copyWith({.variables = vars});
    EXPECT_EQ(back, expected);
    EXPECT_TRUE(QString::fromUtf8(templateFileText(back)).contains(QStringLiteral("\"enumValues\":[]")));
}

TEST(TemplateCopyWith, ReplacesOnlyGivenFields) {
    const Template t(TemplateType::component, QStringLiteral("a"), QStringLiteral("A"), {}, QStringLiteral("x"));
    const Template c = t.copyWith({.code = QStringLiteral("y"), .file = std::optional<QString>(QStringLiteral("f"))});
    EXPECT_EQ(c.code(), QStringLiteral("y"));
    EXPECT_EQ(c.file(), QStringLiteral("f"));
    EXPECT_EQ(c.id(), QStringLiteral("a"));
    EXPECT_EQ(c.type(), TemplateType::component);
    // Giving an empty file name clears it, while leaving the field out keeps the old one. The
    // field therefore has to tell "not given" from "given as empty".
    EXPECT_EQ(c.copyWith({.file = std::optional<QString>()}).file(), std::nullopt);
}

TEST(VariableComputedValue, FollowsTheTypeTable) {
    struct Case {
        VariableType type;
        const char *value;
        jinja::Value expected;
    };
    // Empty text gives the zero of its type, and text that can't be read gives undefined, not an
    // error. Fractions are cut towards zero, so -3.9 becomes -3 where rounding down would give -4.
    // The value 9007199254740993 is 2^53 + 1, which a double can't hold; going through one would
    // return a number ending in 992.
    const Case cases[] = {
        {VariableType::text, "", jinja::Value(QString())},
        {VariableType::text, " a ", jinja::Value(QStringLiteral(" a "))},
        {VariableType::int_, "", jinja::Value(0)},
        {VariableType::int_, "3.9", jinja::Value(3)},
        {VariableType::int_, "-3.9", jinja::Value(-3)},
        {VariableType::int_, "9007199254740993", jinja::Value(std::int64_t(9007199254740993LL))},
        {VariableType::int_, "abc", jinja::Value::undefined()},
        {VariableType::double_, "", jinja::Value(0.0)},
        {VariableType::double_, "2.5", jinja::Value(2.5)},
        {VariableType::double_, "1e3", jinja::Value(1000.0)},
        {VariableType::double_, "x1", jinja::Value::undefined()},
        {VariableType::bool_, "", jinja::Value(false)},
        {VariableType::bool_, "true", jinja::Value(true)},
        {VariableType::bool_, "false", jinja::Value(false)},
        {VariableType::bool_, "TRUE", jinja::Value::undefined()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.value) + " as " + variableTypeName(c.type).toStdString());
        Variable v;
        v.name = QStringLiteral("v");
        v.type = c.type;
        v.value = QString::fromUtf8(c.value);
        const jinja::Value got = v.computedValue();
        // The kind is compared separately, so an int can't pass for a float even if == treats the
        // two as equal numbers.
        EXPECT_EQ(got.kind(), c.expected.kind());
        EXPECT_TRUE(got == c.expected) << got.toStr().toStdString();
    }
}

// Each call returns a changed copy and leaves v as it was, so every case starts with an empty
// description, which is filled from the name. The variable's type stays double_ whatever kind of
// value comes in, and the int 3 is stored as "3", not "3.0".
TEST(VariableWithValue, WritesTextFormAndFillsDescription) {
    Variable v;
    v.name = QStringLiteral("feed");
    v.type = VariableType::double_;
    const struct {
        jinja::Value in;
        const char *text;
    } cases[] = {{jinja::Value(true), "true"}, {jinja::Value(2.5), "2.5"}, {jinja::Value(3), "3"}, {jinja::Value("abc"), "abc"}};
    for (const auto &c : cases) {
        const Variable w = v.withValue(c.in);
        EXPECT_EQ(w.value, QString::fromUtf8(c.text));
        EXPECT_EQ(w.description, QStringLiteral("feed"));
        EXPECT_EQ(w.type, VariableType::double_);
    }
    v.description = QStringLiteral("Feed rate");
    // A description that is already there must win over the name.
    EXPECT_EQ(v.withValue(jinja::Value(1)).description, QStringLiteral("Feed rate"));
}

}  // namespace
}  // namespace templating
