/*
 * Checks how the export machines are written to the settings and read back, both as a section of
 * their own and inside the whole preferences. Most cases go from JSON text through fromJson,
 * because the reader's rules depend on the JSON type: unknown texts fall back to a default, wrong
 * types throw. The rest covers what is derived from a record, such as the extension type, the
 * exported line end and the machine selected first, and how ids behave on reading and cloning.
 */
#include "veltra_edit/service/settings/exportnc.h"
#include "veltra_edit/service/settings/preferences.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace veltra_edit::settings::exportnc {
namespace {

using code_editor::EOL;
using code_editor::FileEncoding;

Json j(const char *text) { return Json::parse(text); }

bool isUuid4(const QString &id) {
    // Lower-case hex without braces; the third group starts with the version digit 4 and the
    // fourth with a variant digit, 8, 9, a or b.
    static const QRegularExpression re(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    return re.match(id).hasMatch();
}

TEST(ExportNCSettings, MissingSectionOrMachinesGiveAnEmptyList) {
    // The theme is given so that the export section is the only part left out.
    const auto none = Preferences::fromJson(j(R"({"theme":{"brightness":"dark"}})"));
    EXPECT_EQ(none.exportNC, ExportNC::empty());
    const auto noMachines = Preferences::fromJson(j(R"({"theme":{"brightness":"dark"},"exportNC":{"lastUsedId":null}})"));
    EXPECT_TRUE(noMachines.exportNC.machines.empty());
    EXPECT_FALSE(noMachines.exportNC.lastUsedId);
    // The section is written even when it is empty, with null for the last used id and not without
    // the key.
    EXPECT_EQ(Preferences::empty().toJson()["exportNC"].dump(), R"({"lastUsedId":null,"machines":[]})");
}

// Every field and every kind written reads back the same; the object holds
// all ten members in their order, none as null.
TEST(ExportNCSettings, RoundTripOfEveryEncodingAndLineEnd) {
    // The empty optional and EOL::none are two different states: the first is written as null, the
    // second as "Unknown", and the round trip must keep them apart.
    const std::optional<EOL> eols[] = {std::nullopt, EOL::crlf, EOL::lf, EOL::cr, EOL::none};
    const FileEncoding encodings[] = {FileEncoding::system, FileEncoding::utf8, FileEncoding::latin1};
    ExportNC section;
    for (const auto &eol : eols)
        for (const FileEncoding encoding : encodings) {
            MachineConfig m = MachineConfig::empty();
            m.name = QStringLiteral("Mazak ") + encoding.name();
            m.eol = eol;
            m.encoding = encoding;
            // The flags follow from encoding and line end, so that they differ between machines
            // and a mixed-up field shows in the comparison.
            m.exportFormat = encoding == FileEncoding::utf8;
            m.exportRemoveEmptyLine = eol == EOL::cr;
            // The index is three times the line end's position plus the encoding's position, 15
            // machines in all. Index 3 is thus CRLF with system, index 12 is EOL::none with
            // system, and index 2 is no line end with latin1.
            section.machines.push_back(m);
        }
    // Only the first machine gets a folder and an extension, so machine 1 can show below that
    // unset ones are written as null.
    section.machines.front().folder = QStringLiteral("C:/NC/Mazak");
    section.machines.front().extension = QStringLiteral("H");
    section.machines.back().importFormat = true;
    section.machines.back().exportRemoveComments = true;
    section.lastUsedId = section.machines[3].id;

    const Json written = section.toJson();
    const ExportNC read = ExportNC::fromJson(Json::parse(written.dump()));
    EXPECT_EQ(read, section);

    std::vector<std::string> keys;
    for (const auto &[key, value] : written["machines"][1].items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "folder", "extension", "eol", "encoding", "exportFormat",
                                              "exportRemoveComments", "exportRemoveEmptyLine", "importFormat"}));
    EXPECT_TRUE(written["machines"][1]["folder"].is_null());
    EXPECT_TRUE(written["machines"][1]["extension"].is_null());
    EXPECT_TRUE(written["machines"][0]["eol"].is_null());
    EXPECT_EQ(written["machines"][1 * 3]["eol"], "CRLF");
    EXPECT_EQ(written["machines"][4 * 3]["eol"], "Unknown");
    EXPECT_EQ(written["machines"][2]["encoding"], "latin1");
}

// Texts are compared with their case: "lf" and "Crlf" become EOL::none, "UTF-8" and "Latin1"
// become system. A null or missing line end stays an empty optional and is not turned into the
// unknown kind.
TEST(ExportNCSettings, TextsThatNameNoKindAreReadLeniently) {
    const struct {
        const char *json;
        std::optional<EOL> eol;
        FileEncoding encoding;
    } cases[] = {
        {R"({"eol":"LF","encoding":"utf-8"})", EOL::lf, FileEncoding::utf8},
        {R"({"eol":"lf","encoding":"UTF-8"})", EOL::none, FileEncoding::system},
        {R"({"eol":"Crlf","encoding":"latin1"})", EOL::none, FileEncoding::latin1},
        {R"({"eol":"Unknown","encoding":"Latin1"})", EOL::none, FileEncoding::system},
        {R"({"eol":null,"encoding":null})", std::nullopt, FileEncoding::system},
        {R"({})", std::nullopt, FileEncoding::system},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        const MachineConfig m = MachineConfig::fromJson(j(c.json));
        EXPECT_EQ(m.eol, c.eol);
        EXPECT_EQ(m.encoding, c.encoding);
        // No case has a name or a flag, so these are the values for missing keys.
        EXPECT_EQ(m.name, QString());
        EXPECT_FALSE(m.exportFormat || m.exportRemoveComments || m.exportRemoveEmptyLine || m.importFormat);
    }
    // The unknown kind exports like "Do not change".
    EXPECT_EQ(MachineConfig::fromJson(j(R"({"eol":"cr"})")).exportedEol(), EOL::lf);
    EXPECT_EQ(MachineConfig::fromJson(j(R"({})")).exportedEol(), EOL::lf);
    // Only the exact "CR" exports as a carriage return; the lower-case "cr" above is an unknown
    // text and ends as LF.
    EXPECT_EQ(MachineConfig::fromJson(j(R"({"eol":"CR"})")).exportedEol(), EOL::cr);
}

