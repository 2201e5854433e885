/*
 * Runs the supplied step functions one after another for start-up, for the time after the window
 * shows and for shut-down. A step left unset is skipped, so a caller fills in just the ones it
 * needs. The step structs and arguments are taken by value, which keeps them alive in the
 * coroutine across each co_await.
 */
#include "veltra_edit/core/app/startup.h"

#include "veltra_edit/core/app/command_line.h"

namespace veltra_edit {

namespace {
void _call(const std::function<void()> &f) {
    if (f) f();
}
}  // namespace

QCoro::Task<bool> runStartup(StartupSteps s, QStringList args) {
    _call(s.setLogFolder);
    _call(s.setupLocator);
    _call(s.setDefaultLocale);
    if (s.loadSettings) {
        auto loaded = s.loadSettings();
        co_await std::move(loaded);
    }
    _call(s.appInit);
    _call(s.updateLocale);
    _call(s.readLogo);
    const bool dev = s.isDev && s.isDev();
    // takeGuard is asked only when neither the instance flag nor isDev calls for a process of its
    // own. The question comes before the worker pool and the feature registration, so a process
    // that must end starts neither.
    if (!requestNewInstance(args) && !dev && s.takeGuard && !s.takeGuard(args)) co_return false;
    _call(s.startWorkerPool);
    _call(s.registerFeatures);
    _call(s.localMode);
    _call(s.subscribe);
    co_return true;
}

QCoro::Task<void> runPostShow(PostShowSteps s, QStringList args) {
    if (s.eulaEnabled && s.eulaEnabled() && s.checkEula) {
        auto checked = s.checkEula();
        const bool accepted = co_await std::move(checked);
        if (!accepted) co_return;
    }
    if (s.runArgs) {
        auto ran = s.runArgs(args);
        co_await std::move(ran);
    }
    if (s.ravikAutoStart && s.ravikAutoStart() && s.startRavik) {
        auto started = s.startRavik();
        co_await std::move(started);
    }
    _call(s.notifyRibbon);
}

QCoro::Task<bool> runShutdown(ShutdownSteps s) {
    if (s.closeTabs) {
        auto closing = s.closeTabs();
        const bool closed = co_await std::move(closing);
        if (!closed) co_return false;
    }
    if (s.ravikStarted && s.ravikStarted() && s.stopRavik) {
        auto stopping = s.stopRavik();
        co_await std::move(stopping);
    }
    _call(s.storeWindow);
    if (s.savePreferences) {
        auto saving = s.savePreferences();
        co_await std::move(saving);
    }
    _call(s.disposeWorkerPool);
    _call(s.closeLogger);
    co_return true;
}

}  // namespace veltra_edit
