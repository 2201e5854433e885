/*
 * Compares each scanner with a regular expression on 30000 random lines of up to 24 characters.
 * The yes-or-no scanners must agree with hasMatch(), and the two that return a position must agree
 * with the end of the match. A failure prints the line that caused it, and the test stops there.
 */
#include "gtools/renumber_patterns.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <random>

using namespace gtools::renumber_patterns;

namespace {

// The scanners stand in for these expressions; random lines over the
// characters the expressions care about must get the same answers.
TEST(RenumberPatterns, AgreeWithTheExpressions)
{
    const QRegularExpression header(QStringLiteral("^\\s*(N\\d+)?\\s*[:O]\\d+.*"),
                                    QRegularExpression::MultilineOption);
    const QRegularExpression sep(QStringLiteral("^\\s*%{1,2}\\s*(\\(.*\\))?\\s*$"));
    const QRegularExpression number(QStringLiteral("^N([\\d]+)\\s*"));
    const QRegularExpression dynamic(QStringLiteral(".*(M97|M99\\s*P\\d+|GOTO|G70|G71|G72|G73).*"),
                                     QRegularExpression::CaseInsensitiveOption);
    const QRegularExpression comment(QStringLiteral("^\\s*\\(.*\\)\\s*$"));
    const QRegularExpression skip(QStringLiteral("^/[1-9]?\\s*"));

    // The no-break space is there because \s does not match it without the Unicode properties
    // option, so a scanner must not take it for a blank.
    const QString alphabet = QStringLiteral(" \t\vNnO:%()19730MmPpGgTtoX/\u00a0");
    // A fixed seed makes a failing line come up again on the next run.
    std::mt19937 rng(7);
    for (int round = 0; round < 30000; ++round) {
        QString t;
        // Up to three times the eight characters the scanners test at once.
        const int n = std::uniform_int_distribution<int>(0, 24)(rng);
        for (int k = 0; k < n; ++k)
            t += alphabet[std::uniform_int_distribution<qsizetype>(0, alphabet.size() - 1)(rng)];
        SCOPED_TRACE(t.toStdString());
        ASSERT_EQ(isProgramHeader(t), header.match(t).hasMatch());
        ASSERT_EQ(isProgramSep(t), sep.match(t).hasMatch());
        const auto m = number.match(t);
        // 0 can stand for no match, since a match takes at least N and a digit: "N19 G" gives 4,
        // the blank included.
        ASSERT_EQ(blockNumberEnd(t), m.hasMatch() ? m.capturedEnd() : 0);
        ASSERT_EQ(hasDynamicRef(t), dynamic.match(t).hasMatch());
        ASSERT_EQ(isCommentLine(t), comment.match(t).hasMatch());
        const auto s = skip.match(t);
        ASSERT_EQ(blockSkipEnd(t), s.hasMatch() ? s.capturedEnd() : 0);
    }
}

}  // namespace
