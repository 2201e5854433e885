/*
 * Runs TemplateManager against real files in a temporary folder, comparing what it holds in memory
 * with what lies on disk. Each operation is a coroutine finished by awaitTask before the next
 * check, so the steps of a test run strictly one after the other. The link between a template and
 * its file is the file name inside the template: saving returns a copy that carries it, and later
 * saves and deletes depend on that copy.
 */
#include "templating/template_manager.h"
#include "templating/tests/test_support.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace templating {
namespace {

using templating::testing::awaitTask;

// Each test gets its own fixture and with it a fresh root folder, which QTemporaryDir removes at
// the end. The templates folder below it isn't created here, so the manager meets a missing folder
// unless a test writes a file first.
class TemplateManagerTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    QString folder() const { return root.path() + QStringLiteral("/templates"); }

    // Creates the folder when needed, so it can be called before any manager exists. The content
    // reaches the disk when f goes out of scope and closes.
    void writeFile(const QString &name, const QByteArray &content) {
        QDir().mkpath(folder());
        QFile f(folder() + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // Lists plain files only, so a subfolder doesn't count, and a missing folder gives an empty
    // list.
    QStringList files() const { return QDir(folder()).entryList(QDir::Files); }
    // The result has no file name, which is what marks it as not yet saved.
    static Template sample(TemplateType type, const char *id) {
        Variable v;
        v.name = QStringLiteral("x");
        v.type = VariableType::int_;
        v.value = QStringLiteral("1");
        v.enumValues = QStringList();  // a missing list reads back as an empty one
        return Template(type, QString::fromUtf8(id), QStringLiteral("Name"), {v}, QStringLiteral("G0 X{{ x }}"));
    }
};

TEST_F(TemplateManagerTest, FirstLoadCreatesFolderAndNotifies) {
    TemplateManager m(folder());
    int notified = 0;
    m.addListener([&] { ++notified; });
    awaitTask(m.load());
    EXPECT_TRUE(QDir(folder()).exists());
    EXPECT_TRUE(m.programs().empty());
    EXPECT_TRUE(m.components().empty());
    EXPECT_EQ(notified, 1);
}

TEST_F(TemplateManagerTest, SaveCreatesThenRewritesItsFile) {
    TemplateManager m(folder());
    const Template saved = awaitTask(m.saveTemplate(sample(TemplateType::program, "p")));
    ASSERT_TRUE(saved.file().has_value());
    // The name is a random UUID in version 4 form: the third group starts with 4 and the fourth
    // with 8, 9, a or b. It owes nothing to the template's id or name.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\.veltratl$"))
                    .match(*saved.file())
                    .hasMatch())
        << saved.file()->toStdString();
    ASSERT_EQ(m.programs().size(), 1u);
    EXPECT_EQ(m.programs()[0], saved);

    // The copy keeps the file name, so the same file is rewritten and the entry in memory replaced
    // instead of a second one being added.
    const Template again = awaitTask(m.saveTemplate(saved.copyWith({.name = QStringLiteral("Renamed")})));
    EXPECT_EQ(again.file(), saved.file());
    EXPECT_EQ(files().size(), 1);
    EXPECT_EQ(m.programs()[0].name(), QStringLiteral("Renamed"));

    // Without the returned copy, the next save makes yet another file.
    awaitTask(m.saveTemplate(sample(TemplateType::program, "p")));
    EXPECT_EQ(files().size(), 2);
}

TEST_F(TemplateManagerTest, LoadSortsByTypeAndSkipsBadFiles) {
    // Entry b has no type and counts as a component, and f.txt loads as well because the extension
    // isn't checked. Entry e fails on a min written as a whole number. Entry g is well-formed but
    // nests 90,000 arrays, which must end as an error for that file and not exhaust the stack.
    writeFile(QStringLiteral("a.veltratl"), R"({"type":"program","id":"a"})");
    writeFile(QStringLiteral("b.veltratl"), R"({"id":"b"})");
    writeFile(QStringLiteral("c.veltratl"), "not json");
    writeFile(QStringLiteral("d.veltratl"), R"([1,2])");
    writeFile(QStringLiteral("g.veltratl"), R"({"type":"program","id":"g","name":)" + QByteArray(90000, '[') + QByteArray(90000, ']') + "}");
    writeFile(QStringLiteral("e.veltratl"), R"({"variables":[{"min":5}]})");
    writeFile(QStringLiteral("f.txt"), R"({"type":"component","id":"f"})");
    QDir().mkpath(folder() + QStringLiteral("/sub"));
    TemplateManager m(folder());
    int notified = 0;
    m.addListener([&] { ++notified; });
    awaitTask(m.load());
    // One load gives one notification, however many entries it had to skip.
    EXPECT_EQ(notified, 1);
    ASSERT_EQ(m.programs().size(), 1u);
    EXPECT_EQ(m.programs()[0].id(), QStringLiteral("a"));
    QStringList componentIds;
    for (const auto &t : m.components()) componentIds << t.id();
    // Both lists are sorted before comparing, so the test doesn't depend on the order in which
    // files are read.
    componentIds.sort();
    EXPECT_EQ(componentIds, (QStringList{"b", "f"}));
    QStringList bad;
    for (const auto &e : m.loadErrors()) bad << e.file;
    bad.sort();
    EXPECT_EQ(bad, (QStringList{"c.veltratl", "d.veltratl", "e.veltratl", "g.veltratl", "sub"}));
}

TEST_F(TemplateManagerTest, ImportStoresACopyUnderANewName) {
    const QString outside = root.path() + QStringLiteral("/given.veltratl");
    {
        QFile f(outside);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"id":"imp","name":"Imported","code":"M30","extra":1})");
    }
    TemplateManager m(folder());
    awaitTask(m.importTemplate(outside));
    // Importing the same file again is no conflict: the id may occur twice, and each import gets
    // its own new file.
    awaitTask(m.importTemplate(outside));
    ASSERT_EQ(m.components().size(), 2u);
    EXPECT_NE(m.components()[0].file(), m.components()[1].file());
    EXPECT_EQ(m.components()[0].id(), QStringLiteral("imp"));
    EXPECT_TRUE(QFile::exists(outside));
    // Stored in the writer's form: the unknown key is gone.
    QFile stored(folder() + QLatin1Char('/') + *m.components()[0].file());
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    // Comparing the exact bytes also shows the defaults filled in: the type missing from the
    // source is written as component and the variables as an empty list.
    EXPECT_EQ(stored.readAll().toStdString(),
              std::string(R"({"type":"component","id":"imp","name":"Imported","variables":[],"code":"M30"})"));
}

