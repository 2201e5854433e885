#include "json_readers/bounded_json.h"

#include <gtest/gtest.h>

#include <string>

namespace json_readers {
namespace {

// `levels` arrays inside one another around `core`.
std::string nestedArrays(int levels, const std::string &core = "1") {
    return std::string(static_cast<std::size_t>(levels), '[') + core + std::string(static_cast<std::size_t>(levels), ']');
}

// `levels` objects {"k": ...} inside one another.
std::string nestedObjects(int levels) {
    std::string s;
    for (int i = 0; i < levels; ++i) s += "{\"k\":";
    s += "0";
    s += std::string(static_cast<std::size_t>(levels), '}');
    return s;
}

// One array holding `count` empty arrays side by side, after some blanks.
std::string shallowSiblings(int count) {
    std::string s = "[";
    s.append(4000, ' ');
    for (int i = 0; i < count; ++i) s.append(i ? ",[]" : "[]");
    s.push_back(']');
    return s;
}

bool refusedAsNotJson(const std::string &text) {
    try {
        (void)parseBoundedJson(text);
    } catch (const nlohmann::ordered_json::parse_error &) {
        return true;
    }
    return false;
}

TEST(BoundedJson, TextsWithinTheBoundParseAndDeeperOnesAreNotJson) {
    struct Case {
        const char *name;
        std::string text;
        bool refused;
    };
    const Case cases[] = {
        {"512 arrays", nestedArrays(512), false},
        {"513 arrays", nestedArrays(513), true},
        {"512 objects", nestedObjects(512), false},
        {"513 objects", nestedObjects(513), true},
        {"objects and arrays mixed, 512", "{\"a\":" + nestedArrays(511) + "}", false},
        {"objects and arrays mixed, 513", "{\"a\":" + nestedArrays(512) + "}", true},
        // Siblings do not add up: depth is nesting, not a count of brackets.
        {"many shallow siblings", shallowSiblings(2000), false},
        // Brackets inside strings are text, an escaped quote does not end one.
        {"brackets in a string", "[\"" + std::string(5000, '[') + "\"]", false},
        {"escaped quote before brackets", "[\"\\\"" + std::string(5000, '{') + "\"]", false},
        {"escaped backslash ends the string", "[\"\\\\\"," + nestedArrays(512) + "]", true},
        // About 90 000 levels, 400 KB: refused, never a stack overflow.
        {"90 000 levels", nestedArrays(90000, std::string(220000, ' ') + "0"), true},
        {"90 000 levels, never closed", std::string(90000, '['), true},
        {"not JSON at all", "{", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusedAsNotJson(c.text), c.refused);
    }
}

TEST(BoundedJson, TheOffendingBracketIsReported) {
    EXPECT_EQ(jsonDepthExceededAt(nestedArrays(3), 3), std::nullopt);
    EXPECT_EQ(jsonDepthExceededAt(nestedArrays(4), 3), std::size_t(3));
    EXPECT_EQ(jsonDepthExceededAt("[\"]]]\",[[[]]]]", 3), std::size_t(9)); // 0 [, 1-5 the string, 6 a comma, 7 8 9 [
    // The deepest accepted value survives what readers do with it.
    const nlohmann::ordered_json value = parseBoundedJson(QByteArray::fromStdString(nestedArrays(maxJsonDepth)));
    const nlohmann::ordered_json copy = value;
    EXPECT_EQ(copy.dump(), nestedArrays(maxJsonDepth));
}

}  // namespace
}  // namespace json_readers
