#pragma once

// VeltraEdit: the application object. It starts the system in its fixed
// order (`init`), opens the main window (`run`), rebuilds the root
// parameters of the UI kit whenever the tabs, the features or the settings
// change, and shuts everything down when the window closes (`close`).
//
// Threading: UI thread. Every entry point that the event loop calls
// (window ready, post-show, close, hand-over, listeners) catches its
// failures: they are logged and shown, never thrown into the loop.

#include "single_instance/single_instance.h"
#include "veltra_edit/core/actions/app_menus.h"
#include "veltra_edit/service/settings/preferences.h"
#include "veltraui/frame/app_params.h"
#include "veltraui/frame/veltra_app.h"

#include <QByteArray>
#include <QPixmap>
#include <QCoroTask>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace veltra_edit {

class VeltraEdit {
public:
    VeltraEdit();
    ~VeltraEdit();

    // The start-up; false when this process must end now (its command line
    // went to the running instance).
    QCoro::Task<bool> init(QStringList args);
    // Opens the window; the post-show steps follow once it is shown.
    void run(QStringList args);
    // The window-close handler: true when the window may close.
    QCoro::Task<bool> close();

    void settingsUpdated();
    veltraui::AppParams updateParams();
    veltraui::ParamsHolder &params();
    veltraui::VeltraWindow *window() const { return _window; }

private:
    veltraui::AppParams _generateParams();
    QCoro::Task<void> _windowReady();
    QCoro::Task<void> _afterWindowReady(QStringList args);
    QCoro::Task<void> _runArgs(QStringList args);
    void _tabsChanged();
    void _setupLocator();
    void _setupViews();
    QWidget *_home();

    std::unique_ptr<veltraui::ParamsHolder> _params;
    std::optional<settings::Language> _lastLanguage;
    std::optional<QByteArray> _logo;
    std::optional<QPixmap> _titleLogo;  // the logo decoded and scaled once, for every rebuild
    // The active tab's state the current parameters were built from: the
    // tab manager notifies far more often than that changes.
    std::optional<MenuState> _builtMenuState;
    std::unique_ptr<single_instance::SingleInstance> _guard;
    QPointer<veltraui::VeltraWindow> _window;
    QPointer<QWidget> _appView;
    QStringList _args;
    std::vector<QStringList> _pendingArgs;  // hand-overs that arrived before the own command line ran
    bool _argsReady = false;
    bool _closing = false;
};

// The toolkit's error hook: Qt's messages go to the log (critical and fatal
// at error level) after the console.
void installErrorHook();

}  // namespace veltra_edit
