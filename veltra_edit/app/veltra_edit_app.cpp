/*
 * Runs the editor program from start-up to shut-down. init, _afterWindowReady and close each fill
 * a table of steps and pass it to a runner, while run opens the window between start-up and the
 * work after the first frame. Changes of menus, tabs and settings lead to updateParams, which
 * generates the title bar, menus and ribbon anew around one lasting main view. _setupViews binds
 * tabs, file manager and actions to each other and creates the ActionManager, so it has to run
 * before anything asks for menus or actions.
 */
#include "veltra_edit/app/veltra_edit_app.h"

#include "dncsdk/dnc/dnc_sdk_service.h"
#include "veltra_edit/app/feature_list.h"
#include "veltra_edit/ui/settings/settings_screen.h"
#include "veltra_edit/core/actions/action_manager.h"
#include "veltra_edit/core/actions/app_menus.h"
#include "veltra_edit/core/actions/run_action.h"
#include "veltra_edit/core/actions/remote_support.h"
#include "veltra_edit/core/app/app_info.h"
#include "veltra_edit/core/app/app_locale.h"
#include "veltra_edit/core/app/command_line.h"
#include "veltra_edit/core/app/startup.h"
#include "veltra_edit/core/app/window_geometry.h"
#include "veltra_edit/core/files/file_manager.h"
#include "veltra_edit/core/services/service_locator.h"
#include "veltra_edit/core/services/worker.h"
#include "veltra_edit/core/tabs/tab_manager.h"
#include "veltra_edit/features/compare/compare_feature.h"
#include "veltra_edit/features/eula/eula_feature.h"
#include "veltra_edit/features/feature/feature_manager.h"
#include "veltra_edit/features/ravik/ravik.h"
#include "veltra_edit/service/machine_tool_service/machine_tool_service.h"
#include "veltra_edit/service/ravik_service/ravik_service.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltra_edit/service/news/news_service.h"
#include "veltra_edit/service/settings/app_paths.h"
#include "veltra_edit/service/settings/settings_service.h"
#include "veltra_edit/service/settings/write_queue.h"
#include "veltra_edit/core/tabs/editor_tab.h"
#include "gtools/gcode_analyser.h"
#include "veltra_edit/ui/app_view/app_view.h"
#include "veltra_edit/ui/assets/app_assets.h"
#include "veltra_edit/ui/workbench/dialogs/editor_dialogs.h"
#include "veltra_edit/ui/workbench/editor_view.h"
#include "veltra_edit/ui/workbench/goto_line/goto_line_dialog.h"
#include "veltra_edit/ui/workbench/home/home_page.h"
#include "veltra_edit/ui/workbench/ribbon/ribbon.h"
#include "veltra_edit/ui/workbench/ribbon/ribbon_bar.h"
#include "veltra_edit/ui/workbench/right_panel/right_panel.h"
#include "veltra_edit/ui/workbench/status_bar/status_bar.h"
#include "veltra_edit/ui/workbench/workbench_actions.h"
#include "veltralogger/log_service.h"
#include "veltraui/dialogs/dialogs.h"
#include "veltraui/icons/icons.h"
#include "veltraui/theme/theme.h"
#include "veltraui/toast/toast.h"

#include <QApplication>
#include <QCoroProcess>
#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

#include "code_editor/controllers/controller.h"
#include "code_editor/theme/editor_fonts.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QScreen>
#include <QVBoxLayout>

#include <spdlog/spdlog.h>

#include <cstdio>

