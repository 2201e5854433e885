#include "veltra_edit/features/macro/macro_runner.h"

#include <gtest/gtest.h>

namespace veltra_edit::macro {
namespace {

// Fake shell: every hook appends what it was asked to `log`.
struct Shell {
    QStringList log;
    QStringList toasts;
    QStringList missing;
    QString failingProgram;
    std::chrono::microseconds clock{1000000};
    std::shared_ptr<MacroHooks> hooks = std::make_shared<MacroHooks>();

    Shell() {
        hooks->openFile = [this](QString path) -> QCoro::Task<void> {
            log << QStringLiteral("open ") + path;
            co_return;
        };
        hooks->runAndWait = [this](QString program, QStringList args) -> QCoro::Task<void> {
            log << QStringLiteral("wait ") + program + QLatin1Char(' ') + args.join(QLatin1Char('|'));
            if (program == failingProgram) throw std::runtime_error("No such file or directory");
            co_return;
        };
        hooks->startDetached = [this](QString program, QStringList) -> qint64 {
            log << QStringLiteral("start ") + program;
            return 42;
        };
        hooks->syncConfigIds = [] { return QStringList{QStringLiteral("cfg-1")}; };
        hooks->openSynchronized = [this](QString file, QString id) -> QCoro::Task<void> {
            log << QStringLiteral("sync ") + file + QLatin1Char(' ') + id;
            co_return;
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
            const auto t = clock;
            clock += std::chrono::microseconds(1999);
            return t;
        };
    }

    void run(std::shared_ptr<MacroData> macro) {
        MacroRunner runner(std::move(macro), hooks);
        QCoro::waitFor(runner.run());
    }
};

std::shared_ptr<MacroData> macro(const char *actionsJson) {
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
    EXPECT_EQ(shell.toasts, (QStringList{"info Process started with PID 42", "success Macro executed in 1ms"}));

    Shell empty;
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
        {"empty program", R"([{"type":"exec","path":""}])", {}, {}, "error Macro failed after 1ms / Exception: No program to start"},
    };
    for (const auto &c : cases) {
        Shell shell;
        shell.failingProgram = QStringLiteral("broken");
        shell.missing = c.missing;
        shell.run(macro(c.actions));
        EXPECT_EQ(shell.log, c.log) << c.what;
        EXPECT_EQ(shell.toasts, QStringList{c.toast}) << c.what;
    }
}

TEST(MacroRunner, ActionsWhoseViewIsNotWiredFailClearly) {
    Shell shell;
    shell.hooks->compareFiles = nullptr;
    shell.hooks->openSynchronized = nullptr;
    shell.run(macro(R"([{"type":"compare","leftFile":"/a","rightFile":"/b"},{"type":"close"}])"));
    EXPECT_TRUE(shell.log.isEmpty());
    EXPECT_EQ(shell.toasts, QStringList{"error Macro failed after 1ms / Exception: The comparison is not available"});
}

TEST(MacroRunner, SplitArguments) {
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
