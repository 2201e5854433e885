#include "veltra_edit/features/eula/eula_feature.h"
#include "veltra_edit/service/settings/write_queue.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QFile>
#include <QTemporaryDir>

namespace {

using veltra_edit::EulaFeature;

const QDateTime now(QDate(2026, 3, 2), QTime(10, 0, 0, 125));

struct EulaRun {
    QTemporaryDir tmp;
    int dialogs = 0;
    int closes = 0;
    bool accept = true;
    QDateTime clock = now;

    std::unique_ptr<EulaFeature> feature() {
        EulaFeature::Hooks h;
        h.folder = tmp.path();
        h.now = [this] { return clock; };
        h.requestClose = [this] { ++closes; };
        h.showDialog = [this]() -> QCoro::Task<bool> {
            ++dialogs;
            co_return accept;
        };
        return std::make_unique<EulaFeature>(h);
    }
    QString file() const { return tmp.path() + "/eula.json"; }
    void write(const QByteArray &bytes) {
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray read() const {
        QFile f(file());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
};

TEST(Eula, AcceptingWritesTheFileAndLaterStartsSkipTheDialog) {
    EulaRun run;
    EXPECT_TRUE(QCoro::waitFor(run.feature()->checkEula()));
    EXPECT_EQ(run.dialogs, 1);
    EXPECT_EQ(run.read(), R"({"version":1,"acceptedOn":"2026-03-02T10:00:00.125"})");
    // The next start: the stored acceptance lies before now.
    run.clock = now.addSecs(3600);
    EXPECT_TRUE(QCoro::waitFor(run.feature()->checkEula()));
    EXPECT_EQ(run.dialogs, 1);
    EXPECT_EQ(run.closes, 0);
}

TEST(Eula, RefusingClosesTheWindowAndWritesNothing) {
    EulaRun run;
    run.accept = false;
    EXPECT_FALSE(QCoro::waitFor(run.feature()->checkEula()));
    EXPECT_EQ(run.closes, 1);
    EXPECT_EQ(run.read(), "<missing>");
}

TEST(Eula, InvalidAcceptancesShowTheDialogAgain) {
    // A valid acceptance with 90 000 nested arrays beside it: unreadable.
    const std::string deep = R"({"version":1,"acceptedOn":"2025-01-01T00:00:00.000","x":)" + std::string(90000, '[') +
                             std::string(90000, ']') + "}";
    const char *cases[] = {
        R"({"version":2,"acceptedOn":"2025-01-01T00:00:00.000"})",
        R"({"version":1,"acceptedOn":"2027-01-01T00:00:00.000"})",  // in the future
        R"({"version":"1","acceptedOn":"2025-01-01T00:00:00.000"})",
        R"({"version":1})",
        R"({"version":1,"acceptedOn":"soon"})",
        R"([1])",
        "not json",
        deep.c_str(),
    };
    for (const char *content : cases) {
        SCOPED_TRACE(std::string(content).substr(0, 60));
        EulaRun run;
        run.write(content);
        EXPECT_TRUE(QCoro::waitFor(run.feature()->checkEula()));
        EXPECT_EQ(run.dialogs, 1);
        EXPECT_EQ(run.read(), R"({"version":1,"acceptedOn":"2026-03-02T10:00:00.125"})");
    }
}

TEST(Eula, AValidAcceptanceWithMicrosecondsStands) {
    EulaRun run;
    run.write(R"({"version":1,"acceptedOn":"2025-06-01T08:30:00.250131"})");
    EXPECT_TRUE(QCoro::waitFor(run.feature()->checkEula()));
    EXPECT_EQ(run.dialogs, 0);
}

TEST(Eula, TheTextComesFromTheAssets) {
    const QString text = veltra_edit::loadEulaText();
    EXPECT_TRUE(text.startsWith("# "));
    EXPECT_NE(text, "EULA file not found");
}

}  // namespace