namespace veltra_edit {

namespace {

using settings::SettingsService;

QString _logFolder() {
    try {
        return veltra_edit::settings::AppPaths::appFolder(false) + QStringLiteral("/logs");
    } catch (const std::exception &) {
        // Without LOCALAPPDATA (or a home folder) the log still has a place.
        return QDir::tempPath() + QStringLiteral("/veltrasorbec/veltraedit/logs");
    }
}

// The available geometry leaves out task bars and docks, so _windowReady places the window only
// where it can be seen and reached.
std::vector<QRectF> _visibleAreas() {
    std::vector<QRectF> out;
    for (QScreen *s : QGuiApplication::screens()) out.emplace_back(s->availableGeometry());
    return out;
}

// The same hooks serve this process's own command line and those handed over by later starts;
// ownCommandLine tells them apart and matters only for the usage text.
CommandHooks _commandHooks(bool ownCommandLine) {
    CommandHooks h;
    // isFile is false for a folder as well as for a missing path, so a folder on the command line
    // does not count as an existing file.
    h.fileExists = [](const QString &p) { return QFileInfo(p).isFile(); };
    h.openFiles = [](QStringList paths, bool linkPath, bool tempFile) -> QCoro::Task<void> {
        auto opened = FileManager::instance().openFiles(paths, linkPath, tempFile);
        co_await std::move(opened);
    };
    // openFilesToCompare fetches the feature without asking whether it is enabled, so this hook
    // has to be asked before that one.
    h.compareEnabled = [] { return FeatureManager::instance().isEnabled<CompareFeature>(); };
    h.openFilesToCompare = [](QString first, QString second) -> QCoro::Task<void> {
        auto opened = FeatureManager::instance().get<CompareFeature>().openFilesToCompare(first, second);
        co_await opened;
    };
    // The captured flag lives in the lambda object and not in the coroutine's frame. It is read
    // before the first co_await, so nothing after a suspension depends on the hook still being
    // there.
    h.showUsage = [ownCommandLine](QString usage) -> QCoro::Task<void> {
        // The program's own command line also prints it, for the terminal
        // it was started from.
        if (ownCommandLine) {
            std::fprintf(stdout, "%s\n", usage.toUtf8().constData());
            // Output to a pipe or file is buffered in full; without the flush the text would wait
            // there while the dialog is open.
            std::fflush(stdout);
        }
        auto shown = veltraui::showInfoDialog(i18n::t().args.usage, usage);
        co_await std::move(shown);
    };
    h.showError = [](std::exception_ptr error) -> QCoro::Task<void> {
        auto shown = veltraui::showErrorDialog(veltraui::ErrorValue::fromException(error));
        co_await std::move(shown);
    };
    return h;
}

// Takes the place of Qt's own message handler, so it has to write to the console itself. Debug and
// info messages go there only; warnings and errors also reach the log.
void _messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    // The toolkit's own presentation first: the console.
    std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, message).toLocal8Bit().constData());
    switch (type) {
    case QtCriticalMsg:
    // Qt aborts the program once the handler has returned from a fatal message, so this is the
    // last chance to log it.
    case QtFatalMsg: spdlog::error("{}", message.toStdString()); break;
    case QtWarningMsg: spdlog::warn("{}", message.toStdString()); break;
    default: break;
    }
}

}  // namespace

// main calls this before it creates the application object, so that messages from Qt's own start
// are caught too.
void installErrorHook() { qInstallMessageHandler(_messageHandler); }

VeltraEdit::VeltraEdit() = default;
VeltraEdit::~VeltraEdit() = default;

// Each service is registered only if it is not there yet, so a service registered beforehand stays
// in place and a second call changes nothing. The settings and news services are created at once;
// the other two are given as factories.
void VeltraEdit::_setupLocator() {
    auto &l = locator();
    if (!l.isRegistered<SettingsService>()) l.registerSingleton(std::make_unique<SettingsService>());
    if (!l.isRegistered<NewsService>()) l.registerSingleton(std::make_unique<NewsService>());
    if (!l.isRegistered<RavikService>())
        l.registerLazySingleton<RavikService>([] { return std::make_unique<RavikService>(); });
    if (!l.isRegistered<MachineToolService>())
        l.registerLazySingleton<MachineToolService>([] { return std::make_unique<MachineToolService>(); });
}

