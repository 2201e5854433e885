// The kit's demo: every control of veltraui in one framed window. Not part of
// the product. Options: --dark, --tab=N (select tab N), --show=WHAT to open
// one thing at start (menu, submenu, context, support, dialog, confirm,
// error, progress, remote, toasts, deps) for screenshots.
#include "cli/tool_cli.h"
#include "veltraui/about/about.h"
#include "veltraui/dialogs/dialogs.h"
#include "veltraui/src/frame/title_bar.h"
#include "veltraui/frame/veltra_app.h"
#include "veltraui/icons/icons.h"
#include "veltraui/inputs/inputs.h"
#include "veltraui/menu/context_menu.h"
#include "veltraui/settings/settings.h"
#include "veltraui/src/support/support.h"
#include "veltraui/tabs/tab_strip.h"
#include "veltraui/theme/theme.h"
#include "veltraui/toast/toast.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoroTimer>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using namespace veltraui;
using namespace code_editor;

namespace {

// Suspends the calling coroutine for ms milliseconds without blocking the interface. The timer
// lives in the coroutine frame, so it survives the suspension and is destroyed when the task ends.
// It fires only while an event loop is running.
QCoro::Task<void> sleepMs(int ms) {
    QTimer t;
    t.setSingleShot(true);
    t.start(ms);
    co_await t;
}

// Wraps a page so that it scrolls when the window is too small. The area takes ownership of
// content, and the caller owns the returned area until it gives it a parent.
QWidget *scrollPage(QWidget *content) {
    auto *area = new QScrollArea();
    area->setWidget(content);
    // Lets the content follow the width of the viewport instead of keeping its own size.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->viewport()->setAutoFillBackground(false);
    // Must come after setWidget(), which switches automatic background filling on for the widget
    // it receives. Otherwise the page would paint its own background over that of the window.
    content->setAutoFillBackground(false);
    return area;
}

QWidget *heading(const QString &text) { return SettingsPage::buildTitle(text); }

// Builds one column with the input controls in different states. The change callbacks are empty,
// so edits affect only the control itself and nothing is stored.
QWidget *inputsPage() {
    auto *page = new QWidget();
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(24, 4, 24, 24);
    col->setSpacing(0);
    col->addWidget(heading(QStringLiteral("Input controls")));
    // Makes a fresh label on each call, since a widget can sit in only one parent.
    auto hint = [](const QString &t) { return new QLabel(t); };
    col->addWidget(new BoolInput(QStringLiteral("Word wrap"), true, [](bool) {}, hint(QStringLiteral("Wrap long lines at the window edge"))));
    // A null callback instead of an empty one shows the switch in its variant without an action.
    col->addWidget(new BoolInput(QStringLiteral("Read-only switch (no action)"), false, nullptr));
    StringInput::Options so;
    so.title = QStringLiteral("Program name");
    so.value = QStringLiteral("O1234");
    so.required = true;
    so.onChanged = [](QString) {};
    so.hint = new ExampleHint({QStringLiteral("O1000"), QStringLiteral("%MAIN")});
    col->addWidget(new StringInput(so));
    col->addWidget(new PasswordInput(QStringLiteral("secret"), [](QString) {}, QStringLiteral("Mot de passe"),
                                     hint(QStringLiteral("Le mot de passe est uniquement validé si \"Validation du login\" est coché"))));
    col->addWidget(new HostInput(QStringLiteral("192.168.0.10"), [](QString) {},
                                 [](QString host) -> QCoro::Task<bool> {
                                     co_await sleepMs(1200);
                                     co_return !host.startsWith(QLatin1String("10."));
                                 },
                                 QStringLiteral("Adresse IP ou DNS")));
    NumberInput::Options no;
    no.title = QStringLiteral("Spindle speed limit");
    no.value = 12000;
    no.minimum = 0;
    no.maximum = 24000;
    // The value is optional, so the callback can also be told that there is no number.
    no.onChanged = [](std::optional<double>) {};
    no.hint = hint(QStringLiteral("Revolutions per minute, 0 to 24000"));
    col->addWidget(new NumberInput(no));
    col->addWidget(makeSelectInput<QString>([](QString) {}, QStringLiteral("UTF-8"),
                                            {QStringLiteral("UTF-8"), QStringLiteral("Latin-1"), QStringLiteral("System")},
                                            QStringLiteral("Encoding"), [](const QString &s) { return s; }));
    // The current value "c" is deliberately absent from the choices "a" and "b", to show how the
    // control presents an unknown selection.
    col->addWidget(makeSelectInput<QString>([](QString) {}, QStringLiteral("c"), {QStringLiteral("a"), QStringLiteral("b")},
                                            QStringLiteral("Select with a value not in the list"),
                                            [](const QString &s) { return s; }));
    col->addWidget(new BrowseInput(QStringLiteral("C:/CNC/programs"), [] {}, QStringLiteral("Working folder")));
    col->addWidget(new ButtonInput(QStringLiteral("Reset the layout"), nullptr, QStringLiteral("Reset"),
                                   hint(QStringLiteral("Danger mode button")), [] {}, ButtonMode::danger));
    col->addWidget(new ButtonInput(QStringLiteral("Apply the machine profile"), nullptr, QStringLiteral("Apply"), nullptr,
                                   [] {}, ButtonMode::success));
    col->addWidget(new ButtonInput(QStringLiteral("Export settings"), nullptr, QStringLiteral("Export"), nullptr, [] {},
                                   ButtonMode::filled));
    col->addWidget(new ErrorInput(QStringLiteral("The machine configuration could not be read")));
    auto *row = new QWidget();
    auto *rl = new QHBoxLayout(row);
    rl->setContentsMargins(0, 12, 0, 0);
    rl->addWidget(new Badge(QStringLiteral("Badge")));
    rl->addWidget(new Badge(QStringLiteral("SDK")));
    rl->addWidget(new Badge(QStringLiteral("Custom"), QColor(0x0E, 0x6F, 0x0E)));
    rl->addWidget(new DangerButton(QStringLiteral("Delete")));
    rl->addWidget(new SuccessButton(QStringLiteral("Connect")));
    auto *disabled = makeButton(QStringLiteral("Disabled"), QStringLiteral("filled"));
    disabled->setEnabled(false);
    rl->addWidget(disabled);
    // The callback builds the entries and receives a function that closes the menu. Rename and
    // Duplicate use that function as their action, so choosing them just closes the menu. Remove
    // gets no action and shows the other state of an entry.
    rl->addWidget(new MoreMenu([](std::function<void()> close) {
        return QList<QWidget *>{new VeltraMenuFlyoutItem(TileSlot::glyph(glyph::edit), QStringLiteral("Rename"), {}, close, true),
                                new VeltraMenuFlyoutItem(TileSlot::glyph(glyph::copy), QStringLiteral("Duplicate"), {}, close, true),
                                VeltraMenuFlyout::divider(),
                                new VeltraMenuFlyoutItem({}, QStringLiteral("Remove"), {}, nullptr, false)};
    }));
    // Takes up the spare width, so the badges and buttons stay together at the left.
    rl->addStretch(1);
    col->addWidget(row);
    // Takes up the spare height, so the rows stay at the top rather than spreading over a tall
    // window.
    col->addStretch(1);
    return scrollPage(page);
}

// Builds the page of buttons that open dialogs and toasts. Dialogs are coroutines, so a click
// handler hands them to runDetached and returns at once instead of waiting for the answer.
QWidget *dialogsPage() {
    auto *page = new QWidget();
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(24, 4, 24, 24);
    col->addWidget(heading(QStringLiteral("Dialogs")));
    // Adds one titled row with a button. Capturing col by reference is fine because add is called
    // only while this function runs; the handlers passed as f run later and therefore capture
    // nothing from here.
    auto add = [&](const QString &title, const QString &label, std::function<void()> f) {
        col->addWidget(new ButtonInput(title, nullptr, label, nullptr, f));
    };
    add(QStringLiteral("Confirmation dialog"), QStringLiteral("Confirm"), [] {
        // The inner lambda is called on the spot and its task is passed on. It has no captures,
        // which matters: the lambda object is gone at the end of this statement, while the
        // coroutine is still waiting for the user.
        runDetached([]() -> QCoro::Task<void> {
            const bool ok = co_await showConfirmDialog(QStringLiteral("Do you want to save the changes to program.nc?"));
            showInfoToast(ok ? QStringLiteral("Confirmed") : QStringLiteral("Refused"));
        }(), "gallery");
    });
    add(QStringLiteral("Information dialog"), QStringLiteral("Info"), [] {
        runDetached(showInfoDialog(QStringLiteral("Statistics"),
                                   QStringLiteral("The program has 1 204 lines, 3 tools and 2 sub-programs.")),
                    "gallery");
    });
    add(QStringLiteral("Error dialog (exception)"), QStringLiteral("Error"), [] {
        // make_exception_ptr gives an exception object without a throw, which is the form a caller
        // would have in a catch block.
        runDetached(showErrorDialog(ErrorValue::fromException(std::make_exception_ptr(
                        std::runtime_error("the file is locked by another program")))),
                    "gallery");
    });
    add(QStringLiteral("Error dialog (list of texts)"), QStringLiteral("Errors"), [] {
        // The same dialog fed with several plain texts, without an exception behind them.
        runDetached(showErrorDialog(ErrorValue::fromTexts({QStringLiteral("Line 12: unknown word Q"),
                                                           QStringLiteral("Line 40: arc radius too small"),
                                                           QStringLiteral("Line 77: tool T99 not defined")})),
                    "gallery");
    });
    add(QStringLiteral("Progress dialog (at least one second)"), QStringLiteral("Progress"), [] {
        // The dialog is opened first and its controller kept, so the task below can close it when
        // the pretended work is over.
        auto c = showProgressDialog(QStringLiteral("Formatting the program"));
        // The controller is passed as a parameter, not captured. Parameters are copied into the
        // coroutine frame and live through the 1.5 second wait, whereas captures would disappear
        // with the temporary lambda. The shared pointer also keeps the controller alive until the
        // close is done.
        runDetached([](std::shared_ptr<ProgressDialogController> c) -> QCoro::Task<void> {
            co_await sleepMs(1500);
            co_await c->closeMinimumDuration();
        }(c), "gallery");
    });
    add(QStringLiteral("Remote assistance"), QStringLiteral("Open"), [] {
        // A starter that always fails: it waits 1.5 seconds and then throws, so the dialog can be
        // seen both while waiting and with an error. The exception is stored in the task and comes
        // out where that task is awaited.
        auto starter = std::make_shared<const std::function<QCoro::Task<void>()>>([]() -> QCoro::Task<void> {
            co_await sleepMs(1500);
            throw std::runtime_error("QuickSupport tool not found: C:/Program Files/Veltra/veltraedit_quicksupport.exe");
        });
        runDetached(showAssistanceDialog(starter), "gallery");
    });
    col->addWidget(heading(QStringLiteral("Toasts")));
    add(QStringLiteral("Information toast"), QStringLiteral("Info"), [] {
        showInfoToast(QStringLiteral("Program saved"), QStringLiteral("C:/CNC/programs/O1234.nc"));
    });
    add(QStringLiteral("Warning toast"), QStringLiteral("Warning"), [] { showWarningToast(QStringLiteral("The file changed on disk")); });
    add(QStringLiteral("Error toast"), QStringLiteral("Error"), [] {
        showErrorToast(std::make_exception_ptr(std::runtime_error("connection refused")));
    });
    add(QStringLiteral("Success toast (2 s)"), QStringLiteral("Success"), [] {
        // Passes a display time of two seconds explicitly; the other toasts use their default.
        showSuccessToast(QStringLiteral("Phone number has been copied"), std::chrono::seconds(2));
    });
    col->addStretch(1);
    return scrollPage(page);
}

// A settings page with sample rows. Title, icon and the visibility of the title come from the
// constructor, so one class serves for several entries of the settings list.
class DemoPage : public SettingsPage {
public:
    DemoPage(QString title, char16_t icon, bool withTitle) : _title(title), _icon(icon), _withTitle(withTitle) {}
    QString title() const override { return _title; }
    // Drawn anew on each call with the text colour of the current theme, so an icon fetched after
    // a theme change has the right colour. One fetched earlier keeps its old colour.
    QIcon icon() const override { return glyphIcon(_icon, theme().textPrimary, 16); }
    bool showTitle() const override { return _withTitle; }

protected:
    void buildContent(QVBoxLayout *c) override {
        c->addWidget(buildTitle(QStringLiteral("Appearance")));
        auto *sw = new ToggleSwitch();
        // Set before the signal is connected, so putting the switch in its initial state does not
        // trigger a theme change.
        sw->setChecked(theme().dark);
        // The switch is also the context object of the connection, so the connection ends with the
        // switch. The theme is global: toggling it here affects the whole application, not just
        // this page.
        QObject::connect(sw, &ToggleSwitch::toggled, sw, [](bool on) {
            ThemeManager::instance().setMode(on ? ThemeMode::dark : ThemeMode::light);
        });
        c->addWidget(buildInput(sw, QStringLiteral("Dark theme")));
        c->addWidget(buildButton(QStringLiteral("Open"), QStringLiteral("Settings folder"), [] {}));
        // A null action gives the disabled form of the row, in contrast to the empty function
        // above.
        c->addWidget(buildButton(QStringLiteral("Disabled"), QStringLiteral("A row without an action"), nullptr));
    }

private:
    QString _title;
    char16_t _icon;
    bool _withTitle;
};

// The state behind the tab strip. It owns the tabs, while the page receives only raw pointers, so
// every change to tabs or current must be followed by refresh(). The callbacks in main hold a
// pointer to this object, so it must outlive them.
struct Gallery {
    std::vector<std::unique_ptr<ATab>> tabs;
    int current = 0;
    VeltraTabPage *page = nullptr;

