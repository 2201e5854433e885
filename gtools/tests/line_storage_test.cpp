// What the rewrites of a whole document make of its storage: a program is
// held a byte a character, and a rewrite must neither widen the document's
// lines it reads nor hand back new lines in a costlier form; a line it
// leaves as it was is the source line again, sharing its text.
#include "gtools/gcode_formatter.h"
#include "gtools/gcode_renumber.h"

#include "code_editor/file/text_chunk.h"

#include <gtest/gtest.h>

#include <functional>

using namespace gtools;
using namespace code_editor;

namespace {

// Lines as the open path leaves them: narrow slices of one chunk.
std::vector<FileLine> narrowLines(const std::vector<const char*>& texts, ChunkWriter& writer)
{
    std::vector<FileLine> out;
    for (const char* t : texts)
        out.push_back(FileLine::fromLatin1(writer.addLatin1(QString::fromLatin1(t))));
    return out;
}

QStringList textsOf(const std::vector<FileLine>& lines)
{
    QStringList out;
    for (const auto& l : lines) {
        QString scratch;
        out << l.text(scratch);
    }
    return out;
}

} // namespace

TEST(LineStorage, RewritesKeepLinesNarrowAndShareTheUnchangedOnes)
{
    using Rewrite = std::function<std::vector<FileLine>(const std::vector<FileLine>&)>;
    const struct {
        const char* name;
        Rewrite run;
        QStringList expected;
        int unchanged;  // index of a line left as it was
    } cases[] = {
        {"machine",
         [](const auto& l) { return GCodeFormatter::machineLines(l, {true, true, false, false, false}).lines; },
         {"%", "N10G1X1.5 (A  B)", "M30"}, 2},
        {"readable", [](const auto& l) { return GCodeFormatter::humanLines(l, {false, true}); },
         {"%", "N10 G1 X1.5 (A  B)", "M30"}, 2},
        {"comments", [](const auto& l) { return GCodeFormatter::removeCommentLines(l, {true}).lines; },
         {"%", "N10 G1 X1.5 ", "M30"}, 2},
        {"editor comments", [](const auto& l) { return GCodeFormatter::removeEditorCommentLines(l).lines; },
         {"%", "N10 G1 X1.5 (A  B)", "M30"}, 2},
        {"renumbering",
         [](const auto& l) {
             return *GCodeRenumber::renumberLines(l, {RenumberFormatType::anc, 5, 5, true, false}).lines;
         },
         {"%", "N5 G1 X1.5 (A  B)", "N10 M30"}, 0},
        {"number removal",
         [](const auto& l) { return *GCodeRenumber::removeLines(l, {RenumberFormatType::anc}).lines; },
         {"%", "G1 X1.5 (A  B)", "M30"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChunkWriter writer(256);
        const std::vector<FileLine> source = narrowLines({"%", "N10 G1 X1.5 (A  B)", "M30"}, writer);
        const std::vector<FileLine> out = c.run(source);
        EXPECT_EQ(textsOf(out), c.expected);
        for (std::size_t i = 0; i < source.size(); ++i) {
            EXPECT_TRUE(source[i].isNarrow()) << "source line " << i << " was widened";
            EXPECT_TRUE(out[i].isNarrow()) << "new line " << i << " is wide";
        }
        EXPECT_TRUE(sharesStorage(out[size_t(c.unchanged)], source[size_t(c.unchanged)]));
    }
}

// Characters beyond Latin-1 keep their line wide and come through whole;
// the annotations of a rebuilt line are those of its source.
TEST(LineStorage, WideLinesAndAnnotationsComeThrough)
{
    ChunkWriter writer(256);
    std::vector<FileLine> source = narrowLines({"G1 X1 (A)"}, writer);
    // A string of its own (a literal has no shared storage to compare).
    source.emplace_back(QString::fromUtf8("G2 Y2 (\u03a9 1)"));
    source[0].setError(QStringLiteral("bad"));
    source[1].setHighlight(Argb(0xff00ff00));
    const auto out = GCodeFormatter::machineLines(source, {true, true, false, false, false}).lines;
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(textsOf(out), (QStringList{QStringLiteral("G1X1 (A)"), QStringLiteral("G2Y2 (\u03a9 1)")}));
    EXPECT_TRUE(out[0].isNarrow());
    EXPECT_FALSE(out[1].isNarrow());
    EXPECT_EQ(out[0].error(), QStringLiteral("bad"));
    EXPECT_EQ(out[1].highlight(), Argb(0xff00ff00));

    // Readable formatting from its machine step shares the lines that come
    // back as they were before it.
    const auto readable = GCodeFormatter::humanLines(out, {false, false}, &source);
    EXPECT_EQ(textsOf(readable), (QStringList{QStringLiteral("G1 X1 (A)"), QStringLiteral("G2 Y2 (\u03a9 1)")}));
    EXPECT_TRUE(sharesStorage(readable[0], source[0]));
    EXPECT_TRUE(sharesStorage(readable[1], source[1]));
    EXPECT_EQ(readable[0].error(), QStringLiteral("bad"));
}