// Gives false when a running instance took the command line; main then ends the process with exit
// code 0 and never calls run. The assignments below only store the steps, and nothing happens
// before runStartup. The order in which they run is set there, not by their order here.
QCoro::Task<bool> VeltraEdit::init(QStringList args) {
    _args = args;
    StartupSteps s;
    s.setLogFolder = [] {
        veltralogger::LogService::setLogFolder(_logFolder());
        veltralogger::LogService::instance();  // creates the folder and latest.log
    };
    s.setupLocator = [this] {
        _setupLocator();
        _setupViews();
    };
    // Fixes the locale of every QLocale made by default from here on, whatever the system uses;
    // objects made earlier keep theirs. The language of the texts is a separate matter, set by
    // updateLocale.
    s.setDefaultLocale = [] { QLocale::setDefault(QLocale(QStringLiteral("fr_CH"))); };
    s.loadSettings = []() -> QCoro::Task<void> {
        auto loaded = SettingsService::instance().load();
        co_await std::move(loaded);
    };
    s.appInit = [] { App::init(); };
    s.updateLocale = [this] {
        // Remembered so that settingsUpdated can tell a change of language from a change of some
        // other setting.
        _lastLanguage = SettingsService::instance().preferences().language;
        updateLocale(*_lastLanguage);
    };
    s.readLogo = [this] {
        // The logo is read from Qt's resources (the path begins with :/). If it cannot be opened,
        // _logo stays empty and the title bar is built without a logo.
        ensureAppAssets();
        QFile logo(QStringLiteral(":/assets/logo/veltraedit_low.png"));
        if (logo.open(QIODevice::ReadOnly)) _logo = logo.readAll();
    };
    s.isDev = [] { return App::isDev(); };
    s.takeGuard = [this](const QStringList &commandLine) {
        // Alpha and beta share one id and all other builds use another, so an early build and a
        // release can run side by side without taking each other's command lines.
        const bool earlyChannel =
            App::versionTag() == veltraui::VersionTag::alpha || App::versionTag() == veltraui::VersionTag::beta;
        const QString id = earlyChannel ? QStringLiteral("veltrasorbec_veltraeditd") : QStringLiteral("veltrasorbec_veltraedit");
        single_instance::SingleInstance::Options options;
        options.activateWindow = [this] {
            // Another start can ask for the window while this one is still starting and has none.
            if (!_window) return;
            if (_window->isMinimized()) _window->showNormal();
            _window->raise();
            _window->activateWindow();
        };
        // The command line is made absolute against this process's current folder, because the
        // instance that may receive it can have a different one and would look for a relative path
        // in the wrong place.
        auto result = single_instance::SingleInstance::ensureSingleInstance(
            absoluteCommandLine(commandLine, QDir::currentPath()), id,
            [this](QStringList handed) {
                // Until the agreement stands and the own command line ran, a
                // later start's command line waits: a refused agreement must
                // leave nothing opened.
                if (!_argsReady) {
                    // Kept in order of arrival; the runArgs step in _afterWindowReady works
                    // through them.
                    _pendingArgs.push_back(handed);
                    return;
                }
                runAction(_runArgs(handed), "command line of another start");
            },
            options);
        // The false travels through runStartup to init's caller, so a process that handed over its
        // command line opens no window.
        if (result.outcome == single_instance::SingleInstance::Outcome::handedOver) return false;
        // Held in a member, because the guard has to last as long as the program and not just this
        // step.
        _guard = std::move(result.guard);
        return true;
    };
    s.startWorkerPool = [] { WorkerPool::start(); };
    s.registerFeatures = [] { registerAllFeatures(FeatureManager::instance()); };
    s.localMode = [] { dncsdk::DncSdkService::localMode = true; };
    // The listeners capture this and are not removed again here, so the object has to outlive the
    // notifications; main keeps it on its stack for the whole event loop. Menu and settings
    // changes always ask for a rebuild, tab changes only when the menu state differs.
    s.subscribe = [this] {
        FeatureManager::instance().addMenuListener([this] { updateParams(); });
        TabManager::instance().addListener([this] { _tabsChanged(); });
        SettingsService::instance().addListener([this] { settingsUpdated(); });
    };
    auto started = runStartup(std::move(s), args);
    const bool goOn = co_await std::move(started);
    co_return goOn;
}

// For command lines of later starts: the flag is false, so a usage text appears only as a dialog
// and not in the terminal of this first process.
QCoro::Task<void> VeltraEdit::_runArgs(QStringList args) {
    auto ran = runArgs(args, _commandHooks(false));
    co_await std::move(ran);
}

// The first call generates the parameters and with them the main view and the ribbon, so settings,
// features and the ActionManager have to be ready by then. The holder stays the same afterwards
// and only its value is replaced.
veltraui::ParamsHolder &VeltraEdit::params() {
    if (!_params) _params = std::make_unique<veltraui::ParamsHolder>(_generateParams());
    return *_params;
}

// The main view is made once and handed out again on each later call. A rebuild of the parameters
// therefore replaces the header but keeps the tab area with its open tabs.
QWidget *VeltraEdit::_home() {
    if (!_appView) {
        AppView::Parts parts;
        parts.editorArea = [] { return new EditorView(TabManager::instance()); };
        parts.ribbonBar = [](QWidget *editor) { return new RibbonBar(editor, TabManager::instance()); };
        parts.rightPanel = [](const std::vector<Pane> &panes, const std::optional<Pane> &selected,
                              std::function<void(const Pane &)> onSelect) -> QWidget * {
            // Without panes there is no panel at all, rather than an empty one.
            if (panes.empty()) return nullptr;
            return new RightPanel(panes, selected, std::move(onSelect));
        };
        parts.statusBar = [] { return new StatusBar(TabManager::instance()); };
        _appView = new AppView(parts, TabManager::instance());
    }
    return _appView;
}

