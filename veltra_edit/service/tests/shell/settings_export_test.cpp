/*
 * Checks that a settings export keeps its key, version and data through parsing and writing, and
 * that the conversion functions turn JSON values into flags, text, numbers, colours and lists. The
 * export is strict about types, while the conversions give null a neutral result such as false,
 * empty text or zero. A wrong format is expected to surface as SettingsFormatError.
 */
#include "veltra_edit/service/settings/settings_export.h"

#include <gtest/gtest.h>

namespace {

using namespace veltra_edit::settings;

TEST(SettingsExport, RoundTripAndStrictTypes) {
    const Json j = Json::parse(R"({"key":"settings:sync","version":1,"data":{"a":5.0}})");
    const SettingsExport e = SettingsExport::fromJson(j);
    EXPECT_EQ(e.key, "settings:sync");
    EXPECT_EQ(e.version, 1);
    // The 5.0 must not come back as 5: data keeps the difference between reals and integers.
    EXPECT_EQ(e.toJson().dump(), R"({"key":"settings:sync","version":1,"data":{"a":5.0}})");
    for (const char *bad : {R"({"key":"k","version":"1","data":{}})", R"({"key":"k","version":1})",
                            R"({"key":1,"version":1,"data":{}})", R"({"key":"k","version":1.0,"data":{}})", "[]"})
        EXPECT_THROW(SettingsExport::fromJson(Json::parse(bad)), SettingsFormatError) << bad;
}

TEST(FeatureFileConversions, Table) {
    EXPECT_TRUE(settingsToBool(Json("true")));
    for (const Json &v : {Json("TRUE"), Json("yes"), Json(1), Json()}) EXPECT_FALSE(settingsToBool(v)) << v.dump();
    EXPECT_EQ(settingsToString(Json(12)), "12");
    EXPECT_EQ(settingsToString(Json()), "");
    EXPECT_EQ(settingsToDouble(Json("2.5")), 2.5);
    EXPECT_EQ(settingsToDouble(Json()), 0);
    EXPECT_THROW(settingsToDouble(Json(3)), SettingsFormatError);
    EXPECT_THROW(settingsToDouble(Json("abc")), SettingsFormatError);
    EXPECT_EQ(settingsToColor(Json("#80FF0000")), QColor::fromRgba(0x80FF0000));
    // Six digits carry no alpha and become opaque, so 00FF00 gives 0xFF00FF00; eight digits start
    // with the alpha.
    EXPECT_EQ(settingsToColor(Json("00FF00")), QColor::fromRgba(0xFF00FF00));
    EXPECT_EQ(settingsToColor(Json()).alpha(), 0);
    EXPECT_THROW(settingsToColor(Json("#zzzzzz")), SettingsFormatError);

    const std::function<QString(const Json &)> name = [](const Json &o) { return settingsToString(o.value("n", Json())); };
    EXPECT_TRUE(settingsToList(Json::object(), name).empty());
    EXPECT_TRUE(settingsToList(Json(), name).empty());
    EXPECT_EQ(settingsToList(Json::parse(R"([{"n":"a"},{"n":2}])"), name), (std::vector<QString>{"a", "2"}));
    // One bad element fails the whole list; the valid first entry is not returned alone.
    EXPECT_THROW(settingsToList(Json::parse(R"([{"n":"a"},3])"), name), SettingsFormatError);
}

}  // namespace
