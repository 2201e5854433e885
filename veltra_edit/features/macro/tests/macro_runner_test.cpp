/*
 * Tests the runner against a fake shell, whose hooks record calls instead of opening files or
 * starting programs. A test writes its macro as JSON, runs it to the end and compares the log of
 * calls and the list of toasts, both in order. The approval tests add a store in a temporary
 * folder and a scripted answer to the question. Display and splitting are tested as plain
 * functions, while runProgramAndWait is tested with real processes through /bin/sh.
 */
#include "veltra_edit/features/macro/macro_runner.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <optional>

namespace veltra_edit::macro {
namespace {

// Fake shell: every hook appends what it was asked to `log`.
struct Shell {
    // Toasts are kept apart from the calls, and queries such as fileExists are not logged, so an
    // empty log means that no action reached a hook.
    QStringList log;
    QStringList toasts;
    // Paths that fileExists denies; every other path counts as existing.
    QStringList missing;
    QString failingProgram;
    std::chrono::microseconds clock{1000000};
    std::shared_ptr<MacroHooks> hooks = std::make_shared<MacroHooks>();

    // The hooks capture this object's address, so a Shell must stay where it was made for as long
    // as its hooks are used.
    Shell() {
        hooks->openFile = [this](QString path) -> QCoro::Task<void> {
            log << QStringLiteral("open ") + path;
            co_return;
        };
        hooks->runAndWait = [this](QString program, QStringList args) -> QCoro::Task<void> {
            // Arguments are joined with a bar to make the splitting visible: -o "out dir" is
            // logged as "-o|out dir". Without arguments the entry ends in a space.
            log << QStringLiteral("wait ") + program + QLatin1Char(' ') + args.join(QLatin1Char('|'));
            // Thrown after logging, so the failed attempt itself is expected in the log.
            if (program == failingProgram) throw std::runtime_error("No such file or directory");
            co_return;
        };
        hooks->startDetached = [this](QString program, QStringList) -> qint64 {
            log << QStringLiteral("start ") + program;
            return 42;
        };
        hooks->syncConfigIds = [] { return QStringList{QStringLiteral("cfg-1")}; };
        hooks->openSynchronized = [this](QString file, QString id) -> QCoro::Task<bool> {
            log << QStringLiteral("sync ") + file + QLatin1Char(' ') + id;
            // This one path stands for a file that ends up in no editor tab; the call is still
            // logged.
            co_return file != QLatin1String("/binary.bin");
        };
        hooks->compareFiles = [this](QString l, QString r) -> QCoro::Task<void> {
            log << QStringLiteral("compare ") + l + QLatin1Char(' ') + r;
            co_return;
        };
        hooks->closeAll = [this]() -> QCoro::Task<void> {
            log << QStringLiteral("closeAll");
            co_return;
        };
        hooks->closeActive = [this]() -> QCoro::Task<void> {
            log << QStringLiteral("closeActive");
            co_return;
        };
        hooks->fileExists = [this](const QString &p) { return !missing.contains(p); };
        auto toast = [this](const char *kind) {
            return [this, kind](QString title, std::optional<QString> d) {
                toasts << QString::fromLatin1(kind) + QLatin1Char(' ') + title + (d ? QStringLiteral(" / ") + *d : QString());
            };
        };
        hooks->successToast = toast("success");
        hooks->errorToast = toast("error");
        hooks->infoToast = toast("info");
        // Each reading of the clock moves it 1,999 µs on.
        hooks->now = [this] {
            // Returns the value before the step: the start reads 1,000,000 and the end 1,001,999,
            // and 1999 µs round down to 1 ms. A third reading would give 3 ms, so the "1ms" in the
            // toasts also shows that a run reads the clock twice.
            const auto t = clock;
            clock += std::chrono::microseconds(1999);
            return t;
        };
    }