// Besides returning the parameters this updates shared state: it sets the ribbon's menu and
// records the menu state it was built from. Each call also makes a new header widget without a
// parent, and updateParams disposes of the one it replaces.
veltraui::AppParams VeltraEdit::_generateParams() {
    veltraui::AppParams p;
    p.title = QStringLiteral("Veltra Edit");
    // The logo is decoded and scaled once and then reused. The width follows the height: a picture
    // of 400 x 100 becomes 80 x 20. Data that cannot be decoded leaves _titleLogo empty, and the
    // next rebuild tries again.
    if (_logo && !_titleLogo) {
        const QPixmap pix = veltraui::pngPixmap(*_logo);
        if (!pix.isNull()) _titleLogo = pix.scaledToHeight(20, Qt::SmoothTransformation);
    }
    p.logo = _titleLogo;
    p.home = _home();
    p.themeMode = SettingsService::instance().themeMode();
    p.versionTag = App::versionTag();
    auto &actions = ActionManager::instance();
    const MenuState state = actions.menuState();
    // The very state that the menus below are made from; _tabsChanged compares against it, so it
    // must not be read a second time.
    _builtMenuState = state;
    const auto groups = buildAppMenus(state, actions.menuActions(), FeatureManager::instance());
    auto &ribbon = Ribbon::instance();
    // Only the pointers are copied into a list of the general menu type; the ribbon and the title
    // bar share the same menu groups.
    ribbon.setMenu(std::vector<code_editor::MenuDataPtr>(groups.begin(), groups.end()));
    const bool menuMode = ribbon.mode() == settings::RibbonMode::menu;
    // The menus appear in one place only: in menu mode in the title bar, otherwise as the
    // RibbonMenu added to the header further down.
    if (menuMode) p.menus = std::make_shared<const std::vector<std::shared_ptr<const code_editor::GroupMenuData>>>(groups);
    // The header row: the fast-access bar when enabled, then the ribbon's
    // top menus (or a 5 px spacer when the menus are in the title bar).
    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    if (SettingsService::instance().preferences().theme.enableFastAccess) {
        const auto &t = i18n::t();
        auto a = actions.menuActions();
        using Entry = std::shared_ptr<const code_editor::ActionMenuData>;
        // The bar sits in the title bar and is drawn in the dark theme.
        const QColor iconColour = veltraui::Theme::make(true).textPrimary;
        // The colour is captured by reference, so this helper must not leave the block; the icons
        // it returns are finished by then.
        auto icon = [&iconColour](char16_t glyph) { return veltraui::glyphIcon(glyph, iconColour, 12); };
        // Whether a button is enabled is fixed when it is made. Save needs an editor-like tab and
        // undo and redo follow the state, so a change in any of them shows only after the next
        // rebuild; open is always enabled.
        const std::vector<Entry> entries{
            std::make_shared<code_editor::ActionMenuData>(t.base.buttons.open, a.openFiles, true, icon(0xE8E5),
                                                          QStringLiteral("Ctrl+O")),
            std::make_shared<code_editor::ActionMenuData>(t.base.buttons.save, a.saveTab, state.editorLike,
                                                          icon(veltraui::glyph::save), QStringLiteral("Ctrl+S")),
            std::make_shared<code_editor::ActionMenuData>(t.menu.edit.undo, a.undo, state.canUndo, icon(0xE7A7),
                                                          QStringLiteral("Ctrl+Z")),
            std::make_shared<code_editor::ActionMenuData>(t.menu.edit.redo, a.redo, state.canRedo, icon(0xE7A6),
                                                          QStringLiteral("Ctrl+Shift+Z"))};
        row->addWidget(new FastAccess(entries));
    }
    if (menuMode) row->addSpacing(5);
    else row->addWidget(new RibbonMenu(ribbon));
    // The stretch takes up the rest of the width and keeps the entries at the left.
    row->addStretch();
    p.header = header;
    auto settingsAction = std::make_shared<veltraui::AppBarAction>();
    settingsAction->icon = 0xE713;
    settingsAction->onPressed = [] { runAction(ActionManager::instance().openSettings(), "open settings"); };
    p.actions = {settingsAction};
    p.onRemoteAssistance = std::make_shared<const std::function<QCoro::Task<void>()>>(
        [] { return startRemoteSupport(QCoreApplication::applicationDirPath()); });
    return p;
}

veltraui::AppParams VeltraEdit::updateParams() {
    // _closing is set by the last lines of the shut-down in close. A notification that arrives
    // after that gets the parameters in force and builds no more widgets.
    if (_closing) return params().value();
    try {
        veltraui::AppParams p = _generateParams();
        // The old header has to be noted before setValue replaces it. The QPointer turns null if
        // the title bar deletes the widget itself, and then there is nothing left to delete.
        QPointer<QWidget> previousHeader = params().value().header;
        params().setValue(p);
        // Every rebuild makes a fresh header row; the title bar has let go of
        // the previous one by now, and nothing else holds it.
        if (previousHeader && previousHeader != p.header) previousHeader->deleteLater();
        // deleteLater above, rather than delete, matters because a click in the old header may be
        // what caused this rebuild, and its event handler can still be running.
        return p;
    } catch (const std::exception &e) {
        // The exception ends here, so that a failed rebuild does not reach the tab manager or the
        // settings service that sent the notification; if generating failed, the previous title
        // bar stays.
        spdlog::error("Cannot rebuild the root parameters: {}", e.what());
        return params().value();
    }
}

void VeltraEdit::_tabsChanged() {
    // Of the root parameters only the menus, the ribbon and the fast-access
    // bar follow the tabs, and only through the active tab's menu state. A
    // rebuild replaces the whole title bar, so a notification that leaves
    // the state as it was (opening the home tab, a title, a loading
    // tab's progress) rebuilds nothing.
    if (_builtMenuState && ActionManager::instance().menuState() == *_builtMenuState) return;
    // Also reached when no state has been recorded yet, so that the first notification builds the
    // parameters.
    updateParams();
}

