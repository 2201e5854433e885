/*
 * Helpers that let highlighting tests compare runs of styled text column by column. expectSpan
 * looks up each column with styleAt and compares it, as text from describe, with an expected style
 * that styleOf can build from a HighlightData laid over baseStyle.
 */
#pragma once

#include "code_editor/src/highlight/highlight_dump.h"
#include "code_editor/highlight/highlighter.h"
#include "code_editor/theme/editor_fonts.h"

#include <gtest/gtest.h>

#include <QString>

#include <optional>
#include <ostream>

namespace code_editor::test {

inline const TextStyle& baseStyle()
{
    static const TextStyle base = ligatureCodeStyle();
    return base;
}

// The resolved style of column `column`, found by walking the runs.
inline std::optional<TextStyle> styleAt(const QList<StyledRun>& runs, qsizetype column)
{
    qsizetype at = 0;
    for (const StyledRun& run : runs) {
        // `at` is the column where the run starts. With runs of 2 and 3 characters, column 2 fails
        // 2 < 0 + 2, then passes 2 < 2 + 3: it belongs to the second run.
        if (column < at + run.text.size()) {
            return run.style;
        }
        at += run.text.size();
    }
    return std::nullopt;
}

// The style a fully set HighlightData gives over the base style.
inline TextStyle styleOf(const HighlightData& d)
{
    TextStyle s = baseStyle();
    s.color = d.foreground.value_or(s.color);
    s.backgroundColor = d.background.value_or(s.backgroundColor);
    s.fontWeight = d.weight.value_or(s.fontWeight);
    if (d.style) {
        s.italic = *d.style == FontStyle::italic;
    }
    s.underline = d.underline;
    return s;
}

inline std::string describe(const TextStyle& s)
{
    // Font family and size are left out, so expectSpan does not compare them.
    return QStringLiteral("fg=%1 bg=%2 w=%3 i=%4 u=%5")
        .arg(s.color, 8, 16, QLatin1Char('0'))
        .arg(s.backgroundColor, 8, 16, QLatin1Char('0'))
        .arg(s.fontWeight)
        .arg(s.italic)
        .arg(s.underline)
        .toStdString();
}

// Every column of [first, last] has exactly `expected`.
inline void expectSpan(const QList<StyledRun>& runs, int first, int last, const TextStyle& expected,
                       const QString& line)
{
    for (int c = first; c <= last; ++c) {
        const auto got = styleAt(runs, c);
        // Guards the dereference below; a failure returns from this function only, and the calling
        // test goes on.
        ASSERT_TRUE(got.has_value()) << "column " << c << " of \"" << line.toStdString() << "\"";
        // The added space makes at(c) valid for the column just past the line's end.
        EXPECT_EQ(describe(*got), describe(expected))
            << "column " << c << " ('" << QString(line + u' ').at(c).toLatin1() << "') of \"" << line.toStdString()
            << "\"";
    }
}

inline QString joinedText(const QList<StyledRun>& runs)
{
    QString text;
    for (const StyledRun& run : runs) {
        text += run.text;
    }
    return text;
}

} // namespace code_editor::test