    void run(std::shared_ptr<MacroData> macro) {
        MacroRunner runner(std::move(macro), hooks);
        // Waits for the coroutine to finish, so the runner on the stack outlives its own run.
        QCoro::waitFor(runner.run());
    }
};

std::shared_ptr<MacroData> macro(const char *actionsJson) {
    // The fixed name "m" is what the approval tests expect at the head of each question.
    return std::make_shared<MacroData>(MacroData::fromJson(
        Json::parse(std::string(R"({"name":"m","actions":)") + actionsJson + "}")));
}

TEST(MacroRunner, RunsEveryActionInOrderThenReportsTheTime) {
    Shell shell;
    shell.run(macro(R"([{"type":"open","path":"/p/a.nc"},
                       {"type":"exec","path":"tool","arguments":"-o \"out dir\"","wait":true},
                       {"type":"exec","path":"viewer","wait":false},
                       {"type":"sync","file":"/p/a.nc","configID":"cfg-1"},
                       {"type":"compare","leftFile":"/p/a.nc","rightFile":"/p/b.nc"},
                       {"type":"close","closeAll":false},
                       {"type":"close","closeAll":true}])"));
    EXPECT_EQ(shell.log, (QStringList{"open /p/a.nc", "wait tool -o|out dir", "start viewer", "sync /p/a.nc cfg-1",
                                      "compare /p/a.nc /p/b.nc", "closeActive", "closeAll"}));
    // The detached start reports its process id while the macro runs, so that toast comes before
    // the final one.
    EXPECT_EQ(shell.toasts, (QStringList{"info Process started with PID 42", "success Macro executed in 1ms"}));

    Shell empty;
    // A macro without actions is a success, not an error.
    empty.run(macro("[]"));
    EXPECT_EQ(empty.toasts, QStringList{"success Macro executed in 1ms"});
}

TEST(MacroRunner, StopsAtTheFirstFailureWithItsMessage) {
    struct Case {
        const char *what;
        const char *actions;
        QStringList missing;
        QStringList log;
        QString toast;
    } cases[] = {
        {"program that cannot start",
         R"([{"type":"open","path":"/a"},{"type":"exec","path":"broken","wait":true},{"type":"open","path":"/b"}])",
         {}, {"open /a", "wait broken "}, "error Macro failed after 1ms / No such file or directory"},
        {"unknown sync configuration",
         R"([{"type":"open","path":"/a"},{"type":"sync","file":"/a","configID":"gone"},{"type":"close"}])",
         {}, {"open /a"}, "error Macro failed after 1ms / Exception: Sync config gone not found"},
        // A missing file stops the macro before anything is done.
        {"missing file",
         R"([{"type":"close","closeAll":true},{"type":"compare","leftFile":"/a","rightFile":"/gone.nc"}])",
         {"/gone.nc"}, {}, "error Macro failed after 1ms / Exception: File not found: /gone.nc"},
        {"missing file to open", R"([{"type":"open","path":"/gone.nc"}])", {"/gone.nc"}, {},
         "error Macro failed after 1ms / Exception: File not found: /gone.nc"},
        // The file went to the hex viewer, or a feature's open hook took it.
        {"file that opens in no editor",
         R"([{"type":"sync","file":"/binary.bin","configID":"cfg-1"},{"type":"close"}])",
         {}, {"sync /binary.bin cfg-1"}, "error Macro failed after 1ms / Exception: Failed to open file /binary.bin"},
        {"empty program", R"([{"type":"exec","path":""}])", {}, {}, "error Macro failed after 1ms / Exception: No program to start"},
    };
    // The log shows how far each run got: entries up to the failure and none after it. For the
    // missing file it is empty although a close action comes first, because the files are checked
    // before anything runs.
    for (const auto &c : cases) {
        Shell shell;
        shell.failingProgram = QStringLiteral("broken");
        shell.missing = c.missing;
        shell.run(macro(c.actions));
        EXPECT_EQ(shell.log, c.log) << c.what;
        // Comparing the whole list also shows that no success toast follows the error. The prefix
        // "Exception: " marks the runner's own messages; the reason given by a failed start comes
        // without it.
        EXPECT_EQ(shell.toasts, QStringList{c.toast}) << c.what;
    }
}

TEST(MacroRunner, ActionsWhoseViewIsNotWiredFailClearly) {
    Shell shell;
    // An unset hook must give a readable message, not the error of calling an empty function. The
    // close action after it leaves no trace in the log.
    shell.hooks->compareFiles = nullptr;
    shell.hooks->openSynchronized = nullptr;
    shell.run(macro(R"([{"type":"compare","leftFile":"/a","rightFile":"/b"},{"type":"close"}])"));
    EXPECT_TRUE(shell.log.isEmpty());
    EXPECT_EQ(shell.toasts, QStringList{"error Macro failed after 1ms / Exception: The comparison is not available"});
}

// An exec command runs only once the user has allowed it, asked once per
// new or changed command; declined, nothing of the macro runs.
TEST(MacroRunner, ExecCommandsAreApprovedOnceTiedToTheExactCommand) {
    QTemporaryDir dir;
    const QString store = dir.filePath(QStringLiteral("approvals.json"));
    Shell shell;
    shell.hooks->approvals = std::make_shared<ExecApprovals>(store);
    std::vector<QStringList> questions;
    bool answer = true;
    // Captures `answer` by reference, so setting it to false further down changes the replies of
    // this same hook.
    shell.hooks->askApproval = [&](QString name, QStringList commands) -> QCoro::Task<bool> {
        questions.push_back(QStringList{name} + commands);
        co_return answer;
    };
    const char *twoPrograms = R"([{"type":"open","path":"/a"},
                                  {"type":"exec","path":"/bin/sh","arguments":"-c 'rm -rf x'","wait":true},
                                  {"type":"exec","path":"viewer","wait":false}])";
    shell.run(macro(twoPrograms));
    ASSERT_EQ(questions.size(), 1u);
    // One question covers both programs. The open action is not part of it, as it starts no
    // program.
    EXPECT_EQ(questions[0], (QStringList{"m", "/bin/sh -c 'rm -rf x'", "viewer"}));
    EXPECT_EQ(shell.log, (QStringList{"open /a", "wait /bin/sh -c|rm -rf x", "start viewer"}));