void VeltraEdit::settingsUpdated() {
    const auto language = SettingsService::instance().preferences().language;
    // The language is switched before the rebuild below, because the header and menus take their
    // texts while they are generated; the other way round they would stay in the old language.
    if (!_lastLanguage || language != *_lastLanguage) {
        _lastLanguage = language;
        updateLocale(language);
    }
    updateParams();
}

void VeltraEdit::run(QStringList args) {
    // Kept in the member because the hook for the time after the first frame reads it later, when
    // this call has long returned.
    _args = std::move(args);
    // The files of the command line load while the window is built.
    FileManager::instance().prefetch(linkedFilesOpenedBy(_args));
    // The theme is in force before the views are made: applied to a view
    // already built, the style, palette and font reach every widget again
    // and each one under a style sheet is polished anew.
    veltraui::ThemeManager::instance().setMode(SettingsService::instance().themeMode());
    const auto &window = SettingsService::instance().preferences().window;
    veltraui::RunOptions options;
    // The options hold only a pointer, so the holder must live as long as the window does. This
    // first call of params also builds the views, which is why the theme is set above it.
    options.params = &params();
    options.initialSize = window.size().toSize();
    options.onClose = [this] { return close(); };
    options.onFocus = [] { TabManager::instance().gotFocus(); };
    options.onWindowReady = [this] { return _windowReady(); };
    options.afterWindowReady = [this] { return _afterWindowReady(_args); };
    // A hook that runs before this assignment finds _window empty; _windowReady and the title
    // functions below test for it.
    _window = veltraui::runVeltraApp(std::move(options));
    TabManager::instance().setWindowTitleAccess([this] { return _window ? _window->windowTitle() : QString(); },
                                                [this](const QString &t) {
                                                    if (_window) _window->setWindowTitle(t);
                                                });
}

// Works on the window while it is still hidden: size and position first, then the home tab, and
// only then is it shown, so that the first frame already has its final place and content.
QCoro::Task<void> VeltraEdit::_windowReady() {
    const auto &stored = SettingsService::instance().preferences().window;
    // The scale of the display goes into the placement because close stores the window together
    // with the scale it had then.
    const double dpr = _window ? _window->devicePixelRatioF() : 1.0;
    const WindowPlacement placement = placeWindow(stored, dpr, _visibleAreas());
    if (_window) {
        // On a display smaller than the minimum the display wins: a window
        // larger than the screen cannot be reached.
        const QSize size = placement.size.toSize();
        // The minimum shrinks only in the direction that does not fit: with a minimum of 800 x 600
        // and a size of 1024 x 500 it becomes 800 x 500. It has to be lowered before the resize,
        // which could not go below it.
        if (size.width() < _window->minimumWidth() || size.height() < _window->minimumHeight())
            _window->setMinimumSize(_window->minimumSize().boundedTo(size));
        if (_window->size() != size) _window->resize(size);
        // A position from the placement wins; centring is only for a placement that has none. If
        // neither is given, the window system chooses the place.
        if (placement.moveTo) _window->move(placement.moveTo->toPoint());
        else if (placement.centre) {
            if (QScreen *screen = _window->screen()) {
                const QRect area = screen->availableGeometry();
                // Half of the window's size is taken from the middle of the area: for an area of
                // 1920 x 1040 at 0,0 the centre is 959,519, and a window of 1200 x 800 then goes
                // to 359,119.
                _window->move(area.center() - QPoint(_window->width() / 2, _window->height() / 2));
            }
        }
        _window->setWindowTitle(QStringLiteral("Veltra Edit"));
    }
    WidgetTabOptions home;
    home.closable = false;
    home.reorderable = false;
    home.onlyIcon = true;
    home.width = 50;
    home.icon = veltraui::glyphIcon(0xE80F, QColor(0xFF808080), 16);
    // Awaited before the window shows. The files of the command line are opened only in
    // _afterWindowReady, so the home tab comes before them.
    auto opened = FileManager::instance().openWidget(new HomePage, QStringLiteral("tab-home"), QStringLiteral("HOME"), home);
    co_await std::move(opened);
    if (_window) {
        // The window is fully transparent while it is shown and maximized and becomes opaque right
        // after, which hides the steps in between.
        _window->setWindowOpacity(0);
        if (placement.maximized) _window->showMaximized();
        else _window->show();
        _window->setWindowOpacity(1);
    }
}

