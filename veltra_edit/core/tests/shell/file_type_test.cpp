/*
 * Checks the list of file types and their lookup by name, the choice of a type from a tab title,
 * the making of highlighters and the short form of a version. The tests share no state: they pass
 * small tables or lists through the functions and compare the results.
 */
#include "veltra_edit/core/files/file_type.h"
#include "veltra_edit/core/app/app_info.h"

#include "code_editor/highlight/highlighter.h"

#include <gtest/gtest.h>

namespace {

using veltra_edit::FileType;

TEST(FileTypes, ValuesNamesAndLookup) {
    QStringList names;
    for (const FileType &t : FileType::values()) names << t.name();
    EXPECT_EQ(names, (QStringList{"none", "gcode", "heidenhain", "siemens", "visualbasic", "template"}));
    EXPECT_EQ(FileType::fromName("siemens"), FileType::siemens);
    // The lookup is exact: "gcode" is a name, "GCode" is not.
    EXPECT_FALSE(FileType::fromName("GCode").has_value());
    EXPECT_FALSE(FileType::fromName("").has_value());
    EXPECT_EQ(FileType::visualbasic.label(), "Visual Basic");
}

TEST(FileTypes, TypeOfANewTabFromItsTitle) {
    const auto assoc = veltra_edit::defaultAssociation();
    // An extension that is not listed gives none, as for notes.txt; the default serves titles like
    // O1234 or .profile.
    const struct {
        const char *title;
        FileType expected;
    } cases[] = {
        {"PART.ANC", FileType::gcode},  {"cycle.h", FileType::heidenhain}, {"notes.txt", FileType::none},
        {"O1234", FileType::siemens},   {"New (1)", FileType::siemens},    {".profile", FileType::siemens},
        {"a.b.MPF", FileType::siemens},
    };
    // The default type stands for titles without an extension.
    for (const auto &c : cases)
        EXPECT_EQ(veltra_edit::fileTypeForTitle(c.title, assoc, FileType::siemens), c.expected) << c.title;

    // Both types claim .nc, and the one listed first wins.
    veltra_edit::ExtensionAssociation twice{{FileType::heidenhain, {".nc"}}, {FileType::gcode, {".nc"}}};
    EXPECT_EQ(veltra_edit::fileTypeForTitle("x.nc", twice, FileType::gcode), FileType::heidenhain);
    // Entries must be in lower case: ".ANC" does not match even x.anc.
    veltra_edit::ExtensionAssociation upper{{FileType::gcode, {".ANC"}}};
    EXPECT_EQ(veltra_edit::fileTypeForTitle("x.anc", upper, FileType::gcode), FileType::none);
}

TEST(FileTypes, EveryTypeMakesAHighlighter) {
    for (const FileType &t : FileType::values())
        for (bool dark : {false, true}) EXPECT_NE(t.createHighlighter(dark), nullptr) << t.name().toStdString();
}

TEST(AppInfo, DisplayVersion) {
    // A final zero is dropped from 3.0.0 but kept in 0.5.0, where the major number is 0.
    const struct {
        const char *text, *shown;
    } cases[] = {{"3.0.0", "3.0"}, {"2.4.0", "2.4"}, {"0.5.0", "0.5.0"}, {"1.2.3", "1.2.3"}, {"2.4.1", "2.4.1"}};
    for (const auto &c : cases) EXPECT_EQ(veltra_edit::App::displayVersion(c.text), c.shown);
}

}  // namespace
