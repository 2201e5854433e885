/*
 * Checks the editable copy of the file-type associations, which is built from a map, read back
 * through entries() and changed through add() and remove(), both addressing a type by its index.
 */
#include "veltra_edit/ui/settings/association_edit.h"

#include <gtest/gtest.h>

namespace {

using namespace veltra_edit;

TEST(AssociationEdit, TheWorkingCopyHoldsEveryTypeButNone) {
    const AssociationEdit edit({{FileType::gcode, {".anc"}}});
    // The map names gcode alone, yet each of the five types gets an entry.
    ASSERT_EQ(edit.entries().size(), 5u);
    EXPECT_EQ(edit.entries()[0].first, FileType::gcode);
    EXPECT_EQ(edit.entries()[0].second, std::vector<QString>{".anc"});
    EXPECT_EQ(edit.entries()[4].first, FileType::template_);
    for (std::size_t i = 1; i < 5; ++i) EXPECT_TRUE(edit.entries()[i].second.empty());
}

TEST(AssociationEdit, ValidExtensions) {
    AssociationEdit edit({{FileType::gcode, {".anc"}}});
    const struct {
        const char *text;
        bool valid;
    } cases[] = {{".h", true}, {"h", false}, {".", false}, {".ANC", false}, {".anc", false}, {".NC", true}, {"", false}};
    // Case is folded before comparing: ".ANC" clashes with the listed ".anc", while ".NC" is new
    // and gets stored as ".nc".
    for (const auto &c : cases) EXPECT_EQ(edit.isValid(0, c.text), c.valid) << c.text;
    EXPECT_TRUE(edit.add(0, ".NC"));
    EXPECT_EQ(edit.entries()[0].second, (std::vector<QString>{".anc", ".nc"}));
    EXPECT_FALSE(edit.add(0, ".nc"));
    EXPECT_TRUE(edit.add(1, ".anc"));  // another type may list it too
    edit.remove(0, ".anc");
    EXPECT_EQ(edit.entries()[0].second, std::vector<QString>{".nc"});
}

}  // namespace