    // Approved: the same commands run without a question, also after a restart.
    shell.hooks->approvals = std::make_shared<ExecApprovals>(store);
    shell.log.clear();
    shell.run(macro(twoPrograms));
    // The new store object holds nothing in memory yet, so the approvals can only have come from
    // the file.
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_EQ(shell.log.size(), 3);

    // Any change to the program or its arguments asks again, for that one only.
    const struct {
        const char *actions;
        QStringList asked;
    } changed[] = {
        {R"([{"type":"exec","path":"/bin/sh","arguments":"-c 'rm -rf y'","wait":true}])", {"m", "/bin/sh -c 'rm -rf y'"}},
        {R"([{"type":"exec","path":"/bin/bash","arguments":"-c 'rm -rf x'"},{"type":"exec","path":"viewer"}])",
         {"m", "/bin/bash -c 'rm -rf x'"}},
        {R"([{"type":"exec","path":"viewer","arguments":" "}])", {"m", "viewer  "}},
    };
    // From here on the user declines. Nothing declined is stored, so every row brings a question
    // of its own.
    answer = false;
    for (const auto &c : changed) {
        SCOPED_TRACE(c.actions);
        shell.log.clear();
        shell.toasts.clear();
        const size_t before = questions.size();
        shell.run(macro(c.actions));
        ASSERT_EQ(questions.size(), before + 1);
        // The second row lists only /bin/bash, since viewer was approved above. In the third, a
        // single space as arguments differs from none, so viewer is asked for again and shown with
        // two spaces after it.
        EXPECT_EQ(questions.back(), c.asked);
        // Declined: nothing ran, and the run says why.
        EXPECT_TRUE(shell.log.isEmpty());
        EXPECT_EQ(shell.toasts, QStringList{"error Macro failed after 1ms / Exception: The programs of the macro were not approved"});
    }

    // The store names no command: only their digests.
    QFile f(store);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray stored = f.readAll();
    // The digests are written in hexadecimal digits, so neither fragment can turn up in them by
    // chance.
    EXPECT_FALSE(stored.contains("rm -rf")) << stored.toStdString();
    EXPECT_FALSE(stored.contains("viewer")) << stored.toStdString();
}

