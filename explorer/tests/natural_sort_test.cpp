/*
 * Pins down how explorer entries are ordered, how their sizes are shown and how their attributes
 * are read. The comparison is tested alone on string pairs, then through a sort of entities built
 * on a stub path parser. The size test swaps the process-wide default locale and puts the C locale
 * back at its end, so that later tests don't format numbers the German way.
 */
#include "explorer/natural_sort.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace explorer {
namespace {

class SlashParser final : public PathParser {
public:
    // Returns one item holding the whole path twice, however many slashes it has.
    std::vector<PathItem> toItems(const QString &path) const override { return {{path, path}}; }
};

// Reduces a result to -1, 0 or 1, so the tests don't depend on its magnitude.
int sign(int v) { return (v > 0) - (v < 0); }

TEST(NaturalCompare, OrdersDigitRunsAsNumbersAndTheRestByCodeUnit)
{
    struct Case {
        const char *a;
        const char *b;
        int expected;
    };
    // Equal numbers are ordered by their leading zeros, fewer first: "a0" < "a00", yet "a00" <
    // "a1" because the value decides before the zeros do.
    const Case cases[] = {
        {"a2", "a10", -1},        {"x1y", "x12", -1},       {"a", "a1", -1},         {"file9", "file10", -1},
        {"file10", "file010", -1}, {"a1", "a01", -1},       {"a0", "a00", -1},        {"a00", "a1", -1},
        {"abc", "abc", 0},        {"a19b", "a2b", 1},       {"a12", "a1b", 1},        {"B", "a", -1},
        {"img99.png", "img100.png", -1},                    {"O0010", "O010", 1},     {"", "a", -1},
        {"v1.10", "v1.9", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(sign(naturalCompare(QString::fromUtf8(c.a), QString::fromUtf8(c.b))), c.expected);
        // Swapping the operands must flip the sign, as a sort needs a consistent order.
        EXPECT_EQ(sign(naturalCompare(QString::fromUtf8(c.b), QString::fromUtf8(c.a))), -c.expected);
    }
}

TEST(NaturalSort, PutsDirectoriesFirstAndComparesFinalSegmentsInLowerCase)
{
    const auto parser = std::make_shared<SlashParser>();
    std::vector<EntityPtr> entries{
        makeFile(parser, QStringLiteral("/r/b.nc")),
        makeDirectory(parser, QStringLiteral("/r/A")),
        makeFile(parser, QStringLiteral("/r/a10")),
        makeFile(parser, QStringLiteral("/r/a9")),
        makeDirectory(parser, QStringLiteral("/z/a/")),
    };
    SortFileItem::naturalSort(entries);
    QStringList paths;
    for (const auto &e : entries)
        paths << e->path();
    // "A" and "a" tie once lowered, and the expected order matches their input order; 9 precedes
    // 10 numerically.
    EXPECT_EQ(paths, (QStringList{"/r/A", "/z/a/", "/r/a9", "/r/a10", "/r/b.nc"}));
}

TEST(SizeFormat, ReadableFileSize)
{
    QLocale::setDefault(QLocale::c());
    // One byte is 1/1024 Kio and rounds to "0 Kio", whereas zero and negative sizes give a bare
    // "0". The LL suffix matters: 5 << 30 doesn't fit a 32-bit int.
    const std::pair<qint64, const char *> cases[] = {
        {-5, "0"},         {0, "0"},           {1, "0 Kio"},      {512, "0.5 Kio"},          {1023, "1 Kio"},
        {1024, "1 Kio"},   {1536, "1.5 Kio"},  {1048576, "1 Mio"}, {5LL << 30, "5 Gio"}, {3LL << 40, "3 Tio"},
        {2048LL << 40, "2048 Tio"},
    };
    for (const auto &[size, text] : cases)
        EXPECT_EQ(SizeFormat::readableFileSize(size), QString::fromUtf8(text)) << size;
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    EXPECT_EQ(SizeFormat::readableFileSize(1536), QStringLiteral("1,5 Kio"));
    QLocale::setDefault(QLocale::c());
}

TEST(ExplorerEntity, AttributesSeenByTheColumns)
{
    const auto parser = std::make_shared<SlashParser>();
    const auto plain = makeFile(parser, QStringLiteral("/r/O1000.nc"),
                                {{"size", 12}, {"hex", "0x1F"}, {"bad", "12a"}, {"flag", "TRUE"}, {"ok", "true"}, {"gone", QVariant()}});
    // No name was passed in, so one taken from the path comes first.
    ASSERT_EQ(plain->attributs().front().first, QStringLiteral("name"));
    EXPECT_EQ(plain->attrObj("name")->toString(), QStringLiteral("O1000.nc"));
    EXPECT_EQ(plain->attrInt("size"), 12);
    EXPECT_EQ(plain->attrInt("hex"), 31);
    EXPECT_EQ(plain->attrInt("bad"), std::nullopt);
    EXPECT_EQ(plain->attrIntDef("bad"), 0);
    EXPECT_EQ(plain->attrIntDef("missing"), 0);
    // Only lower-case "true" is shown to parse; "TRUE" gives no value, and the Def variant then
    // falls back to false.
    EXPECT_EQ(plain->attrBool("flag"), std::nullopt);
    EXPECT_FALSE(plain->attrBoolDef("flag"));
    EXPECT_EQ(plain->attrBool("ok"), true);
    EXPECT_TRUE(plain->isAttrNull("gone"));
    EXPECT_TRUE(plain->isAttrNull("missing"));

    const auto named = makeFile(parser, QStringLiteral("/r/x"), {{"size", 1}, {"name", "Shown"}});
    EXPECT_EQ(named->attrObj("name")->toString(), QStringLiteral("Shown"));
    // A supplied name keeps its place after "size" and replaces the one from the path.
    EXPECT_EQ(named->attributs().front().first, QStringLiteral("size"));
}

}  // namespace
}  // namespace explorer