    // Hands the whole list and the selection to the page again after each change. Needs page to be
    // set and, when there are tabs, current to be a valid index. With no tabs it passes a null
    // selection instead of indexing into the list.
    void refresh() {
        std::vector<ATab *> raw;
        for (auto &t : tabs) raw.push_back(t.get());
        page->setTabs(raw, raw.empty() ? nullptr : raw[size_t(current)], current);
    }
};

}  // namespace

// Reads the options, sets the theme, then builds the tabs, menus and window parameters, and
// finally hands everything to the application runner. The options come first so that a bad command
// line ends the program before any page is built.
int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Every control of the UI kit in one framed window."));
    const QCommandLineOption darkOption(QStringLiteral("dark"), QStringLiteral("Use the dark theme."));
    const QCommandLineOption tabOption(QStringLiteral("tab"), QStringLiteral("Select tab N (default 1)."),
                                       QStringLiteral("N"));
    const QCommandLineOption showOption(
        QStringLiteral("show"),
        QStringLiteral("Open one thing at start: menu, submenu, context, support, dialog, confirm, error, progress, "
                       "remote, toasts or deps."),
        QStringLiteral("what"));
    parser.addOptions({darkOption, tabOption, showOption});
    // A value here means the run is already decided, and it becomes the exit code; without one the
    // program goes on.
    if (const auto rc = cli::parse(parser, app.arguments(), {0, 0})) return *rc;
    // Starts as true so that a missing --tab, which skips toInt, is not taken for a bad number.
    // With --tab=abc toInt sets it to false and the program ends with a usage error.
    bool tabIsNumber = true;
    const int tab = parser.isSet(tabOption) ? parser.value(tabOption).toInt(&tabIsNumber) : 1;
    if (!tabIsNumber) return cli::usageError(parser, QStringLiteral("--tab takes a number, not ") + parser.value(tabOption));
    const bool dark = parser.isSet(darkOption);
    // Before any widget exists, so that everything is built in its colours.
    ThemeManager::instance().setMode(dark ? ThemeMode::dark : ThemeMode::light);

    // Created before its page: the callbacks capture this pointer and look up gallery->page only
    // when they run, by which time it is set.
    auto *gallery = new Gallery();
    VeltraTabPage::Callbacks cb;
    // The page only reports the choice. The index is stored here and goes back to the page through
    // refresh().
    cb.onChanged = [gallery](int i) {
        gallery->current = i;
        gallery->refresh();
    };
    cb.onReorder = [gallery](int from, int to) {
        // Taking the tab out shifts all later ones down by one. Dragging tab 2 to place 5 gives to
        // = 4: after the removal, the tab that was at 5 is at 4, and the moved tab lands just
        // before it. A move to the left, say from 4 to 2, needs no correction.
        if (to > from) --to;  // the strip counts places before the move
        // Ownership is moved out first, so that erasing the emptied slot does not destroy the tab.
        auto tab = std::move(gallery->tabs[size_t(from)]);
        gallery->tabs.erase(gallery->tabs.begin() + from);
        gallery->tabs.insert(gallery->tabs.begin() + to, std::move(tab));
        // The tab that was moved becomes the selected one, whichever was selected before.
        gallery->current = to;
        gallery->refresh();
    };
    cb.onCloseTab = [gallery](ATab *tab) {
        // Checked here as well, so a tab such as Home stays even if a close is requested for it.
        if (!tab->closable()) return;
        for (size_t i = 0; i < gallery->tabs.size(); ++i) {
            if (gallery->tabs[i].get() == tab) {
                // Erasing the owning pointer destroys the tab, so the tab argument must not be
                // used after this line. The loop is left right away, as the positions have
                // shifted.
                gallery->tabs.erase(gallery->tabs.begin() + long(i));
                // Keeps the selection inside the shorter list. With 13 tabs and the last selected
                // (12), closing one leaves 12 tabs and the selection becomes 11.
                gallery->current = std::min<int>(gallery->current, int(gallery->tabs.size()) - 1);
                break;
            }
        }
        gallery->refresh();
    };
    cb.onTabSecondaryTap = [gallery](ATab *tab, QPoint pos) {
        ContextMenuData data;
        // Turns null when the tab is destroyed, so the menu entry can tell whether its tab still
        // exists when it is chosen.
        QPointer<ATab> t(tab);
        data.items.push_back(std::make_shared<ContextMenuItem>(
            QStringLiteral("Close"), [gallery, t] { if (t) gallery->page->close(0); }, TileSlot::glyph(glyph::close),
            TileSlot::label(QStringLiteral("Ctrl+W"))));
        data.items.push_back(std::make_shared<ContextMenuItem>(QStringLiteral("Duplicate"), [] {}, TileSlot::glyph(glyph::copy)));
        // A nested group, so the context menu also shows a submenu. Its last entry has no action,
        // like the one below the group.
        data.items.push_back(std::make_shared<ContextMenuGroup>(
            QStringLiteral("Move to"), std::vector<ContextMenuItemPtr>{
                std::make_shared<ContextMenuItem>(QStringLiteral("Left group"), [] {}),
                std::make_shared<ContextMenuItem>(QStringLiteral("Right group"), [] {}),
                std::make_shared<ContextMenuItem>(QStringLiteral("New window"), nullptr)}));
        data.items.push_back(std::make_shared<ContextMenuItem>(QStringLiteral("Show in explorer"), nullptr));
        showContextMenu(std::move(data), pos);
    };
    gallery->page = new VeltraTabPage(cb);
    // Home is the special tab: icon only, fixed at 50 wide, and neither closable nor movable. The
    // tabs after it keep the defaults for everything but the icon.
    auto home = new WidgetTab<int>(new QLabel(QStringLiteral("Home")), QStringLiteral("home"), QStringLiteral("Home"),
                                   {.closable = false, .icon = glyphIcon(glyph::home, theme().textPrimary, 16),
                                    .onlyIcon = true, .reorderable = false, .width = 50});
    gallery->tabs.emplace_back(home);
    gallery->tabs.emplace_back(new WidgetTab<int>(inputsPage(), QStringLiteral("inputs"), QStringLiteral("Input controls"),
                                                  {.icon = glyphIcon(glyph::edit, theme().textPrimary, 16)}));
    gallery->tabs.emplace_back(new WidgetTab<int>(dialogsPage(), QStringLiteral("dialogs"), QStringLiteral("Dialogs and toasts"),
                                                  {.icon = glyphIcon(glyph::info, theme().textPrimary, 16)}));
    // Three sample pages followed by the About page in the second list. The --show=deps option
    // selects entry 3 and relies on this order. The third sample page hides its title.
    auto *settings = new Settings({new DemoPage(QStringLiteral("General"), glyph::settings, true),
                                   new DemoPage(QStringLiteral("Editor"), glyph::document, true),
                                   new DemoPage(QStringLiteral("Synchronisation"), glyph::globe, false)},
                                  {new AboutSettingsPage(QStringLiteral("Veltra Edit"), QStringLiteral("1.0.0"), QPixmap(),
                                                         [] { showInfoToast(QStringLiteral("Changelog")); },
                                                         builtInDependencies())});
    gallery->tabs.emplace_back(new WidgetTab<int>(settings, QStringLiteral("settings"), QStringLiteral("Settings"),
                                                  {.icon = glyphIcon(glyph::settings, theme().textPrimary, 16)}));
    // Nine program tabs, which with the four above make 13, so the strip has plenty to lay out.
    // The number fills both places in the text: i = 1 gives O1001 (PROGRAM 1001) and the title
    // O1001.nc. The lone percent sign at the start is no place marker and stays.
    for (int i = 1; i <= 9; ++i) {
        auto *editor = new QLabel(QStringLiteral("%\nO%1 (PROGRAM %1)\nG90 G54 G17\nT1 M6\nS12000 M3\nG0 X0 Y0\n...").arg(1000 + i));
        editor->setFont(QFont(QStringLiteral("JetBrains Mono"), 11));
        editor->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        editor->setContentsMargins(20, 16, 20, 16);
        gallery->tabs.emplace_back(new WidgetTab<int>(editor, QStringLiteral("p%1").arg(i), QStringLiteral("O%1.nc").arg(1000 + i),
                                                      {.icon = glyphIcon(glyph::document, theme().textSecondary, 16)}));
    }
    // Counts from zero: 0 is Home, 1 the inputs, 2 the dialogs, 3 the settings and 4 to 12 the
    // programs. The default of 1 therefore opens the input controls. Nothing is shown until
    // refresh() runs in onWindowReady.
    gallery->current = tab;

    // Menus of the title bar.
    auto act = [](QString label, std::optional<QString> shortcut = std::nullopt, bool enabled = true) {
        // Makes an entry whose action shows a toast with its own label, so a click is visible
        // without real commands. The label is captured by copy because the action runs long after
        // this call has returned.
        return std::make_shared<ActionMenuData>(label, [label] { showInfoToast(label); }, enabled, std::nullopt, shortcut);
    };
    // Shared with the window parameters, which keep the menus alive after this function's own
    // pointer. The order matters: --show=menu opens the entry at index 1, which is Edit.
    auto menus = std::make_shared<std::vector<std::shared_ptr<const GroupMenuData>>>();
    menus->push_back(std::make_shared<GroupMenuData>(QStringLiteral("File"), std::vector<MenuDataPtr>{
        act(QStringLiteral("New"), QStringLiteral("Ctrl+N")), act(QStringLiteral("Open"), QStringLiteral("Ctrl+O")),
        act(QStringLiteral("Save"), QStringLiteral("Ctrl+S")), act(QStringLiteral("Save as..."), QStringLiteral("Ctrl+Shift+S")),
        DividerMenuData::instance(),
        std::make_shared<GroupMenuData>(QStringLiteral("Export"), std::vector<MenuDataPtr>{act(QStringLiteral("PDF")), act(QStringLiteral("Machine folder"))}),
        std::make_shared<GroupMenuData>(QStringLiteral("Recent"), std::vector<MenuDataPtr>{}, false),
        DividerMenuData::instance(), act(QStringLiteral("Quit"), QStringLiteral("Alt+F4"))}));
    // Holds one entry of each kind worth seeing: with a shortcut, disabled (Redo), a divider and a
    // nested group (Go to).
    menus->push_back(std::make_shared<GroupMenuData>(QStringLiteral("Edit"), std::vector<MenuDataPtr>{
        act(QStringLiteral("Undo"), QStringLiteral("Ctrl+Z")), act(QStringLiteral("Redo"), QStringLiteral("Ctrl+Y"), false),
        DividerMenuData::instance(), act(QStringLiteral("Search"), QStringLiteral("Ctrl+F")), act(QStringLiteral("Replace"), QStringLiteral("Ctrl+H")),
        std::make_shared<GroupMenuData>(QStringLiteral("Go to"), std::vector<MenuDataPtr>{
            act(QStringLiteral("Line"), QStringLiteral("Ctrl+G")), act(QStringLiteral("Start of the program")), act(QStringLiteral("Next program"))})}));
    menus->push_back(std::make_shared<GroupMenuData>(QStringLiteral("NC Code"), std::vector<MenuDataPtr>{act(QStringLiteral("Renumber")), act(QStringLiteral("Remove comments"))}));
    menus->push_back(std::make_shared<GroupMenuData>(QStringLiteral("Tools"), std::vector<MenuDataPtr>{act(QStringLiteral("Thread calculator")), act(QStringLiteral("ISO tolerances"))}));

    AppParams params;
    params.title = QStringLiteral("Veltra Edit");
    params.home = gallery->page;
    params.themeMode = dark ? ThemeMode::dark : ThemeMode::light;
    params.versionTag = VersionTag::dev;
    params.menus = menus;
    auto settingsAction = std::make_shared<AppBarAction>();
    settingsAction->icon = glyph::settings;
    // Index 3 is the place the settings tab was given when the list was filled. As with a click on
    // a tab, the index is set first and refresh() then shows it.
    settingsAction->onPressed = [gallery] {
        gallery->current = 3;
        gallery->refresh();
    };
    params.actions = {settingsAction};
    // Pretends to start the assistance tool: it waits two seconds and succeeds, unlike the failing
    // starter on the dialogs page. The support flyout and --show=remote both use this same
    // function.
    params.onRemoteAssistance = std::make_shared<const std::function<QCoro::Task<void>()>>([]() -> QCoro::Task<void> {
        co_await sleepMs(2000);
    });
    // Holds the parameters so that code running later can read them through value(), long after
    // the local params is gone.
    auto *holder = new ParamsHolder(params, &app);
    ThemeManager::instance().setMode(params.themeMode);

    RunOptions run;
    run.params = holder;
    run.initialSize = QSize(1600, 1000);
    // The answer of the dialog is the result of the task: the user's yes gives true, a refusal
    // false.
    run.onClose = []() -> QCoro::Task<bool> { co_return co_await showConfirmDialog(QStringLiteral("Quit the gallery?")); };
    // Empty without --show. No branch below matches an empty or unknown word, so the window then
    // simply opens.
    const QString show = parser.value(showOption);
    // Fills the strip for the first time, before the window is shown. The closing co_return makes
    // this lambda a coroutine, which its Task return type requires as it awaits nothing.
    run.onWindowReady = [gallery]() -> QCoro::Task<void> {
        gallery->refresh();
        if (auto *w = qobject_cast<QWidget *>(gallery->page->window())) {
            w->move(0, 0);
            w->show();
        }
        co_return;
    };
    // Opens the item asked for by --show. The captures are read after the wait, and they live in
    // the lambda object rather than in the coroutine frame, so that object must stay alive until
    // the task is finished.
    run.afterWindowReady = [show, gallery, holder]() -> QCoro::Task<void> {
        // Gives the window 300 milliseconds to be laid out, as the positions computed below depend
        // on the final geometry.
        co_await sleepMs(300);
        QWidget *window = gallery->page->window();
        auto *veltra = qobject_cast<VeltraWindow *>(window);
        if (!veltra) co_return;
        if (show == QLatin1String("menu") || show == QLatin1String("submenu")) {
            auto *bar = veltra->titleBar()->menuBar();
            // Opens the Edit menu for both words. The flyout is placed by the top left corner of
            // its button, converted from the button's coordinates to those of the window.
            bar->showFlyout((*holder->value().menus)[1], bar->entryButtons()[1]->mapTo(window, QPoint(0, 0)));
        } else if (show == QLatin1String("context")) {
            // Calls the handler directly instead of sending a mouse event. The point is relative
            // to the header, so it is converted to screen coordinates first.
            gallery->page->headerList()->onSecondaryTap(2, gallery->page->headerList()->mapToGlobal(QPoint(260, 30)));
        } else if (show == QLatin1String("support")) {
            // The button is found by its object name; if there is none, nothing is opened.
            if (auto *b = veltra->titleBar()->findChild<QWidget *>(QStringLiteral("supportAction"))) {
                // The content is given as a function that creates a new support widget whenever it
                // is called. The button is passed along as the anchor of the flyout.
                veltra->titleBar()->toggleActionFlyout(AppBarAction{glyph::phone, std::nullopt, {}, [holder] {
                    return new SupportWidget(holder->value().onRemoteAssistance);
                }}, b);
            }
        } else if (show == QLatin1String("dialog") || show == QLatin1String("confirm")) {
            runDetached([]() -> QCoro::Task<void> {
                // The answer is ignored, as only the look of the dialog matters here.
                co_await showConfirmDialog(QStringLiteral("Do you want to save the changes to O1234.nc before closing it?"));
            }(), "gallery");
        } else if (show == QLatin1String("error")) {
            // Shows both kinds of entry in one dialog: the first carries an exception and no text,
            // the second a text and no exception.
            std::vector<ErrorItem> items{{std::make_exception_ptr(std::runtime_error("connection refused")), {}},
                                         {nullptr, QStringLiteral("404")}};
            runDetached(showErrorDialog(ErrorValue::fromList(items)), "gallery");
        } else if (show == QLatin1String("progress")) {
            // Unlike the button on the dialogs page, nothing here asks the dialog to close after a
            // while.
            showProgressDialog(QStringLiteral("Splitting the program into channels"));
        } else if (show == QLatin1String("remote")) {
            runDetached(showAssistanceDialog(holder->value().onRemoteAssistance), "gallery");
        } else if (show == QLatin1String("toasts")) {
            showInfoToast(QStringLiteral("Program saved"), QStringLiteral("C:/CNC/programs/O1234.nc"));
            showWarningToast(QStringLiteral("The file changed on disk"));
            showErrorToast(std::make_exception_ptr(std::runtime_error("connection refused")));
            showSuccessToast(QStringLiteral("Phone number has been copied"));
        } else if (show == QLatin1String("deps")) {
            if (auto *frame = window->findChild<Settings *>()) frame->select(3);  // the About page
            // Looked up after the page has been selected, and skipped if there is no such widget.
            auto *about = window->findChild<About *>();
            if (about) runDetached(about->showDeps(QStringLiteral("Direct dependencies"), builtInDependencies().direct), "gallery");
        }
    };
    // The options are moved in, so run must not be used afterwards. The captured gallery and
    // holder pointers remain valid, since they point to heap objects.
    runVeltraApp(std::move(run));
    // Timers and the waits built on them need this loop to make progress. Its result is the exit
    // code.
    return app.exec();
}