TEST_F(TemplateManagerTest, ImportOfBadFileFailsBeforeWriting) {
    const QString outside = root.path() + QStringLiteral("/bad.veltratl");
    {
        QFile f(outside);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{broken");
    }
    TemplateManager m(folder());
    EXPECT_THROW(awaitTask(m.importTemplate(outside)), TemplateFileError);
    // A path that can't be read gives the same error type as content that can't be parsed, so
    // callers need only one handler.
    EXPECT_THROW(awaitTask(m.importTemplate(root.path() + QStringLiteral("/missing"))), TemplateFileError);
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(TemplateManagerTest, DeleteRemovesFileAndIgnoresUnsaved) {
    TemplateManager m(folder());
    const Template saved = awaitTask(m.saveTemplate(sample(TemplateType::component, "c")));
    // Without a file name there is nothing to remove, so this succeeds and leaves the other file
    // alone.
    awaitTask(m.deleteTemplate(sample(TemplateType::component, "never saved")));
    EXPECT_EQ(files().size(), 1);
    awaitTask(m.deleteTemplate(saved));
    EXPECT_TRUE(files().isEmpty());
    EXPECT_TRUE(m.components().empty());
    // The copy still names its file although that is gone, so a second delete is an error, unlike
    // deleting a template that was never saved.
    EXPECT_THROW(awaitTask(m.deleteTemplate(saved)), TemplateFileError);
}

TEST_F(TemplateManagerTest, LoadTemplateReadsOneFile) {
    writeFile(QStringLiteral("one.veltratl"), R"({"type":"program","id":"one","code":"G1"})");
    TemplateManager m(folder());
    // The argument is a name inside the manager's folder, not a full path, and the loaded template
    // carries that same name.
    const Template t = awaitTask(m.loadTemplate(QStringLiteral("one.veltratl")));
    EXPECT_EQ(t.code(), QStringLiteral("G1"));
    EXPECT_EQ(t.file(), QStringLiteral("one.veltratl"));
    EXPECT_THROW(awaitTask(m.loadTemplate(QStringLiteral("nope"))), TemplateFileError);
}

}  // namespace
}  // namespace templating