// The question before a run shows each command on one line of a readable
// length, whatever its program path and arguments hold: line breaks,
// controls, direction overrides and invisible tags as marks, a long word cut
// with the whole length of what the program gets.
TEST(MacroRunner, ShownCommandsKeepToOneReadableLine) {
    const QString breaks(40, u'\n');
    // Cuts keep three quarters of the limit: 60 characters of a long argument, 195 of a long path.
    // The quoted word holds 99 letters and a tab, so its length is given as 100, while the 60
    // characters kept count the opening quote and leave 59 letters. Whitespace between words is
    // marked but not cut: 81 line feeds give 81 marks, while 81 letters are shortened.
    const struct {
        QString path, arguments, shown;
    } cases[] = {
        {"/bin/sh", "-c 'rm -rf x'", "/bin/sh -c 'rm -rf x'"},
        {"viewer", "", "viewer"},
        {"viewer", " ", "viewer  "},
        {"/bin/sh", "-c 'echo a'" + breaks + "; rm -rf ~", "/bin/sh -c 'echo a'" + QString(40, u'\u240a') + "; rm -rf ~"},
        {"run\tme\r", QString::fromUtf16(u"a\u202eb\u0007\u007f \u2028 \U000e0041 caf\u00e9"),
         QString::fromUtf16(u"run\u2409me\u240d a<U+202E>b\u2407\u2421 <U+2028> <U+E0041> caf\u00e9")},
        {"tool", "-x " + QString(80, u'a'), "tool -x " + QString(80, u'a')},
        {"tool", "-x " + QString(5000, u'a') + " -y", "tool -x " + QString(60, u'a') + "… (5000 characters) -y"},
        // The length is the argument's, without its quotes; the start is
        // the line's as typed, marks for the hidden characters.
        {"tool", "\"" + QString(99, u'b') + "\t\" next", "tool \"" + QString(59, u'b') + "… (100 characters) next"},
        {"tool", QString(81, u'\n'), "tool " + QString(81, u'\u240a')},
        {"tool", QString(81, u'c'), "tool " + QString(60, u'c') + "… (81 characters)"},
        {QString(260, u'p'), "", QString(260, u'p')},
        {QString(261, u'p') + "\n", "-v", QString(195, u'p') + "… (262 characters) -v"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.left(40).toStdString());
        MacroActionExec exec;
        exec.path = c.path;
        exec.arguments = c.arguments;
        // Compared as UTF-8 text, so that a mismatch is printed in readable form.
        EXPECT_EQ(shownCommand(exec).toStdString(), c.shown.toStdString());
    }
}

// Forty line breaks in the first command's arguments cannot push the second
// out of the question: it counts the programs first, then gives one line to
// each.
TEST(MacroRunner, TheQuestionCountsTheProgramsAndGivesEachOneLine) {
    QTemporaryDir dir;
    Shell shell;
    // Without a store the runner asks nothing, so the test needs one even though no approval is
    // saved.
    shell.hooks->approvals = std::make_shared<ExecApprovals>(dir.filePath(QStringLiteral("approvals.json")));
    QStringList asked;
    shell.hooks->askApproval = [&](QString, QStringList commands) -> QCoro::Task<bool> {
        asked = commands;
        // Declining ends the run before either program reaches a hook.
        co_return false;
    };
    std::string actions = R"([{"type":"exec","path":"/bin/echo","arguments":"harmless)";
    // Adds a backslash and an n, which the JSON parser turns into a real line feed in the
    // arguments.
    for (int i = 0; i < 40; ++i) actions += "\\n";
    actions += R"("},{"type":"exec","path":"/bin/rm","arguments":"-rf /home"}])";
    shell.run(macro(actions.c_str()));
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0], "/bin/echo harmless" + QString(40, u'\u240a'));
    EXPECT_EQ(asked[1], "/bin/rm -rf /home");
    // Splitting gives exactly three lines, which shows that no line feed of a command got through.
    EXPECT_EQ(shownCommandList(asked).split(u'\n'), (QStringList{"2 programs:", asked[0], asked[1]}));
    EXPECT_EQ(shownCommandList({"viewer"}), "One program:\nviewer");
}

// An unreadable or hand-made store approves nothing; it is never trusted in part.
TEST(MacroRunner, AnUnreadableApprovalStoreApprovesNothing) {
    QTemporaryDir dir;
    MacroActionExec exec;
    exec.path = QStringLiteral("tool");
    // The true key of the command: the nested row holds it, so the test would fail if inner arrays
    // were searched for approvals.
    const QString good = ExecApprovals::key(exec);
    const QByteArray contents[] = {"not json", "{}", QByteArray("[[\"") + good.toLatin1() + "\"]]",
                                   QByteArray(100000, '[') + QByteArray(100000, ']')};
    for (const QByteArray &bytes : contents) {
        SCOPED_TRACE(bytes.left(40).toStdString());
        const QString store = dir.filePath(QStringLiteral("a.json"));
        QFile f(store);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        // Closed before the store reads it, so that the bytes are on disk and not in the buffer.
        f.close();
        // A new object for each content, as a store reads its file once and then answers from
        // memory.
        EXPECT_FALSE(ExecApprovals(store).approved(exec));
    }
}