QCoro::Task<void> VeltraEdit::_afterWindowReady(QStringList args) {
    // The windows' icon follows the first frame: reading the logos and
    // handing every size of them to the window system (1.3 MiB of pixels
    // for each window on X11) is no part of showing the window, which takes
    // the icon from the application's change notice.
    QApplication::setWindowIcon(appIcon());
    // The editor's faces are read and registered here, after the first
    // frame, and not by the first editor tab: a program given on the command
    // line still loads on the workers now, and its tab is then built and
    // painted the sooner.
    code_editor::registerEditorFonts();
    if (SettingsService::instance().takeDefaultsNotice())
        veltraui::showWarningToast(settings::defaultsInUseText());
    // As in init, the steps are only stored here; runPostShow decides which of them run and in
    // what order.
    PostShowSteps s;
    s.eulaEnabled = [] {
        auto &fm = FeatureManager::instance();
        return fm.isEnabled<EulaFeature>();
    };
    s.checkEula = []() -> QCoro::Task<bool> {
        // get is called without a check, so this step depends on eulaEnabled having been asked
        // first.
        auto checked = FeatureManager::instance().get<EulaFeature>().checkEula();
        const bool ok = co_await std::move(checked);
        co_return ok;
    };
    s.runArgs = [this](QStringList a) -> QCoro::Task<void> {
        // From here on the command line of another start runs as soon as it arrives instead of
        // joining _pendingArgs.
        _argsReady = true;
        auto ran = runArgs(a, _commandHooks(true));
        co_await std::move(ran);
        // run prefetched files for this command line only. Whatever it did not use is let go
        // before the waiting command lines open files of their own.
        FileManager::instance().dropPrefetched();
        // The list is moved out and left empty before the loop, because other code can run during
        // each co_await and the loop must not walk a vector that may change under it.
        const auto pending = std::exchange(_pendingArgs, {});
        for (const QStringList &handed : pending) {
            // Each command line is finished before the next begins, so the files open in the order
            // of the starts.
            auto later = _runArgs(handed);
            co_await std::move(later);
        }
    };
    // The settings are read only if the feature is enabled, since the second part is skipped
    // otherwise.
    s.ravikAutoStart = [] { return FeatureManager::instance().isEnabled<RavikFeature>() && ravikSettings().autoStart; };
    s.startRavik = []() -> QCoro::Task<void> {
        // The error is carried out of the handler and dealt with after it, because C++ allows no
        // co_await inside a catch block. A failed start does not end this step with an exception.
        std::exception_ptr failure;
        try {
            auto starting = RavikService::instance().start();
            co_await std::move(starting);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // Shown without holding up the rest of the start-up.
            veltraui::ErrorDialogOptions options;
            options.title = i18n::t().features.ravik.errors.startErrorTitle;
            veltraui::runDetached(veltraui::showErrorDialog(veltraui::ErrorValue::fromException(failure), options),
                                  "Ravik start error");
        }
    };
    // The parameters are up to date here: the tabs opened by the command
    // line rebuilt them as far as they changed the menus. A rebuild of its
    // own would replace the title bar right after the first frame, while
    // the files of the command line load.
    s.notifyRibbon = [] { Ribbon::instance().notifyListeners(); };
    auto post = runPostShow(std::move(s), args);
    co_await std::move(post);
}

// The result tells whether the program may end. It comes from the step table below, whose
// closeTabs step can answer false, for example when a tab is to stay open.
QCoro::Task<bool> VeltraEdit::close() {
    ShutdownSteps s;
    s.closeTabs = []() -> QCoro::Task<bool> {
        auto closing = TabManager::instance().closeApp();
        const bool ok = co_await std::move(closing);
        co_return ok;
    };
    s.ravikStarted = [] { return RavikService::instance().started(); };
    s.stopRavik = []() -> QCoro::Task<void> {
        // An error while stopping is only logged; thrown on, it would end the shut-down before the
        // window and the preferences were stored.
        try {
            auto stopping = RavikService::instance().stop();
            co_await std::move(stopping);
        } catch (const std::exception &e) {
            spdlog::error("the local DNC server did not stop: {}", e.what());
        }
    };
    // Writes only into the preferences held in memory, so it has to run before savePreferences
    // puts them on disk. The position, size and scale are those that _windowReady starts from next
    // time.
    s.storeWindow = [this] {
        if (!_window) return;
        storeWindow(SettingsService::instance().preferences().window, _window->isMaximized(), _window->size(),
                    _window->pos(), _window->devicePixelRatioF());
    };
    s.savePreferences = []() -> QCoro::Task<void> {
        auto saved = SettingsService::instance().savePreferences();
        co_await std::move(saved);
        // Blocks until the queued writes are done; otherwise the process could end with settings
        // still waiting in the queue.
        settings::WriteQueue::instance().waitForDone();
    };
    s.disposeWorkerPool = [] { WorkerPool::dispose(); };
    s.closeLogger = [this] {
        // Set before the log closes, because updateParams writes to the log when it fails and must
        // not do so afterwards.
        _closing = true;
        veltralogger::LogService::instance().close();
    };
    auto shutdown = runShutdown(std::move(s));
    const bool closed = co_await std::move(shutdown);
    co_return closed;
}

