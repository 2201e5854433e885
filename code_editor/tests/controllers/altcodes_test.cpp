#include "code_editor/src/charcode/altcodes.h"

#include <gtest/gtest.h>

using namespace code_editor;

TEST(AltCodes, Table)
{
    struct Case {
        const char* code;
        std::optional<QString> text;
    };
    const Case cases[] = {
        {"65", QStringLiteral("A")},
        {"130", QStringLiteral("\u00e9")},
        {"0233", QStringLiteral("\u00e9")},
        {"233", QStringLiteral("\u00da")},
        {"240", QStringLiteral("-")},
        {"173", QStringLiteral("\u00a1")},
        {"0173", std::nullopt},
        {"0128", QStringLiteral("\u20ac")},
        {"127", QStringLiteral("\u2302")},
        {"0127", std::nullopt},
        {"1", QStringLiteral("\u263a")},
        {"31", QStringLiteral("\u25bc")},
        {"32", QStringLiteral(" ")},
        {"255", QStringLiteral("\u00a0")},
        {"0129", QStringLiteral("\u0081")},
        {"0157", QStringLiteral("\u009d")},
        {"065", std::nullopt},
        {"256", std::nullopt},
        {"0", std::nullopt},
        {"0031", std::nullopt},
        {"00065", std::nullopt},
    };
    // The code is streamed into the message so that a failure names its row.
    for (const Case& c : cases)
        EXPECT_EQ(AltCodes::from(QString::fromLatin1(c.code)), c.text) << c.code;
    // The total fits 1 to 255 without a zero, plus 0032 to 0255 less 0127 and 0173: 255 + 222 =
    // 477.
    EXPECT_EQ(AltCodes::size(), 477);
}
