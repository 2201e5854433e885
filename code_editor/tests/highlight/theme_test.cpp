/*
 * Checks the text sizes an EditorTheme derives from its font size, a few fixed colours, and that
 * the embedded font serves both the ligature and the no-ligature style. The theme sizes are tested
 * on objects built by themeWith. The font tests call registerEditorFonts first, because matching
 * and shaping need the font in Qt's database.
 */
#include "code_editor/src/theme/editor_colors.h"
#include "code_editor/theme/editor_fonts.h"
#include "code_editor/theme/editor_theme.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <QStringList>

#include <optional>

using namespace code_editor;

namespace {

EditorTheme themeWith(std::optional<double> fontSize, int tabSize = 4)
{
    return EditorTheme(Brightness::light, 0x0D323130, true, true, false, fontSize, tabSize, true,
                       ligatureCodeStyle(), EditorTheme::defaultNumberTextStyle());
}

} // namespace

TEST(EditorTheme, DerivedCodeAndNumberSizes)
{
    struct Case {
        std::optional<double> fontSize;
        double code;
        double number;
    };
    // An unset size and 13 give the same code size but different number sizes, 11 and 9, so the
    // two are not interchangeable. 20 gives 20 - 4 = 16, while 12.5 and 10 are expected to stay
    // unreduced.
    const Case cases[] = {
        {std::nullopt, 13, 11},
        {20, 20, 16},
        {13, 13, 9},
        {12.5, 12.5, 12.5},
        {10, 10, 10},
    };
    for (const Case& c : cases) {
        const EditorTheme theme = themeWith(c.fontSize);
        EXPECT_EQ(theme.codeStyle().fontSize, c.code) << c.fontSize.value_or(-1);
        EXPECT_EQ(theme.numberStyle().fontSize, c.number) << c.fontSize.value_or(-1);
        // Only the size changes.
        EXPECT_EQ(theme.codeStyle().fontFamily, kLigatureFontFamily);
        EXPECT_EQ(theme.numberStyle().fontFamily, kLigatureFontFamily);
    }
    EXPECT_EQ(themeWith(std::nullopt, 0).tabSize(), 1);
}

TEST(EditorTheme, GreyScaleAndFixedColours)
{
    EXPECT_EQ(editor_colors::grey(10), 0xFFFAF9F8u);
    EXPECT_EQ(editor_colors::grey(160), 0xFF323130u);
    EXPECT_EQ(editor_colors::grey(220), 0xFF11100Fu);
    EXPECT_EQ(editor_colors::kFindMatchDark, 0x45AC3EBEu);
}

TEST(EditorFonts, EmbeddedJetBrainsMonoBacksBothFamilies)
{
    ASSERT_TRUE(registerEditorFonts());
    EXPECT_TRUE(registerEditorFonts()); // idempotent
    EXPECT_TRUE(QFontDatabase::families().contains(QStringLiteral("JetBrains Mono")));
    for (const TextStyle& style : {ligatureCodeStyle(), noLigatureCodeStyle()}) {
        const QFont font = fontForStyle(style);
        // QFontInfo reports the font actually matched, so a silent fallback fails here;
        // QFont::family would only repeat the requested name.
        EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("JetBrains Mono"));
        EXPECT_TRUE(QFontInfo(font).fixedPitch());
        EXPECT_EQ(font.pointSizeF(), 13);
    }
    // The requested name stays as it is; only the substitution table leads it to the embedded
    // font.
    EXPECT_EQ(QFont(kNoLigatureFontFamily).family(), kNoLigatureFontFamily);
    EXPECT_EQ(QFont::substitute(kNoLigatureFontFamily).compare(u"JetBrains Mono", Qt::CaseInsensitive), 0);
}

// "Show ligatures" off: every character keeps its own glyph (the font's cmap
// glyph, no contextual substitution), where the ligature face draws "==",
// "<=", ">=" and "->" as joined forms.
TEST(EditorFonts, TheNoLigatureFaceDrawsEachCharacterAsItself)
{
    ASSERT_TRUE(registerEditorFonts());
    const auto shapedGlyphs = [](const TextStyle& style, const QString& text) {
        QTextLayout layout(text, fontForStyle(style));
        // Glyph runs are taken from laid-out lines, so without createLine between begin and end
        // the list would be empty.
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        QList<quint32> glyphs;
        for (const QGlyphRun& run : layout.glyphRuns())
            glyphs += run.glyphIndexes();
        return glyphs;
    };
    for (const QString& text : {QStringLiteral("a == b"), QStringLiteral("X<=5"), QStringLiteral("Y>=2"),
                                QStringLiteral("!= ->"), QStringLiteral("N10 G01 X==Y")}) {
        // This lookup maps characters to glyphs without shaping, so it equals the shaped list only
        // when nothing was substituted. Both styles resolve to the same family, which makes its
        // indexes a fair reference for either.
        const QRawFont raw = QRawFont::fromFont(fontForStyle(noLigatureCodeStyle()));
        const QList<quint32> plain = raw.glyphIndexesForString(text);
        EXPECT_EQ(shapedGlyphs(noLigatureCodeStyle(), text), plain) << text.toStdString();
        // The ligature face does join them, or the check above proves nothing.
        EXPECT_NE(shapedGlyphs(ligatureCodeStyle(), text), plain) << text.toStdString();
    }
}
