/*
 * Runs the state behind the illustration picker against a fake server, with no dialog built.
 * Loading fills the list and finds the current picture in it by id, the search text narrows what
 * filtered() returns, and uploads and deletions change the same list. filtered() stays empty until
 * the load has run.
 */
#include "shared_dnc/src/config/illustration_dialog.h"

#include "config_fakes.h"
#include "dncsdk/tests/sdk_test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace shared_dnc {
namespace {

using dncsdk::sdktest::run;

pb::Illustration picture(const std::string &id, const std::string &name)
{
    pb::Illustration p;
    p.mutable_id()->set_uuid(id);
    p.set_name(name);
    return p;
}

TEST(IllustrationState, SelectsTheCurrentPictureAndSearchesIgnoringCase)
{
    testing::FakeServer server;
    server.configs.illustrations = {picture("i1", "fanuc-31i"), picture("i2", "Heidenhain TNC"), picture("i3", "Mazak")};
    // The id decides the match, so the outdated name given here gives way to the server's.
    IllustrationState state(picture("i2", "old name"), &server.configs);
    EXPECT_TRUE(state.filtered().empty()) << "nothing before the list arrives";
    run(state.load());
    ASSERT_TRUE(state.selected);
    EXPECT_EQ(state.selected->name(), "Heidenhain TNC");
    state.search = QStringLiteral("FANUC");
    ASSERT_EQ(state.filtered().size(), 1u);
    EXPECT_EQ(state.filtered()[0].name(), "fanuc-31i");
    state.search = QStringLiteral("zzz");
    EXPECT_TRUE(state.filtered().empty());
    state.search.clear();
    EXPECT_EQ(state.filtered().size(), 3u);

    // A current picture the server no longer has selects nothing.
    IllustrationState gone(picture("i9", "x"), &server.configs);
    run(gone.load());
    EXPECT_FALSE(gone.selected);
}

TEST(IllustrationState, AFailedFileIsNamedAndTheOthersStillGo)
{
    testing::FakeServer server;
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("mill.png"));
    QFile f(good);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\x89PNG");
    f.close();
    IllustrationState state(std::nullopt, &server.configs);
    run(state.load());
    std::vector<QString> failed;
    // The missing file goes first to show that its failure does not end the batch. The callback
    // gets the bare file name, not the path.
    run(state.upload({dir.filePath(QStringLiteral("missing.webp")), good}, [&](QString name) { failed.push_back(name); }));
    EXPECT_EQ(failed, (std::vector<QString>{QStringLiteral("missing.webp")}));
    ASSERT_TRUE(state.list);
    ASSERT_EQ(state.list->size(), 1u);
    // Name and type both come from the file name: mill.png gives the type ".png", dot included.
    EXPECT_EQ((*state.list)[0].name(), "mill.png");
    EXPECT_EQ((*state.list)[0].imagetype(), ".png");
    EXPECT_EQ((*state.list)[0].data(), "\x89PNG");

    state.selected = (*state.list)[0];
    // Deleting the selected picture has to drop the selection too, or it would refer to a picture
    // the list no longer holds.
    run(state.deleteSelected((*state.list)[0].id()));
    EXPECT_FALSE(state.selected);
    EXPECT_TRUE(state.list->empty());
}

}  // namespace
}  // namespace shared_dnc
