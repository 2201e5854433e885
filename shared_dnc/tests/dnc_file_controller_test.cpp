/*
 * Runs the file controller on a table of folders and checks what the explorer gets from it: order
 * and names of entries, errors, watch events and column values. Each test makes an SDK object, a
 * file service that reads its error flag, and then a controller using both, so they are destroyed
 * in the reverse order. Listings go from root() to the fake's readDir() and come back as explorer
 * entities, while the event and column tests call the conversions directly. The flag must be up
 * while the service works and down again afterwards, also after a failure.
 */
#include "shared_dnc/src/files/dnc_file_controller.h"

#include "dncsdk/shared/base_sdk.h"
#include "dncsdk/tests/sdk_test_support.h"
#include "explorer/explorer_controller.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <map>
#include <stdexcept>

namespace shared_dnc {
namespace {

using dncsdk::sdktest::run;
using explorer::EntityPtr;

const QString id = QStringLiteral("0123456789abcdef0123456789abcdef0123");
// Built from the id above, so the two must keep this order.
const QString rmt = QStringLiteral("veltrafs://machine-rmt.") + id;

struct TestSdk final : dncsdk::BaseSdk {};

// Touching the directory member is what makes the entity a directory, even when volume is false.
// An entity with neither a directory nor a file member has no kind.
pbfile::FsEntity dir(const QString &path, bool volume = false)
{
    pbfile::FsEntity e;
    e.mutable_path()->set_path(path.toStdString());
    e.mutable_directory()->set_volume(volume);
    return e;
}

// The date is in seconds since 1970, and earlier dates are negative.
pbfile::FsEntity file(const QString &path, qint64 size, qint64 seconds = 1700000000)
{
    pbfile::FsEntity e;
    e.mutable_path()->set_path(path.toStdString());
    e.mutable_file()->set_size(size);
    e.mutable_file()->set_transferable(true);
    e.mutable_file()->mutable_moddate()->set_seconds(seconds);
    return e;
}

// A file service answering from a table; records whether the client's
// error reports were off while each call ran.
class FakeFiles final : public dncsdk::SdkFileService {
public:
    explicit FakeFiles(TestSdk &sdk) : sdk(sdk) {}
    TestSdk &sdk;
    // Keys must match the requested path exactly, with its trailing slash. A missing key is an
    // error, not an empty folder.
    std::map<std::string, std::vector<pbfile::FsEntity>> dirs;
    std::vector<bool> reportsOffDuringCall;

