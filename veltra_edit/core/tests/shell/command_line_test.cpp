/*
 * Drives the command line from raw arguments to the hooks that would open, compare or report
 * something. A recorder stands behind the hooks, so each test runs a line and then checks what was
 * called and with which values. The remaining tests cover the helpers that work on the same
 * arguments without running them: the files to read ahead, the line handed to another instance and
 * the request for a new one.
 */
#include "veltra_edit/core/app/command_line.h"

#include <gtest/gtest.h>

#include <QCoroTask>

#include <set>

namespace {

using veltra_edit::CommandHooks;
using veltra_edit::VeltraCommandRunner;

// Records what a run did instead of opening anything.
struct Recorder {
    // The only paths that exist for the hooks; the disk is not touched. A test that needs another
    // name inserts it before the run.
    std::set<QString> existing{"a.nc", "b.nc", "c.nc"};
    bool compareEnabled = true;
    std::vector<std::tuple<QStringList, bool, bool>> opened;
    std::vector<std::pair<QString, QString>> compared;
    QStringList usages;
    QStringList errors;

    // The lambdas capture this recorder by pointer, so it must outlive the run. It does, because
    // run() waits for the task to end.
    CommandHooks hooks() {
        CommandHooks h;
        h.fileExists = [this](const QString &p) { return existing.count(p) != 0; };
        h.openFiles = [this](QStringList paths, bool link, bool temp) -> QCoro::Task<void> {
            opened.emplace_back(paths, link, temp);
            co_return;
        };
        h.compareEnabled = [this] { return compareEnabled; };
        h.openFilesToCompare = [this](QString a, QString b) -> QCoro::Task<void> {
            compared.emplace_back(a, b);
            co_return;
        };
        h.showUsage = [this](QString text) -> QCoro::Task<void> {
            usages << text;
            co_return;
        };
        // An exception_ptr can only be read by throwing it again. Just the message is kept, which
        // is the text the tests compare.
        h.showError = [this](std::exception_ptr e) -> QCoro::Task<void> {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception &x) {
                errors << QString::fromStdString(x.what());
            }
            co_return;
        };
        return h;
    }
    // Blocks until the whole run is finished, so the recorded lists are complete when a test reads
    // them.
    void run(const QStringList &args) { QCoro::waitFor(veltra_edit::runArgs(args, hooks())); }
};