ProgramOutput runShell(const char *script, qint64 limit = kMaxCapturedOutput) {
    std::optional<ProgramOutput> out;
    // The captures live in the lambda object and not in the coroutine frame, so the lambda is a
    // named local that lasts until waitFor returns.
    auto run = [&]() -> QCoro::Task<void> {
        auto running = runProgramAndWait(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QString::fromUtf8(script)}, limit);
        out = co_await std::move(running);
    };
    QCoro::waitFor(run());
    return *out;
}

// A waited program's output, both channels, is kept up to the limit and
// the rest is dropped as it comes; the program still runs to its end.
TEST(MacroRunner, WaitedProgramOutputIsBounded) {
    // Output that just fills the limit, "ab" and "cd" from the two channels with a limit of 4, is
    // not cut; a fifth byte is dropped and sets the flag. An exit code of 3 is no failure.
    const struct {
        const char *script;
        qint64 limit;
        QByteArray kept;
        bool cut;
    } cases[] = {
        {"printf ab; printf cd >&2", 4, "abcd", false},
        {"printf abcde", 4, "abcd", true},
        {"printf ab; exit 3", 4, "ab", false},
        {"", 4, "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        const ProgramOutput out = runShell(c.script, c.limit);
        EXPECT_EQ(out.text, c.kept);
        EXPECT_EQ(out.cut, c.cut);
    }
    // 3,000,000 bytes against the default 1 MiB, then a file made as the
    // mark that proves the program was not stopped at the cut.
    QTemporaryDir dir;
    const QString mark = dir.filePath(QStringLiteral("ended"));
    // The touch comes after the pipeline. If reading stopped at the limit, the writers would block
    // on a full pipe and the mark would not appear.
    const std::string script = "head -c 3000000 /dev/zero | tr '\\0' x; touch '" + mark.toStdString() + "'";
    const ProgramOutput big = runShell(script.c_str());
    EXPECT_EQ(big.text, QByteArray(kMaxCapturedOutput, 'x'));
    EXPECT_TRUE(big.cut);
    EXPECT_TRUE(QFileInfo::exists(mark));
    EXPECT_EQ(kMaxCapturedOutput, 1024 * 1024);

    // A program that cannot start fails at once with the system's reason.
    std::optional<QString> failure;
    // The exception is caught inside the coroutine, where the await rethrows it, and only its text
    // is carried out.
    auto start = [&]() -> QCoro::Task<void> {
        try {
            auto running = runProgramAndWait(dir.filePath(QStringLiteral("no-such-program")), {});
            co_await std::move(running);
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
    };
    QCoro::waitFor(start());
    // Stops the test here when nothing was thrown, before the value is read below.
    ASSERT_TRUE(failure);
    EXPECT_FALSE(failure->isEmpty());
}

TEST(MacroRunner, SplitArguments) {
    // Quotes group words only at the start of one: "a"b falls into two arguments, and a"b c"
    // breaks at its space with the closing quote stripped from c. An unclosed quote is dropped,
    // and a pair with nothing inside gives one empty argument, unlike an empty line, which gives
    // none. Backslashes are ordinary characters, so Windows paths pass unchanged.
    struct Case {
        QString line;
        QStringList args;
    } cases[] = {
        {"a b  c", {"a", "b", "c"}},
        {"", {}},
        {"-o \"out dir\" --flag=1", {"-o", "out dir", "--flag=1"}},
        {"'a b' \"c d\"", {"a b", "c d"}},
        {"\"abc", {"abc"}},
        {"\"\"", {""}},
        {"\"", {""}},
        {"x\"y\"", {"x\"y"}},
        {"\"a\"b", {"a", "b"}},
        {"a\"b c\"", {"a\"b", "c"}},
        {"'x\"", {"x"}},
        {"\"C:\\Program Files\\tool.exe\" /s", {"C:\\Program Files\\tool.exe", "/s"}},
    };
    for (const auto &c : cases) EXPECT_EQ(MacroRunner::splitArguments(c.line), c.args) << c.line.toStdString();
}

}  // namespace
}  // namespace veltra_edit::macro
