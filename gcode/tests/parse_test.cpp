#include "qt_printers.h"
#include "gcode/exceptions.h"
#include "gcode/instruction.h"
#include "gcode/line_parser.h"

#include <gtest/gtest.h>

namespace gcode {
namespace {

QString _words(const QString &code) {
    QStringList out;
    for (const Word &w : Instruction::parseLine(LineInfo{0, code})) {
        out << w.letter + QLatin1Char('=') + w.number;
    }
    return out.join(QLatin1Char(' '));
}

TEST(ParseLineTest, SplitsWords) {
    struct Case {
        const char *code;
        const char *words;
    } cases[] = {
        {"G1 X10 Y-2.5 F500", "G=1 X=10 Y=-2.5 F=500"},
        {"  g01x+.5y5.  ", "G=01 X=+.5 Y=5."},
        {"GX10", "GX=10"},
        {"G 1 X1 0", "G=1 X=10"},
        {"10 G1", "G=1"},  // a number without a letter is dropped
        {"G1 (comment X5) X3", "G=1 X=3"},
        {"G1 ((nested) X4", "G=1 X=4"},
        {"G1 X2 (open to the end", "G=1 X=2"},
        {"", ""},
        {"   ", ""},
        {"'G1 X5", ""},
        {":100", ""},
        {"O1234", ""},
        {"%", ""},
        {"G1 X1\r", "G=1 X=1"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(_words(QString::fromLatin1(c.code)), QString::fromLatin1(c.words)) << c.code;
    }
    // Full case mapping: "ß" becomes "SS", a two-letter word.
    EXPECT_EQ(_words(QStringLiteral("ß5")), "SS=5");
}

TEST(ParseLineTest, GrammarErrorsCarryTheLine) {
    struct Case {
        const char *code;
        const char *message;
    } cases[] = {
        {"G1 X", "unmatched word"},
        {"G1 X(5)", "unmatched word"},
        {"(A(B)C)", "unmatched word"},
        {"G1 X5)", "unmatched parenthesis"},
        {"G1 X5 #1", "Unknown character \"#\""},
        {"G1\tX5", "Unknown character \"\t\""},
        {"G1 X5 ; note", "Unknown character \";\""},
        {"G1 Xé", "Unknown character \"É\""},
    };
    for (const Case &c : cases) {
        try {
            Instruction::parseLine(LineInfo{6, QString::fromUtf8(c.code)});
            ADD_FAILURE() << "no error for " << c.code;
        } catch (const InstructionException &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message)) << c.code;
            EXPECT_EQ(e.info().line, 6);
            EXPECT_EQ(e.info().code, QString::fromUtf8(c.code));
        }
    }
}

TEST(ParseLineTest, NumbersParseOnlyInTheirGrammar) {
    const LineInfo info{2, QStringLiteral("X")};
    struct Good {
        const char *text;
        double value;
    } good[] = {{"5", 5}, {"-2.5", -2.5}, {"+.5", 0.5}, {"5.", 5}, {"007", 7}, {"-0", -0.0}};
    for (const Good &g : good) {
        EXPECT_EQ(parseNumber(QString::fromLatin1(g.text), info), g.value) << g.text;
    }
    EXPECT_EQ(parseNumber(QString(400, u'9'), info), HUGE_VAL);
    EXPECT_EQ(parseNumber(QStringLiteral("0.") + QString(400, u'0') + QStringLiteral("1"), info), 0.0);
    for (const char *bad : {"1.2.3", "-", ".", "+-1", "5-", ""}) {
        try {
            parseNumber(QString::fromLatin1(bad), info);
            ADD_FAILURE() << "no error for " << bad;
        } catch (const InstructionException &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Invalid number \"") + QString::fromLatin1(bad) + u'"');
            EXPECT_EQ(e.info().line, 2);
        }
    }
}

TEST(ParseLineTest, LineInfoAndErrorTextForms) {
    const LineInfo info{2, QStringLiteral("G3 X5 Y5")};
    EXPECT_EQ(info.toString(), "line 3: G3 X5 Y5");
    EXPECT_EQ(InstructionException(info, QStringLiteral("Too many actions")).toString(),
              "InstructionError: Too many actions");
    EXPECT_EQ(InvalidParameterException(info, QString()).toString(), "InvalidParameterError: line 3: G3 X5 Y5");
    EXPECT_EQ(qHash(info), ::qHash(2) ^ ::qHash(info.code));
    EXPECT_NE(info, (LineInfo{2, QStringLiteral("G3 X5 Y6")}));
}

}  // namespace
}  // namespace gcode