TEST(CommandLine, OpenRuns) {
    // Linking is on unless -D turns it off, and temp is off unless -t or --temp sets it. Short
    // flags may be joined and may follow the path: "a.nc -Dt" gives link false and temp true.
    // After "--" even "-D" is a path.
    const struct {
        QStringList args;
        QStringList paths;
        bool link, temp;
    } cases[] = {
        {{"a.nc", "b.nc"}, {"a.nc", "b.nc"}, true, false},
        {{"open", "a.nc"}, {"a.nc"}, true, false},
        {{"-D", "a.nc"}, {"a.nc"}, false, false},
        {{"open", "--temp", "a.nc"}, {"a.nc"}, true, true},
        {{"a.nc", "-Dt"}, {"a.nc"}, false, true},
        {{"open", "--no-detach", "a.nc"}, {"a.nc"}, true, false},
        {{"-i", "a.nc"}, {"a.nc"}, true, false},
        {{"open", "a.nc", "--instance"}, {"a.nc"}, true, false},
        {{"--", "-D"}, {"-D"}, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        Recorder r;
        // Needed by the last case, where "-D" is a file name; without it that run would end in a
        // not-found error. The other cases read "-D" as a flag and are not affected.
        r.existing.insert("-D");
        r.run(c.args);
        EXPECT_TRUE(r.errors.isEmpty()) << r.errors.join('\n').toStdString();
        ASSERT_EQ(r.opened.size(), 1u);
        EXPECT_EQ(std::get<0>(r.opened[0]), c.paths);
        EXPECT_EQ(std::get<1>(r.opened[0]), c.link);
        EXPECT_EQ(std::get<2>(r.opened[0]), c.temp);
        // The start-up reads ahead exactly the files this opens linked.
        EXPECT_EQ(veltra_edit::linkedFilesOpenedBy(c.args), c.link && !c.temp ? c.paths : QStringList());
    }
    // Two of these lines name a.nc, yet nothing may be read ahead: one compares files and the
    // other does not parse.
    for (const QStringList &none : {QStringList{"compare", "a.nc", "b.nc"}, QStringList{"--help"},
                                    QStringList{"open", "--bogus", "a.nc"}, QStringList{}})
        EXPECT_TRUE(veltra_edit::linkedFilesOpenedBy(none).isEmpty()) << none.join(' ').toStdString();
}

TEST(CommandLine, NoArgumentsOpenNothingAndFailNothing) {
    // An empty line counts as "open" without paths, which is neither an error nor a request for
    // the usage.
    Recorder r;
    r.run({});
    EXPECT_TRUE(r.opened.empty());
    EXPECT_TRUE(r.errors.isEmpty());
    EXPECT_TRUE(r.usages.isEmpty());
}

TEST(CommandLine, Failures) {
    // One missing file stops the whole run: "missing.nc a.nc" opens nothing although a.nc exists.
    // An unknown option is followed by the help of the level it was given at, so "--frobnicate"
    // shows the program's description and "open -x" that of the command.
    const struct {
        QStringList args;
        const char *error;  // start of the dialog's text
    } cases[] = {
        {{"missing.nc", "a.nc"}, "The file missing.nc was not found"},
        {{"compare", "a.nc"}, "Two files are required to use compare feature"},
        {{"compare", "a.nc", "b.nc", "c.nc"}, "Two files are required to use compare feature"},
        {{"compare", "a.nc", "gone.nc"}, "The file gone.nc was not found"},
        {{"--frobnicate", "a.nc"}, "Could not find an option named \"--frobnicate\".\n\nVeltra Edit is an editor"},
        {{"open", "-x"}, "Could not find an option or flag \"-x\".\n\nOpen one or more files"},
        {{"open", "--detach=yes"}, "Flag \"detach\" does not take a value."},
        {{"--no-help"}, "Cannot negate option \"help\"."},
        {{"help", "nothing"}, "Could not find a command named \"nothing\"."},
        {{"a.nc", "compare", "b.nc"}, "Cannot specify arguments before a command."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        Recorder r;
        r.run(c.args);
        ASSERT_EQ(r.errors.size(), 1);
        // Only the start is compared, since usage text may follow the message.
        EXPECT_TRUE(r.errors.front().startsWith(c.error)) << r.errors.front().toStdString();
        EXPECT_TRUE(r.opened.empty());
        EXPECT_TRUE(r.compared.empty());
    }
}

TEST(CommandLine, CompareReachesTheHookOrSaysItIsDisabled) {
    Recorder r;
    r.run({"compare", "a.nc", "b.nc"});
    ASSERT_EQ(r.compared.size(), 1u);
    EXPECT_EQ(r.compared[0], (std::pair<QString, QString>{"a.nc", "b.nc"}));

    Recorder off;
    off.compareEnabled = false;
    // One path is also too few for a comparison, so this error shows that the disabled feature is
    // reported before the paths are counted.
    off.run({"compare", "a.nc"});
    EXPECT_EQ(off.errors, QStringList{"Compare feature is not available or is not enabled"});
}

TEST(CommandLine, HelpShowsTheUsage) {
    // The expected texts come from the runner itself, so this test checks only which usage is
    // chosen; the wording is pinned by the layout test below.
    const VeltraCommandRunner runner;
    const struct {
        QStringList args;
        QString usage;
    } cases[] = {
        {{"help"}, runner.usage()},
        {{"-h"}, runner.commandUsage("open")},  // "open" is put in front of a line without a command
        {{"help", "open"}, runner.commandUsage("open")},
        {{"open", "--help"}, runner.commandUsage("open")},
        {{"compare", "-h"}, runner.commandUsage("compare")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        Recorder r;
        r.run(c.args);
        EXPECT_EQ(r.usages, QStringList{c.usage});
        EXPECT_TRUE(r.opened.empty());
        EXPECT_TRUE(r.errors.isEmpty());
    }
}

TEST(CommandLine, UsageLayout) {
    const VeltraCommandRunner runner;
    // The descriptions of each table start in one column: "compare", the longest command, is
    // followed by three spaces and "help" by six. The "[no-]" mark appears on options that can be
    // negated, which is why "--no-help" fails above.
    EXPECT_EQ(runner.usage(),
              "Veltra Edit is an editor specially designed for NC codes, developed by Veltra Sorbec SA.\n"
              "\n"
              "Usage: veltra_edit <command> [arguments]\n"
              "\n"
              "Global options:\n"
              "-h, --help             Print this usage information.\n"
              "-i, --[no-]instance    Open a new instance of Veltra Edit\n"
              "\n"
              "Available commands:\n"
              "  compare   Compare two files\n"
              "  help      Display help information for veltra_edit.\n"
              "  open      Open one or more files\n"
              "\n"
              "Run \"veltra_edit help <command>\" for more information about a command.");
    EXPECT_TRUE(runner.commandUsage("open").startsWith("Open one or more files\n\nUsage: veltra_edit open [arguments]\n"));
    EXPECT_TRUE(runner.commandUsage("open").contains("-D, --[no-]detach"));
    EXPECT_TRUE(runner.commandUsage("open").endsWith("Run \"veltra_edit help\" to see global options."));
}

TEST(CommandLine, AHandedOverLineNamesItsFilesAbsolutely) {
    // A relative path is resolved against this directory rather than that of the running process.
    // Dot segments are folded, so "../x.nc" becomes "/home/u/x.nc". Flags and "--" keep their
    // place, and "open" is put in front when no command was given.
    const QString cwd = "/home/u/parts";
    const struct {
        QStringList given;
        QStringList handed;
    } cases[] = {
        {{"a.nc", "sub/../b.nc"}, {"open", "/home/u/parts/a.nc", "/home/u/parts/b.nc"}},
        {{"-D", "./a.nc", "/abs/c.nc"}, {"open", "-D", "/home/u/parts/a.nc", "/abs/c.nc"}},
        {{"open", "-t", "--", "-odd.nc"}, {"open", "-t", "--", "/home/u/parts/-odd.nc"}},
        {{"compare", "../x.nc", "y.nc", "-i"}, {"compare", "/home/u/x.nc", "/home/u/parts/y.nc", "-i"}},
        // A command name is no path, and a line that does not parse stays
        // as it is for the first instance to report.
        {{"help", "open"}, {"help", "open"}},
        {{"--bogus", "a.nc"}, {"--bogus", "a.nc"}},
        {{}, {"open"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.given.join(' ').toStdString());
        EXPECT_EQ(veltra_edit::absoluteCommandLine(c.given, cwd), c.handed);
    }
}

TEST(CommandLine, RequestNewInstance) {
    EXPECT_TRUE(veltra_edit::requestNewInstance({"-i", "a.nc"}));
    EXPECT_TRUE(veltra_edit::requestNewInstance({"open", "a.nc", "--instance"}));
    // Without the flag, or with its negated form, the answer is no.
    EXPECT_FALSE(veltra_edit::requestNewInstance({"a.nc"}));
    EXPECT_FALSE(veltra_edit::requestNewInstance({"--no-instance"}));
    // A line that does not parse answers false even though "-i" stands in it.
    EXPECT_FALSE(veltra_edit::requestNewInstance({"-i", "--bogus"}));
}

}  // namespace