    void connect(const std::shared_ptr<grpc::Channel> &) override {}
    void disconnect() override {}
    QCoro::Task<std::vector<pbfile::FsEntity>> readDir(std::string path) override
    {
        // Noted before the lookup, so a call that fails is recorded too.
        reportsOffDuringCall.push_back(sdk.errorsDisabled);
        const auto it = dirs.find(path);
        if (it == dirs.end())
            throw std::runtime_error("no such folder " + path);
        // A copy: the task's result takes what it is given by moving it.
        std::vector<pbfile::FsEntity> copy = it->second;
        co_return copy;
    }
    // Finds just the paths that are keys of the table and answers each as a directory; a file
    // listed inside a folder is not found here.
    QCoro::Task<pbfile::FsEntity> read(std::string path) override
    {
        reportsOffDuringCall.push_back(sdk.errorsDisabled);
        if (!dirs.count(path))
            throw std::runtime_error("no such entry " + path);
        co_return dir(QString::fromStdString(path));
    }
    QCoro::Task<pbfile::FsEntityExist> exist(std::string) override { co_return pbfile::FsEntityExist{}; }
    QCoro::Task<void> remove(bool, std::string) override { co_return; }
    QCoro::Task<std::string> activeRemotePath(dncsdk::pb::MachineId) override { co_return std::string(); }
    QCoro::Task<void> setRemotePath(std::string) override { co_return; }
    // Throws so that a test notices when the controller asks for a watch it should not need.
    std::shared_ptr<dncsdk::DncStream<pbfile::WatchEvent>> watch(std::string) override
    {
        throw std::logic_error("no watch in this test");
    }
};

QStringList names(const std::vector<EntityPtr> &entries)
{
    QStringList out;
    for (const auto &e : entries)
        out << e->name();
    return out;
}

TEST(DncFileController, ListsFoldersFirstInNaturalOrderWithErrorReportsOff)
{
    TestSdk sdk;
    FakeFiles files(sdk);
    files.dirs["veltrafs://config/"] = {file("veltrafs://config/b.nc", 3), dir("veltrafs://config/C:"),
                                        dir("veltrafs://config/a"), file("veltrafs://config/A10", 1)};
    DncFileController all(QStringLiteral("veltrafs://config/"), false, &sdk, &files);
    const auto listed = run(all.root());
    // Folders come before files, and case is ignored within each group: by character codes "C:"
    // would stand before "a".
    EXPECT_EQ(names(listed), (QStringList{"a", "C:", "A10", "b.nc"}));
    EXPECT_TRUE(listed[0]->isDirectory());
    EXPECT_EQ(listed[2]->attrInt("size"), 1);
    EXPECT_TRUE(DncAttributs::transferable(*listed[2]));

    // The same table with the folders-only flag set: both files drop out.
    DncFileController folders(QStringLiteral("veltrafs://config/"), true, &sdk, &files);
    EXPECT_EQ(names(run(folders.root())), (QStringList{"a", "C:"}));

    EXPECT_THROW(run(all.read(QStringLiteral("veltrafs://config/missing"))), std::runtime_error);
    // The read just above failed, and the flag must be down again all the same.
    EXPECT_FALSE(sdk.errorsDisabled);
    for (bool off : files.reportsOffDuringCall)
        EXPECT_TRUE(off);
}

TEST(DncFileController, RefusesEntitiesOfNoKindAndPathsThatDoNotParse)
{
    TestSdk sdk;
    FakeFiles files(sdk);
    pbfile::FsEntity neither;
    neither.mutable_path()->set_path((rmt + "/X").toStdString());
    // The first entry is valid, so this shows that one entity without a kind fails the whole
    // listing instead of being left out.
    files.dirs[(rmt + "/").toStdString()] = {file(rmt + "/O1", 1), neither};
    DncFileController source(rmt + "/", false, &sdk, &files);
    try {
        run(source.root());
        // Reached when nothing was thrown. The try block stands in place of EXPECT_THROW because
        // the message is checked too.
        ADD_FAILURE() << "listed";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "invalid fs entity type");
    }
    // Replaces the folder's content for the same controller. A path that climbs out with ".." must
    // raise an error rather than be listed.
    files.dirs[(rmt + "/").toStdString()] = {file(rmt + "/../../etc/passwd", 1)};
    EXPECT_THROW(run(source.root()), InvalidDncPath);
    EXPECT_FALSE(sdk.errorsDisabled);
}

TEST(DncFileController, TaggedRootEntriesComeLastByTag)
{
    TestSdk sdk;
    FakeFiles files(sdk);
    // A name such as "10:MEM" splits into the tag 10 and the name MEM. Tags are ordered as
    // numbers, so 9 stands before 10, where text order would turn them round; entries without a
    // tag come first, by name.
    files.dirs[(rmt + "/").toStdString()] = {dir(rmt + "/10:MEM"), dir(rmt + "/9:DATA"), dir(rmt + "/USB"), dir(rmt + "/CARD")};
    DncFileController source(rmt + "/", false, &sdk, &files);
    const auto entries = run(source.root());
    EXPECT_EQ(names(entries), (QStringList{"CARD", "USB", "DATA", "MEM"}));
    EXPECT_EQ(entries[2]->tag(), QStringLiteral("9"));
}

TEST(DncFileController, WatchEventsBecomeExplorerEvents)
{
    TestSdk sdk;
    FakeFiles files(sdk);
    DncFileController source(rmt + "/", false, &sdk, &files);
    pbfile::WatchEvent event;
    const std::pair<pbfile::FsEvent, explorer::ExplorerEvent> kinds[] = {
        {pbfile::created, explorer::ExplorerEvent::created},   {pbfile::updated, explorer::ExplorerEvent::updated},
        {pbfile::extraction, explorer::ExplorerEvent::updated}, {pbfile::removed, explorer::ExplorerEvent::removed},
        {pbfile::undefined, explorer::ExplorerEvent::undefined},
    };
    // Each event carries the same file, so the results can differ only in their kind.
    for (const auto &[in, out] : kinds) {
        auto *e = event.add_entities();
        *e->mutable_entity() = file(rmt + "/O1", 1);
        e->set_event(in);
    }
    const auto batch = source.toExplorerEvents(event);
    // Must stop the test on a mismatch, because the loop below uses one index for both lists.
    ASSERT_EQ(batch.size(), std::size(kinds));
    for (std::size_t i = 0; i < batch.size(); ++i)
        EXPECT_EQ(batch[i].event, kinds[i].second) << i;

    // A folder of the server's own disk is shown but not watched.
    explorer::FileTreeController::EventsHandler none;
    // The fake's watch() throws, so getting through without an exception shows that it was not
    // called for this folder.
    EXPECT_NO_THROW(run(source.createWatcher(explorer::makeDirectory(source.parser(), "veltrafs://config/C:"), none)));
}

TEST(DncFileController, ColumnsOrderSizesAndDates)
{
    // The default locale holds for the whole process; the C locale gives the decimal point
    // expected in "4.9 Kio".
    QLocale::setDefault(QLocale::c());
    TestSdk sdk;
    FakeFiles files(sdk);
    DncFileController source(rmt + "/", false, &sdk, &files);
    auto noSize = source.toExplorer(file(rmt + "/b", 0));
    noSize = explorer::makeFile(source.parser(), rmt + "/b");  // no attributes at all
    const auto small = source.toExplorer(file(rmt + "/a", 10, 1000));
    const auto big = source.toExplorer(file(rmt + "/c", 5000, 2000));
    const auto zeroDate = source.toExplorer(file(rmt + "/z", 1, -62135596800));  // 0001-01-01

    EXPECT_EQ(DncAttributs::sizeString(*noSize), QString());
    // 5000 / 1024 = 4.88, rounded to one decimal.
    EXPECT_EQ(DncAttributs::sizeString(*big), QStringLiteral("4.9 Kio"));
    const auto size = attributSize();
    // Ascending, a missing size goes before 10 bytes, whereas a missing date goes last.
    EXPECT_LT(size->compare(explorer::AttributSort::asc, noSize, small), 0);
    EXPECT_GT(size->compare(explorer::AttributSort::desc, big, small), 0);

    const auto date = attributModTime();
    EXPECT_LT(date->compare(explorer::AttributSort::asc, small, big), 0);
    EXPECT_GT(date->compare(explorer::AttributSort::asc, noSize, big), 0);   // missing last ascending
    EXPECT_LT(date->compare(explorer::AttributSort::desc, noSize, big), 0);  // and, swapped, descending
    // Year 1 counts as a real, very early date and sorts first, unlike a missing date, although
    // both are shown as empty text.
    EXPECT_LT(date->compare(explorer::AttributSort::asc, zeroDate, small), 0);
    EXPECT_EQ(formatModTime(DncAttributs::modTime(*zeroDate)), QString());
    EXPECT_EQ(formatModTime(std::nullopt), QString());
    EXPECT_EQ(formatModTime(DncAttributs::modTime(*big)).size(), 16);
    EXPECT_TRUE(attributName()->defaultSort);
}

}  // namespace
}  // namespace shared_dnc
