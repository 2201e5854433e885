/*
 * Checks how veltrafs path strings are split into breadcrumb items, reduced to a name, a tag and a
 * short display form, and matched to a scheme. The tests feed literal paths to the free functions
 * and compare the answers with results written out by hand. The constants below give one root for
 * each of the two machine schemes, so a case only adds the part after the machine. No test depends
 * on another.
 */
#include "shared_dnc/files/dnc_path.h"

#include <gtest/gtest.h>

namespace shared_dnc {
namespace {

// 36 characters, the length of a UUID in text form. The length matters: the four-character id in
// the refusal test is expected to raise std::out_of_range.
const QString id = QStringLiteral("0123456789abcdef0123456789abcdef0123");
const QString rmt = QStringLiteral("veltrafs://machine-rmt.") + id;
const QString src = QStringLiteral("veltrafs://machine-src.") + id;

// Writes each item as "label = value", so one list comparison covers labels, values and order, and
// a mismatch prints as text.
QStringList flat(const std::vector<explorer::PathItem> &items)
{
    QStringList out;
    for (const auto &i : items)
        out << i.label + QStringLiteral(" = ") + i.value;
    return out;
}

TEST(DncPath, Breadcrumbs)
{
    struct Case {
        QString path;
        QStringList items;
    };
    // Empty segments vanish: "//A///B/" gives only the root, A and B. The config root keeps its
    // final slash in the value, while a machine root is given without one.
    const Case cases[] = {
        {"veltrafs://config/C:/NC/part.nc",
         {"/ = veltrafs://config/", "C: = veltrafs://config/C:", "NC = veltrafs://config/C:/NC",
          "part.nc = veltrafs://config/C:/NC/part.nc"}},
        {"veltrafs://config/", {"/ = veltrafs://config/"}},
        {rmt + "/PROG/O1000", {"/ = " + rmt, "PROG = " + rmt + "/PROG", "O1000 = " + rmt + "/PROG/O1000"}},
        {rmt, {"/ = " + rmt}},
        {rmt + "/", {"/ = " + rmt}},
        {src + "//A///B/", {"/ = " + src, "A = " + src + "/A", "B = " + src + "/A/B"}},
        // The character after the machine prefix is skipped whatever it is.
        {"veltrafs://machine-src#" + id + "/X", {"/ = " + src, "X = " + src + "/X"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(flat(vpToItems(c.path)), c.items) << c.path.toStdString();
}

TEST(DncPath, PathsThatCouldLeaveTheirFolderAreRefused)
{
    // One character over the limit for a segment; the 255-character name further down must pass.
    const QString tooLong = QString(256, QLatin1Char('n'));
    const QString refused[] = {
        "file:///etc/passwd", "veltrafs://other/x", "", rmt + "/PROG/../../etc", src + "/..", "veltrafs://config/C:/./NC",
        rmt + "/PROG\\..\\x", "veltrafs://config/C:\\NC", rmt + "/" + tooLong, rmt + "/a\nb", src + "/a" + QChar(0) + "b",
    };
    for (const QString &path : refused) {
        SCOPED_TRACE(path.toStdString());
        try {
            vpToItems(path);
            ADD_FAILURE() << "accepted";
        } catch (const InvalidDncPath &e) {
            // what() ends at a NUL of the path; the start names the failure.
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("invalid fs type ") + path.left(path.indexOf(QChar(0)))));
        }
        EXPECT_THROW(vpPretty(path), InvalidDncPath);
    }
    EXPECT_NO_THROW(vpToItems(rmt + "/" + QString(255, QLatin1Char('n'))));
    // Dots are refused only when they form a whole segment.
    EXPECT_NO_THROW(vpToItems(rmt + "/..hidden/a..b"));
    EXPECT_THROW(vpToItems("veltrafs://machine-rmt.0123"), std::out_of_range);
}

TEST(DncPath, NamesTagsAndPrettyForms)
{
    struct Case {
        QString path;
        QString name;
        std::optional<QString> tag;
    };
    // A tag needs exactly one colon with text on both sides. Otherwise the whole segment is the
    // name.
    const Case cases[] = {
        {rmt + "/O0010:MAIN", "MAIN", "O0010"},
        {rmt + "/A:B:C", "A:B:C", std::nullopt},
        {rmt + "/O0010:", "O0010:", std::nullopt},
        {rmt + "/PROG/O1000", "O1000", std::nullopt},
        {"not a path at all", "not a path at all", std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(vpGetName(c.path), c.name) << c.path.toStdString();
        EXPECT_EQ(vpGetTag(c.path), c.tag) << c.path.toStdString();
    }
    EXPECT_EQ(vpPretty("veltrafs://config/C:/NC/part.nc"), QStringLiteral("C:/NC/part.nc"));
    EXPECT_EQ(vpPretty(rmt + "/PROG/O1000"), QStringLiteral("/PROG/O1000"));
    EXPECT_EQ(vpPretty("veltrafs://config/"), QString());
    EXPECT_EQ(vpPretty(rmt + "/"), QString());

    EXPECT_EQ(vpScheme("veltrafs://config/x"), &DncPathScheme::config());
    EXPECT_EQ(vpScheme(src), &DncPathScheme::machineSrc());
    // The common start of both machine schemes matches neither.
    EXPECT_EQ(vpScheme("veltrafs://machine"), nullptr);
    EXPECT_TRUE(StringToDncPath::isMachineRmt(rmt));
    EXPECT_FALSE(StringToDncPath::isMachineSrc(rmt));
    EXPECT_EQ(DncPathScheme::machineSrc().schemeLength(), 22);
}

}  // namespace
}  // namespace shared_dnc
