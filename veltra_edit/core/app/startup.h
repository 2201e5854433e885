#pragma once

// The fixed order of the program's start-up, post-show and shut-down, apart
// from what each step does. VeltraEdit fills the steps with the real
// services; tests fill them with fakes and check the order and the stops.
//
// Threading: UI thread; each step is awaited before the next.

#include <QCoroTask>
#include <QStringList>

#include <functional>

namespace veltra_edit {

struct StartupSteps {
    using Step = std::function<void()>;
    using AsyncStep = std::function<QCoro::Task<void>()>;

    Step setLogFolder;
    Step setupLocator;
    Step setDefaultLocale;
    AsyncStep loadSettings;
    Step appInit;
    Step updateLocale;
    Step readLogo;
    std::function<bool()> isDev;
    // Takes the single-instance guard; answers false when the arguments were
    // handed to a running instance and this process must end.
    std::function<bool(const QStringList &args)> takeGuard;
    Step startWorkerPool;
    Step registerFeatures;
    Step localMode;
    Step subscribe;
};

struct PostShowSteps {
    using AsyncStep = std::function<QCoro::Task<void>()>;
    std::function<bool()> eulaEnabled;
    // True when the agreement stands; false after a refusal (the window was
    // asked to close).
    std::function<QCoro::Task<bool>()> checkEula;
    std::function<QCoro::Task<void>(QStringList args)> runArgs;
    std::function<bool()> ravikAutoStart;  // the feature enabled and "autoStart" on
    AsyncStep startRavik;
    std::function<void()> notifyRibbon;
};

struct ShutdownSteps {
    std::function<QCoro::Task<bool>()> closeTabs;  // false: a tab refused
    std::function<bool()> ravikStarted;
    std::function<QCoro::Task<void>()> stopRavik;
    std::function<void()> storeWindow;
    std::function<QCoro::Task<void>()> savePreferences;
    std::function<void()> disposeWorkerPool;
    std::function<void()> closeLogger;
};

// The start-up in its order. Answers false when this process must end
// (its command line went to the running instance).
QCoro::Task<bool> runStartup(StartupSteps steps, QStringList args);
// The steps after the window is shown. A refused agreement stops here:
// neither the command line nor the local DNC server run.
QCoro::Task<void> runPostShow(PostShowSteps steps, QStringList args);
// The close handler: true when the window may close. A tab's refusal
// returns false before anything is stopped or stored.
QCoro::Task<bool> runShutdown(ShutdownSteps steps);

}  // namespace veltra_edit
