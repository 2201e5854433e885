/*
 * Pins down the JSON form of the synchronisation settings and the reading and writing of hex
 * colours. The JSON tests go from reading with defaults, through refused types and colour names,
 * to a full write that must read back equal. The later tests cover copying a config, building a
 * split mode from its stored code and value, and converting colours both ways. Expected texts are
 * compared byte for byte, so a change in key order or in a default value fails here.
 */
#include "gtools/hex_color.h"
#include "gtools/sync_config.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace gtools;
using json_readers::SettingsTypeError;

namespace {

Json parse(const char* text) { return Json::parse(text); }

bool isUuid4(const QString& id)
{
    // Only the lower-case form without braces passes, with version digit 4 and a variant digit of
    // 8, 9, a or b.
    static const QRegularExpression rx(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    return rx.match(id).hasMatch();
}

TEST(SyncConfigJson, MissingAndNullKeysGiveDefaults)
{
    // A null must read just as a missing key does, so both texts go through the same checks.
    for (const char* text : {"{}", R"({"id": null, "name": null, "splitMode": null, "points": null})"}) {
        SCOPED_TRACE(text);
        const SyncConfig a = SyncConfig::fromJson(parse(text));
        const SyncConfig b = SyncConfig::fromJson(parse(text));
        EXPECT_TRUE(isUuid4(a.id)) << a.id.toStdString();
        EXPECT_NE(a.id, b.id);  // no id: a new one at every reading
        EXPECT_EQ(a.name, QString());
        EXPECT_EQ(a.splitMode, QStringLiteral("\\@fanuc"));
        EXPECT_EQ(a.splitValue, QString());
        EXPECT_TRUE(a.points.empty());
    }

    const SyncConfigPoint p = SyncConfigPoint::fromJson(parse("{}"));
    EXPECT_EQ(p.syncMode, QStringLiteral("\\@mcode"));
    EXPECT_EQ(p.syncValue, QStringLiteral("900-999"));
    EXPECT_FALSE(p.additional);
    EXPECT_EQ(p.color, SyncConfigPointColor::green);

    const Sync s = Sync::fromJson(parse("{}"));
    EXPECT_FALSE(s.lastUsedId);
    EXPECT_TRUE(s.syncConfigs.empty());
    // An unset id is written as null rather than left out.
    EXPECT_EQ(s.toJson().dump(), R"({"lastUsedId":null,"syncConfigs":[]})");
}

TEST(SyncConfigJson, WrongTypesFail)
{
    // Values are not converted to the type wanted: the text "true" is no bool, and an empty object
    // is no empty list of points.
    const struct {
        const char* what;
        const char* json;
    } configs[] = {
        {"name number", R"({"name": 5})"},
        {"points object", R"({"points": {}})"},
        {"point not object", R"({"points": [1]})"},
        {"splitMode bool", R"({"splitMode": true})"},
        {"point additional text", R"({"points": [{"additional": "true"}]})"},
        {"point color number", R"({"points": [{"color": 3}]})"},
    };
    for (const auto& c : configs) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(SyncConfig::fromJson(parse(c.json)), SettingsTypeError);
    }
    // An error inside a nested config must reach the caller of the outer reading instead of
    // dropping that entry.
    EXPECT_THROW(Sync::fromJson(parse(R"({"syncConfigs": [{"id": 1}]})")), SettingsTypeError);
    EXPECT_THROW(Sync::fromJson(parse(R"({"lastUsedId": 7})")), SettingsTypeError);
    EXPECT_THROW(Sync::fromJson(parse(R"({"syncConfigs": "x"})")), SettingsTypeError);
}

TEST(SyncConfigJson, ColoursByExactName)
{
    // An unknown name falls back to green, and case counts, so "Yellow" is unknown. This differs
    // from a colour of the wrong type, which throws.
    const struct {
        const char* json;
        const SyncConfigPointColor& expected;
    } cases[] = {
        {R"({"color": "teal"})", SyncConfigPointColor::teal},
        {R"({"color": "Yellow"})", SyncConfigPointColor::green},
        {R"({"color": "red"})", SyncConfigPointColor::green},
        {R"({"color": "yellow"})", SyncConfigPointColor::yellow},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SyncConfigPoint::fromJson(parse(c.json)).color.name(), c.expected.name()) << c.json;

    EXPECT_EQ(SyncConfigPointColor::parse(QStringLiteral("blue")), SyncConfigPointColor::blue);
    EXPECT_EQ(SyncConfigPointColor::parse(QStringLiteral("blue")).hash(), SyncConfigPointColor::blue.hash());
    EXPECT_EQ(SyncConfigPointColor::parse(std::nullopt), SyncConfigPointColor::green);
    // The alpha byte is 0x64, which is 100 in decimal; gcode_tool tells point lines from other
    // shaded lines by that number.
    EXPECT_EQ(SyncConfigPointColor::orange.withAlpha(), 0x64F7630Cu);
    EXPECT_EQ(SyncConfigPointColor::yellow.withAlpha(), 0x64FFEB3Bu);
}

TEST(SyncConfigJson, WritesEveryFieldInOrderAndReadsItBack)
{
    SyncConfig c;
    c.id = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
    c.name = QStringLiteral("Swiss ✓");
    c.splitMode = SplitMode::valueCode;
    c.splitValue = QStringLiteral("$2");
    SyncConfigPoint regexPoint;
    regexPoint.syncMode = SyncConfigPoint::regexMode;
    regexPoint.syncValue = QStringLiteral("T(\\d+)");
    regexPoint.additional = true;
    regexPoint.color = SyncConfigPointColor::purple;
    // The first point is left at its defaults to show that these are written out too.
    c.points = {SyncConfigPoint{}, regexPoint};
    // The last used id "x" belongs to no config in the list, and it still has to survive the round
    // trip.
    Sync s{QStringLiteral("x"), {c}};

    const std::string text = s.toJson().dump();
    EXPECT_EQ(text,
              R"({"lastUsedId":"x","syncConfigs":[{"id":"0f8fad5b-d9cb-469f-a165-70867728950e","name":"Swiss ✓",)"
              R"("splitMode":"\\@value","splitValue":"$2","points":[)"
              R"({"syncMode":"\\@mcode","syncValue":"900-999","additional":false,"color":"green"},)"
              R"x({"syncMode":"\\@regex","syncValue":"T(\\d+)","additional":true,"color":"purple"}]}]})x");
    EXPECT_EQ(Sync::fromJson(Json::parse(text)), s);
    EXPECT_EQ(c.toString(), QStringLiteral("SyncConfig{name: Swiss ✓, mode: \\@value, value: $2}"));
}

TEST(SyncConfig, CloneIsIndependentAndCfgBuildsTheSplitMode)
{
    SyncConfig original = SyncConfig::empty();
    EXPECT_TRUE(isUuid4(original.id));
    original.points = {SyncConfigPoint{}};
    SyncConfig copy = original.clone();
    // Every field changed here belongs to a point, so a clone that shared its points with the
    // original would fail below. The id is meant to stay the same.
    copy.points[0].color = SyncConfigPointColor::blue;
    copy.points[0].syncValue = QStringLiteral("1");
    copy.points[0].additional = true;
    copy.points.push_back(SyncConfigPoint{});
    EXPECT_EQ(copy.id, original.id);
    ASSERT_EQ(original.points.size(), 1u);
    EXPECT_EQ(original.points[0], SyncConfigPoint{});

    original.splitMode = SplitMode::regexCode;
    original.splitValue = QStringLiteral("^\\(");
    EXPECT_EQ(original.cfg(), SplitMode::regex(QStringLiteral("^\\(")));
    original.splitMode = SplitMode::mitsubishiCode;
    EXPECT_EQ(original.cfg(), SplitMode::mitsubishi());  // the value is dropped
    EXPECT_EQ(original.cfg().value(), QString());
    // Mode codes are matched with their case, and an unknown one gives the none mode rather than
    // an error.
    original.splitMode = QStringLiteral("\\@FANUC");
    EXPECT_TRUE(original.cfg().isNone());
}

TEST(HexColor, FromHex)
{
    // Six digits get an opaque alpha of ff in front. "1234567" fits the same rule: ff1234567 has
    // nine digits, and its low 32 bits are F1234567. "#fff" is not spread out to six digits but
    // read as the number 0xFFF, which leaves alpha 0.
    const struct {
        const char* text;
        quint32 argb;
    } cases[] = {
        {"#336699", 0xFF336699}, {"336699", 0xFF336699}, {"#80336699", 0x80336699}, {"#fff", 0x00000FFF},
        {"1234567", 0xF1234567}, {"12#345678", 0x12345678}, {"#ABCDEF", 0xFFABCDEF},
        {"1ff336699", 0xFF336699},  // a longer number keeps its low 32 bits
    };
    for (const auto& c : cases)
        EXPECT_EQ(quint32(HexColor::fromHex(QString::fromLatin1(c.text)).rgba()), c.argb) << c.text;

    // A text without digits is refused, and so is a blank between digits.
    for (const char* bad : {"#zz0000", "", "#", "12 34"})
        EXPECT_THROW(HexColor::fromHex(QString::fromLatin1(bad)), HexFormatError) << bad;
}

TEST(HexColor, ToHex)
{
    // Alpha comes first and leading zeros are kept, so the result has eight digits even for
    // transparent black.
    EXPECT_EQ(HexColor::toHex(QColor::fromRgba(0x0A0B0C0D)), QStringLiteral("#0a0b0c0d"));
    EXPECT_EQ(HexColor::toHex(QColor::fromRgba(0xFFFFFFFF)), QStringLiteral("#ffffffff"));
    EXPECT_EQ(HexColor::toHex(HexColor::fromHex(QStringLiteral("#00000000"))), QStringLiteral("#00000000"));
}

}  // namespace
