/*
 * Runs start-up, post-show and shutdown with every step replaced by a stub that appends a name to
 * a Log, then compares the recorded names with the expected sequence. Each test builds its step
 * struct with a helper, hands it to the coroutine under test and blocks in QCoro::waitFor until
 * that is done. The stubs hold the Log by pointer or reference, so it has to outlive the run.
 * Steps that return a bool (guard, agreement, closing tabs) are scripted to show which later steps
 * a refusal holds back.
 */
#include "veltra_edit/core/app/startup.h"

#include <gtest/gtest.h>

#include <QCoroTask>

namespace {

using namespace veltra_edit;

// The closures capture `this`, so a Log must keep its address from the moment steps are built
// until the run ends.
struct Log {
    QStringList steps;
    std::function<void()> step(const char *name) {
        return [this, name] { steps << name; };
    }
    // The coroutine reads its captures through the closure, so the std::function holding it must
    // live until the task has finished.
    std::function<QCoro::Task<void>()> async(const char *name) {
        return [this, name]() -> QCoro::Task<void> {
            steps << name;
            co_return;
        };
    }
};

// `handedOver` makes the guard stub return false, which runStartup takes as the signal to stop and
// return false itself.
StartupSteps _startup(Log &log, bool dev = false, bool handedOver = false) {
    StartupSteps s;
    s.setLogFolder = log.step("logFolder");
    s.setupLocator = log.step("locator");
    s.setDefaultLocale = log.step("fr_CH");
    s.loadSettings = log.async("settings");
    s.appInit = log.step("App.init");
    s.updateLocale = log.step("language");
    s.readLogo = log.step("logo");
    s.isDev = [dev] { return dev; };
    s.takeGuard = [&log, handedOver](const QStringList &) {
        log.steps << "guard";
        return !handedOver;
    };
    s.startWorkerPool = log.step("workers");
    s.registerFeatures = log.step("features");
    s.localMode = log.step("localMode");
    s.subscribe = log.step("subscribe");
    return s;
}

// This is the order in which runStartup must call the steps. "fr_CH" is merely the label recorded
// by the setDefaultLocale stub.
const QStringList fullStartup{"logFolder", "locator", "fr_CH", "settings", "App.init", "language",
                              "logo", "guard", "workers", "features", "localMode", "subscribe"};

TEST(StartupOrder, StepsRunInTheirOrder) {
    Log log;
    EXPECT_TRUE(QCoro::waitFor(runStartup(_startup(log), {"a.nc"})));
    EXPECT_EQ(log.steps, fullStartup);
}

TEST(StartupOrder, TheGuardIsSkippedForANewInstanceOrADevelopmentBuild) {
    QStringList expected = fullStartup;
    expected.removeAll("guard");
    // Two ways past the guard: "-i" on the command line in a normal build, or a plain file name in
    // a development build.
    for (const auto &[args, dev] : {std::pair{QStringList{"-i", "a.nc"}, false}, std::pair{QStringList{"a.nc"}, true}}) {
        Log log;
        EXPECT_TRUE(QCoro::waitFor(runStartup(_startup(log, dev), args)));
        EXPECT_EQ(log.steps, expected);
    }
    // A command line that does not parse asks for no new instance.
    Log log;
    EXPECT_TRUE(QCoro::waitFor(runStartup(_startup(log), {"-i", "--bogus"})));
    EXPECT_TRUE(log.steps.contains("guard"));
}

TEST(StartupOrder, AHandedOverCommandLineEndsTheStartUpAtTheGuard) {
    Log log;
    EXPECT_FALSE(QCoro::waitFor(runStartup(_startup(log, false, true), {"a.nc"})));
    // The guard being last shows that it ran and that no step followed it.
    EXPECT_EQ(log.steps.last(), "guard");
    EXPECT_FALSE(log.steps.contains("workers"));
}

PostShowSteps _postShow(Log &log, bool accept, bool autoStart) {
    PostShowSteps s;
    s.eulaEnabled = [] { return true; };
    s.checkEula = [&log, accept]() -> QCoro::Task<bool> {
        log.steps << (accept ? "eula accepted" : "eula refused");
        co_return accept;
    };
    s.runArgs = [&log](QStringList args) -> QCoro::Task<void> {
        log.steps << "runArgs " + args.join(' ');
        co_return;
    };
    s.ravikAutoStart = [autoStart] { return autoStart; };
    s.startRavik = log.async("ravik");
    s.notifyRibbon = log.step("ribbon");
    return s;
}

TEST(StartupOrder, PostShowAndARefusedAgreement) {
    Log accepted;
    QCoro::waitFor(runPostShow(_postShow(accepted, true, true), {"a.nc"}));
    EXPECT_EQ(accepted.steps, (QStringList{"eula accepted", "runArgs a.nc", "ravik", "ribbon"}));

    Log noAuto;
    QCoro::waitFor(runPostShow(_postShow(noAuto, true, false), {}));
    // An empty command line still reaches runArgs: joining no arguments gives "", hence the
    // trailing blank.
    EXPECT_EQ(noAuto.steps, (QStringList{"eula accepted", "runArgs ", "ribbon"}));

    // Neither the command line nor the DNC server after a refusal.
    Log refused;
    QCoro::waitFor(runPostShow(_postShow(refused, false, true), {"a.nc"}));
    EXPECT_EQ(refused.steps, QStringList{"eula refused"});
}

TEST(StartupOrder, ShutdownStopsAtARefusingTab) {
    auto steps = [](Log &log, bool tabsClose, bool ravik) {
        ShutdownSteps s;
        s.closeTabs = [&log, tabsClose]() -> QCoro::Task<bool> {
            log.steps << "tabs";
            co_return tabsClose;
        };
        s.ravikStarted = [ravik] { return ravik; };
        s.stopRavik = log.async("stop ravik");
        s.storeWindow = log.step("window");
        s.savePreferences = log.async("save");
        s.disposeWorkerPool = log.step("workers");
        s.closeLogger = log.step("log");
        return s;
    };
    Log ok;
    EXPECT_TRUE(QCoro::waitFor(runShutdown(steps(ok, true, true))));
    EXPECT_EQ(ok.steps, (QStringList{"tabs", "stop ravik", "window", "save", "workers", "log"}));
    Log refused;
    // With tabsClose false the run ends after "tabs", so nothing has been stopped, stored or
    // disposed.
    EXPECT_FALSE(QCoro::waitFor(runShutdown(steps(refused, false, true))));
    EXPECT_EQ(refused.steps, QStringList{"tabs"});
}

}  // namespace
