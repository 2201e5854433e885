/*
 * Pins the rules of the lenient readers by feeding them small JSON texts. Texts and flags share
 * one table, since both readers start from the same text form; numbers, lists and enumerations
 * have tests of their own. Each covers accepted values as well as the fallbacks, and the
 * exceptions where a reader has them.
 */
#include "json_readers/settings_readers.h"

#include <gtest/gtest.h>


namespace json_readers {
namespace {

Json j(const char *text) { return Json::parse(text); }

TEST(SettingsReaders, TextAndFlagReaders) {
    struct Case {
        const char *json;
        std::optional<QString> stringN;
        std::optional<bool> boolN;
    };
    // Only the exact lower-case words count as flags, quoted or not; "TRUE", "yes" and 1 give
    // none.
    const Case cases[] = {
        {"null", std::nullopt, std::nullopt},
        {"\"abc\"", QStringLiteral("abc"), std::nullopt},
        {"12", QStringLiteral("12"), std::nullopt},
        {"2.5", QStringLiteral("2.5"), std::nullopt},
        {"5.0", QStringLiteral("5.0"), std::nullopt},
        {"true", QStringLiteral("true"), true},
        {"false", QStringLiteral("false"), false},
        {"\"true\"", QStringLiteral("true"), true},
        {"\"false\"", QStringLiteral("false"), false},
        {"\"TRUE\"", QStringLiteral("TRUE"), std::nullopt},
        {"\"yes\"", QStringLiteral("yes"), std::nullopt},
        {"1", QStringLiteral("1"), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        const Json v = j(c.json);
        EXPECT_EQ(settingsToStringN(v), c.stringN);
        EXPECT_EQ(settingsToString(v), c.stringN.value_or(QString()));
        EXPECT_EQ(settingsToBoolN(v), c.boolN);
        EXPECT_EQ(settingsToBool(v), c.boolN.value_or(false));
        // With a default of true, a stored false must still come out false; the default may fill
        // in only for none.
        EXPECT_EQ(settingsToBool(v, true), c.boolN.value_or(true));
    }
}

TEST(SettingsReaders, DoubleReader) {
    EXPECT_EQ(settingsToDoubleN(j("null")), std::nullopt);
    EXPECT_EQ(settingsToDoubleN(j("1.5")), 1.5);
    EXPECT_EQ(settingsToDoubleN(j("5.0")), 5.0);
    EXPECT_EQ(settingsToDoubleN(j("\"1.5\"")), 1.5);
    // Blanks around the number are trimmed before it is parsed, and an exponent is accepted.
    EXPECT_EQ(settingsToDoubleN(j("\" -2e3 \"")), -2000.0);
    EXPECT_EQ(settingsToDoubleN(j("\"abc\"")), std::nullopt);
    for (const char *refused : {"2", "-7", "true", "[]", "{}"}) {
        SCOPED_TRACE(refused);
        EXPECT_THROW(settingsToDoubleN(j(refused)), SettingsTypeError);
    }
}

TEST(SettingsReaders, ListReaders) {
    EXPECT_EQ(settingsToListString(j(R"(["a", "b"])")), (QStringList{"a", "b"}));
    EXPECT_EQ(settingsToListString(j(R"(["a", 1])")), QStringList());
    EXPECT_EQ(settingsToListString(j("null")), QStringList());
    EXPECT_EQ(settingsToListString(j("\"a\"")), QStringList());

    // Typed as std::function because the element type cannot be deduced from a bare lambda. A
    // missing "n" becomes null, which settingsToString reads as an empty text.
    const std::function<QString(const Json &)> name = [](const Json &o) { return settingsToString(o.value("n", Json())); };
    EXPECT_EQ(settingsToList(j(R"([{"n": "x"}, {"n": 2}, {}])"), name), (std::vector<QString>{"x", "2", ""}));
    EXPECT_TRUE(settingsToList(j(R"({"n": "x"})"), name).empty());
    EXPECT_TRUE(settingsToList(j("null"), name).empty());
    // The first element converts, but the 3 after it fails the whole call, so no partial list is
    // returned.
    EXPECT_THROW(settingsToList(j(R"([{"n": "x"}, 3])"), name), SettingsTypeError);
}

TEST(SettingsReaders, EnumReader) {
    enum class Kind { first, second };
    const std::vector<std::pair<Kind, QString>> values{{Kind::first, QStringLiteral("first")}, {Kind::second, QStringLiteral("second")}};
    EXPECT_EQ(settingsToEnum(values, j("\"second\"")), Kind::second);
    // Names are compared with their case, so "Second" matches nothing and the first value is the
    // fallback.
    EXPECT_EQ(settingsToEnum(values, j("\"Second\"")), Kind::first);
    // The optional is spelled out because E cannot be deduced from a plain Kind here.
    EXPECT_EQ(settingsToEnum(values, j("\"Second\""), std::optional<Kind>(Kind::second)), Kind::second);
    EXPECT_EQ(settingsToEnum(values, j("null"), std::optional<Kind>(Kind::second)), Kind::second);
    EXPECT_EQ(settingsToEnum(values, j("1")), Kind::first);
    EXPECT_THROW(settingsToEnum(std::vector<std::pair<Kind, QString>>{}, j("\"x\"")), SettingsStateError);
}

}  // namespace
}  // namespace json_readers
