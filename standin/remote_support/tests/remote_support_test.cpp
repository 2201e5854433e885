// The Support panel's start function against the stand-in tool: found
// beside the program, started without arguments, waited for; and each way
// it fails, as the assistance dialog would show it.

#include "veltra_edit/core/actions/remote_support.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <exception>
#include <optional>

namespace {

// The start function's outcome: nothing when it completed, else its text.
std::optional<QString> start(const QString &folder) {
    std::optional<QString> failure;
    auto run = [&]() -> QCoro::Task<void> {
        try {
            auto starting = veltra_edit::startRemoteSupport(folder);
            co_await std::move(starting);
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
    };
    QCoro::waitFor(run());
    return failure;
}

class RemoteSupport : public ::testing::Test {
protected:
    QTemporaryDir program;
    QString tool() const { return veltra_edit::remoteSupportTool(program.path()); }
    void placeTool() const { ASSERT_TRUE(QFile::copy(QStringLiteral(VELTRA_QUICKSUPPORT_STANDIN), tool())); }
};

TEST_F(RemoteSupport, ToolBesideTheProgramIsStartedAndWaitedFor) {
    EXPECT_EQ(tool(), program.path() + QStringLiteral("/veltraedit_quicksupport.exe"));
    placeTool();
    // Its exit code is not looked at: a tool that ends with 3 still ends the start.
    for (const char *exit : {"0", "3"}) {
        SCOPED_TRACE(exit);
        qputenv("VELTRA_STANDIN_SUPPORT_EXIT", exit);
        EXPECT_EQ(start(program.path()), std::nullopt);
    }
    qunsetenv("VELTRA_STANDIN_SUPPORT_EXIT");
    // The start lasts as long as the tool runs (here at least 300 ms).
    qputenv("VELTRA_STANDIN_SUPPORT_MS", "300");
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(start(program.path()), std::nullopt);
    EXPECT_GE(clock.elapsed(), 300);
    qunsetenv("VELTRA_STANDIN_SUPPORT_MS");
}

TEST_F(RemoteSupport, FailuresNameTheToolOrTheSystemsReason) {
    EXPECT_EQ(start(program.path()), QStringLiteral("QuickSupport tool not found: ") + tool());

    // There, but not a program the system can start.
    QFile f(tool());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a program");
    f.close();
    for (const auto permissions : {QFile::ReadOwner | QFile::WriteOwner, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner}) {
        SCOPED_TRACE(int(permissions));
        ASSERT_TRUE(QFile::setPermissions(tool(), permissions));
        const std::optional<QString> failure = start(program.path());
        ASSERT_TRUE(failure);
        EXPECT_FALSE(failure->startsWith(QStringLiteral("QuickSupport tool not found"))) << failure->toStdString();
        EXPECT_FALSE(failure->isEmpty());
    }
}

}  // namespace