void VeltraEdit::_setupViews() {
    // The workbench's editor tab is the editor of this program; the file
    // manager, the actions and the editor tab meet through these bindings.
    auto editorOf = [](ATab *tab) -> code_editor::EditorController * {
        // The cast gives null for a null pointer as well as for a tab of another kind, so the
        // bindings can be called with whatever tab is active.
        auto *editor = dynamic_cast<EditorTab *>(tab);
        return editor ? &editor->controller() : nullptr;
    };
    auto &env = *EditorTabEnvironment::shared();
    env.analyser = [](std::int64_t start, const code_editor::LinesView &lines) {
        return gtools::GCodeAnalyser::analysis(start, lines);
    };
    env.saveRequest = [](QString fileName, std::optional<QString> initialDirectory) -> QCoro::Task<std::optional<QString>> {
        SaveRequest request;
        request.fileName = fileName;
        request.initialDirectory = initialDirectory;
        auto picked = FileManager::instance().saveRequest(request);
        auto path = co_await std::move(picked);
        co_return path;
    };
    env.normalizePath = [](const QString &path) { return normalizedPathId(path); };
    // A tab that the shut-down (or close all) selects on its way is being
    // closed: its file on disk no longer matters, so no prompt about it.
    env.reloadDialog = [](QString path) -> QCoro::Task<EditorReloadAction> {
        if (TabManager::instance().isClosingTabs()) co_return EditorReloadAction::keep;
        auto asked = showEditorReloadDialog(path);
        const EditorReloadAction action = co_await std::move(asked);
        co_return action;
    };
    env.reloadNotExistDialog = [](QString path) -> QCoro::Task<void> {
        if (TabManager::instance().isClosingTabs()) co_return;
        auto shown = showEditorReloadNotExistDialog(path);
        co_await std::move(shown);
    };

    FileManager::Views views;
    // This and editorController belong together: the second has to recognise the tabs that the
    // first one makes. A change of the tab class needs both, and the casts to EditorTab below as
    // well.
    views.makeEditorTab = [](std::unique_ptr<code_editor::EditorController> controller, QString id,
                             QString title) -> ATab * {
        return new EditorTab(std::move(controller), std::move(id), std::move(title));
    };
    views.editorController = editorOf;
    FileManager::instance().setViews(views);

    TabKinds kinds;
    // Two kinds of tab are told apart here. Those with the IEditorTab interface count as
    // editor-like and can be saved; saving under a new name, PDF export and moving between
    // programs and tools need an EditorTab and do nothing, or give no value, for others.
    kinds.editorLikeController = [](ATab *tab) -> code_editor::EditorController * {
        auto *editor = dynamic_cast<IEditorTab *>(tab);
        return editor ? &editor->controller() : nullptr;
    };
    kinds.isEditorTab = [](ATab *tab) { return dynamic_cast<EditorTab *>(tab) != nullptr; };
    kinds.save = [](ATab *tab) -> QCoro::Task<void> {
        QPointer<ATab> guard = tab;
        auto *editor = dynamic_cast<IEditorTab *>(tab);
        if (!editor) co_return;
        auto saved = editor->save();
        co_await std::move(saved);
    };
    kinds.saveAs = [](ATab *tab) -> QCoro::Task<void> {
        auto *editor = dynamic_cast<EditorTab *>(tab);
        if (!editor) co_return;
        auto saved = editor->saveAs();
        co_await std::move(saved);
    };
    kinds.exportToPdf = [](ATab *tab) -> QCoro::Task<void> {
        auto *editor = dynamic_cast<EditorTab *>(tab);
        if (!editor) co_return;
        auto shown = editor->exportToPdf();
        co_await std::move(shown);
    };
    // Copies the two line numbers out, so that no pointer into the tab's data leaves these
    // functions, and turns a missing program into an empty result.
    auto range = [](const GCodeProgram *p) -> std::optional<LineRange> {
        if (!p) return std::nullopt;
        return LineRange{int(p->start), int(p->end)};
    };
    kinds.currentProgram = [range](ATab *tab) -> std::optional<LineRange> {
        auto *editor = dynamic_cast<EditorTab *>(tab);
        return editor ? range(editor->currentProgram()) : std::nullopt;
    };
    kinds.nextProgram = [range](ATab *tab) -> std::optional<LineRange> {
        auto *editor = dynamic_cast<EditorTab *>(tab);
        return editor ? range(editor->nextProgram()) : std::nullopt;
    };
    kinds.currentToolLine = [](ATab *tab) -> std::optional<int> {
        auto *editor = dynamic_cast<EditorTab *>(tab);
        // No value comes back either when the tab is not an EditorTab or when it has no current
        // tool; the caller cannot tell the two apart.
        const GCodeTool *t = editor ? editor->currentTool() : nullptr;
        return t ? std::optional<int>(int(t->line)) : std::nullopt;
    };
    kinds.nextToolLine = [](ATab *tab) -> std::optional<int> {
        auto *editor = dynamic_cast<EditorTab *>(tab);
        const GCodeTool *t = editor ? editor->nextTool() : nullptr;
        return t ? std::optional<int>(int(t->line)) : std::nullopt;
    };
    kinds.goToLine = [](int lineCount) { return showGoToLineDialog(lineCount); };
    kinds.makeSettingsTab = [] { return new SettingsTab; };
    kinds.isSettingsTab = [](ATab *tab) { return isSettingsTab(tab); };
    kinds.startProcess = [](QString program, QStringList args) -> QCoro::Task<void> {
        // Owned by the coroutine's frame until the program has finished: destroying a QProcess
        // kills the process if it still runs.
        auto process = std::make_unique<QProcess>();
        process->start(program, args);
        // This wait blocks the event loop, for 5 seconds at most. A program that cannot be started
        // becomes an exception that names it.
        if (!process->waitForStarted(5000)) throw std::runtime_error(("cannot start " + program).toStdString());
        // Waits without a time limit (-1), but by suspending, so the editor stays usable while the
        // program runs.
        co_await qCoro(process.get()).waitForFinished(-1);
    };
    // fromLocalFile makes a proper file URL; parsed as a plain URL, the drive letter of C:/a.pdf
    // would be taken for the scheme.
    kinds.openWithSystem = [](QString path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    // Closes the window instead of leaving the event loop, so that the onClose hook, and with it
    // close(), still gets to run the shut-down.
    kinds.quit = [this] {
        if (_window) _window->close();
    };
    // setInstance receives a bare pointer, so the object must outlast this function; as a static
    // it is built on the first call and lives until the program ends.
    static ActionManager actions(TabManager::instance(), FileManager::instance(), kinds);
    ActionManager::setInstance(&actions);

    // What the workbench's views call.
    auto &w = WorkbenchActions::shared();
    // The actions look up the ActionManager when they are called and not now, and go through
    // runAction because a button cannot await a coroutine.
    w.newFile = [](std::optional<int> index) { runAction(ActionManager::instance().newFile(index), "new file"); };
    w.openFiles = [] { runAction(ActionManager::instance().openFiles(), "open files"); };
    w.openSettings = [] { runAction(ActionManager::instance().openSettings(), "open settings"); };
    w.saveTab = [](ATab *tab) { runAction(ActionManager::instance().saveTab(tab), "save"); };
    w.duplicateTab = [](ATab *tab) { runAction(ActionManager::instance().duplicateTab(tab), "duplicate"); };
    w.showInExplorer = [](ATab *tab) { runAction(ActionManager::instance().showInExplorer(tab), "show in explorer"); };
    w.openPathInExplorer = [](const QString &path) {
        runAction(ActionManager::instance().openPathInExplorer(path), "show in explorer");
    };
    w.openFile = [](const QString &path) {
        // The path is a parameter and not a capture: the lambda is a temporary that is gone at the
        // end of this statement, while the coroutine may still be suspended. A parameter is copied
        // into its frame.
        runAction([](QString p) -> QCoro::Task<void> {
            auto opened = FileManager::instance().openFile(p);
            co_await std::move(opened);
        }(path), "open file");
    };
    w.newFileActions = [] { return FeatureManager::instance().newFileActions(); };
    w.editorContextMenu = [] { return FeatureManager::instance().editorContextMenu(); };
    // Asked anew at every call, so each command below acts on the tab that is active at that
    // moment and not on the one that was active when the bindings were made.
    auto active = [] { return ActionManager::instance().activeTab(); };
    w.selectProgram = [active] { ActionManager::instance().selectProgram(active()); };
    w.goToLine = [active] { runAction(ActionManager::instance().goToLine(active()), "go to line"); };
    w.goToStartProgram = [active] { ActionManager::instance().goToStartProgram(active()); };
    w.goToNextProgram = [active] { ActionManager::instance().goToNextProgram(active()); };
    w.goToStartTool = [active] { ActionManager::instance().goToStartTool(active()); };
    w.goToNextTool = [active] { ActionManager::instance().goToNextTool(active()); };
    // These checks ask about the same active tab as the commands above, so a button's state and
    // its effect refer to one tab.
    w.canGoToStartProgram = [active] { return ActionManager::instance().canGoToStartProgram(active()); };
    w.canGoToNextProgram = [active] { return ActionManager::instance().canGoToNextProgram(active()); };
    w.canGoToStartTool = [active] { return ActionManager::instance().canGoToStartTool(active()); };
    w.canGoToNextTool = [active] { return ActionManager::instance().canGoToNextTool(active()); };
}

}  // namespace veltra_edit