// A wrong JSON type anywhere in the section makes the whole file unreadable.
TEST(ExportNCSettings, WrongTypesMakeTheSettingsUnreadable) {
    // Each row has a single wrong type. The flag given as the text "true" is among them, so flags
    // here must be real booleans.
    const char *cases[] = {
        R"({"exportNC":[]})",
        R"({"exportNC":{"machines":{}}})",
        R"({"exportNC":{"machines":[1]}})",
        R"({"exportNC":{"lastUsedId":5}})",
        R"({"exportNC":{"machines":[{"id":12}]}})",
        R"({"exportNC":{"machines":[{"name":true}]}})",
        R"({"exportNC":{"machines":[{"exportFormat":"true"}]}})",
        R"({"exportNC":{"machines":[{"eol":1}]}})",
        R"({"exportNC":{"machines":[{"encoding":["utf-8"]}]}})",
    };
    // The counter-check: a machine without any key is readable, so the rows fail for their types
    // and not for what they lack.
    EXPECT_NO_THROW(Preferences::fromJson(j(R"({"theme":{"brightness":"dark"},"exportNC":{"machines":[{}]}})")));
    for (const char *c : cases) {
        SCOPED_TRACE(c);
        Json settings = j(c);
        // Added to each row, so that a missing theme cannot be the cause of the exception.
        settings["theme"] = j(R"({"brightness":"dark"})");
        EXPECT_THROW(Preferences::fromJson(settings), SettingsFormatError);
    }
}

TEST(ExportNCSettings, IdentityExtensionTypeAndCopies) {
    const MachineConfig fresh = MachineConfig::empty();
    EXPECT_TRUE(isUuid4(fresh.id)) << fresh.id.toStdString();
    EXPECT_NE(MachineConfig::empty().id, fresh.id);
    // A new record has no extension text, and that counts as custom.
    EXPECT_EQ(fresh.extensionType(), ExtensionType::custom);
    EXPECT_EQ(fresh.encoding, FileEncoding::system);
    EXPECT_FALSE(fresh.eol);

    // Without an id, each read makes a new one: lastUsedId then matches nothing.
    const Json noId = j(R"({"lastUsedId":"x","machines":[{"name":"A"}]})");
    const ExportNC first = ExportNC::fromJson(noId), second = ExportNC::fromJson(noId);
    EXPECT_TRUE(isUuid4(first.machines[0].id));
    EXPECT_NE(first.machines[0].id, second.machines[0].id);
    // The id "x" names no machine, so the first one is taken.
    EXPECT_EQ(first.lastUsedOrFirst(), &first.machines[0]);

    // The extensions are JSON literals with their own quotes, so that null can stand among them.
    // Only the exact "@keep" and "@none" are special; an empty text, null and "@KEEP" all count as
    // custom.
    const struct {
        const char *extension;
        ExtensionType type;
    } types[] = {{R"("@keep")", ExtensionType::keep}, {R"("@none")", ExtensionType::none},
                 {R"("nc")", ExtensionType::custom}, {R"("")", ExtensionType::custom},
                 {"null", ExtensionType::custom}, {R"("@KEEP")", ExtensionType::custom}};
    for (const auto &t : types) {
        SCOPED_TRACE(t.extension);
        const std::string json = std::string(R"({"extension":)") + t.extension + "}";
        EXPECT_EQ(MachineConfig::fromJson(Json::parse(json)).extensionType(), t.type);
    }

    ExportNC section;
    section.machines = {MachineConfig::empty(), MachineConfig::empty()};
    section.machines[0].name = QStringLiteral("A");
    // A clone is an independent value but keeps the id, so a clone added to the same list would
    // share its id with the source.
    MachineConfig copy = section.machines[0].clone();
    copy.name = QStringLiteral("B");
    EXPECT_EQ(copy.id, section.machines[0].id);
    EXPECT_EQ(section.machines[0].name, QStringLiteral("A"));
    EXPECT_EQ(copy.toString(), QStringLiteral("MachineConfig{name: B}"));

    section.lastUsedId = section.machines[1].id;
    EXPECT_EQ(section.lastUsedOrFirst(), &section.machines[1]);
    // Removes the machine that lastUsedId still names; the selection falls back to the first, and
    // to null once the list is empty.
    section.machines.pop_back();
    EXPECT_EQ(section.lastUsedOrFirst(), &section.machines[0]);
    section.machines.clear();
    EXPECT_EQ(section.lastUsedOrFirst(), nullptr);
}

}  // namespace
}  // namespace veltra_edit::settings::exportnc
