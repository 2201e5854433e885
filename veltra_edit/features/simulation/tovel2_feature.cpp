/*
 * Starts a simulation of the active G-code tab and ties its lifetime to that tab. The menu entry
 * runs sim(), which asks for the machine, creates a Tovel2Controller on the active pane and stores
 * it in the tab as a Tovel2ExtraController; that object's build() then makes the view and supplies
 * its close, settings and tools actions. Code that resumes after a dialog looks the tab up again
 * before it touches the simulation, since either can vanish while the dialog is open.
 */
#include "veltra_edit/features/simulation/tovel2_feature.h"

#include "veltra_edit/core/actions/run_action.h"
#include "veltra_edit/features/simulation/tovel2_dialogs.h"
#include "veltra_edit/i18n/strings.g.h"

#include <QTimer>

namespace veltra_edit::simulation {

namespace {

QCoro::Task<std::optional<MachineType>> _showSelectMachine() {
    auto dialog = std::make_shared<SelectMachineDialog>();
    auto shown = veltraui::showDialog<MachineType>(dialog);
    const auto response = co_await shown;
    if (!response.confirmed || !response.data) co_return std::nullopt;
    co_return *response.data;
}

Tovel2ExtraController *_simulationOf(EditorTab *tab) {
    return tab ? dynamic_cast<Tovel2ExtraController *>(tab->extra().get()) : nullptr;
}

}  // namespace

Tovel2ExtraController::~Tovel2ExtraController() { _controller->dispose(); }

QWidget *Tovel2ExtraController::build(QWidget *editor, EditorTab &tab) {
    QPointer<EditorTab> guarded(&tab);
    Tovel2Controller *controller = _controller.get();
    Tovel2::Actions actions;
    // Closing deletes this view: it happens after the click that asked.
    actions.close = [guarded] {
        // The tab is the timer's context object, so a tab destroyed before the timer fires cancels
        // the call.
        QTimer::singleShot(0, guarded.data(), [guarded] {
            if (!guarded) return;
            // Holding the extra in self keeps it alive past setExtra(nullptr), so that dispose()
            // runs on a live controller. The destructor calls dispose() again when the last
            // reference goes, so dispose() has to tolerate repeated calls.
            std::shared_ptr<EditorTabExtraController> self = guarded->extra();
            guarded->setExtra(nullptr);
            if (auto *sim = dynamic_cast<Tovel2ExtraController *>(self.get())) sim->controller().dispose();
        });
    };
    actions.settings = [controller, guarded] {
        runAction(
            [](Tovel2Controller *c, QPointer<EditorTab> tab) -> QCoro::Task<void> {
                auto dialog = std::make_shared<SettingsDialog>();
                veltraui::DialogOptions options;
                options.dismissible = true;
                auto shown = veltraui::showDialog<std::monostate>(dialog, options);
                co_await shown;
                // The tab and its simulation may have gone meanwhile.
                if (tab && _simulationOf(tab.data()) && &_simulationOf(tab.data())->controller() == c) c->forceUpdate();
            }(controller, guarded),
            "simulation settings");
    };
    actions.tools = [controller, guarded] {
        runAction(
            [](Tovel2Controller *c, QPointer<EditorTab> tab) -> QCoro::Task<void> {
                auto dialog = std::make_shared<ToolsDialog>(c->tools());
                auto shown = veltraui::showDialog<std::vector<::gcode::Tool>>(dialog);
                auto response = co_await shown;
                // Until this check passes, c may point to a deleted controller: only its address
                // is compared, and a tab that meanwhile got another simulation is left alone.
                if (!tab || !_simulationOf(tab.data()) || &_simulationOf(tab.data())->controller() != c) co_return;
                if (response.confirmed && response.data) c->setTools(std::move(*response.data));
            }(controller, guarded),
            "simulation tools");
    };
    auto *view = new Tovel2(editor, *_controller, std::move(actions));
    _view = view;
    return view;
}

Tovel2Feature::Tovel2Feature() : Tovel2Feature(Hooks{}) {}

// A hook left empty gets its default, so a caller may replace just one of them.
Tovel2Feature::Tovel2Feature(Hooks hooks) : _hooks(std::move(hooks)) {
    if (!_hooks.selectMachine) _hooks.selectMachine = _showSelectMachine;
    if (!_hooks.activeTab) _hooks.activeTab = [] { return activeEditorTab(); };
}

bool Tovel2Feature::enabled() const {
    EditorTab *tab = _hooks.activeTab();
    return tab && tab->fileType() == FileType::gcode && tab->controllerLength() == 1 && !tab->extra();
}

MenuList Tovel2Feature::menuNC() const {
    auto *self = const_cast<Tovel2Feature *>(this);
    // The enabled flag is worked out when the menu is built, and the action keeps a bare pointer
    // to this feature, which must therefore outlive the menu.
    return {std::make_shared<code_editor::ActionMenuData>(
        i18n::t().features.tovel2.title, [self] { runAction(self->sim(), "simulation"); }, enabled(), tovel2Icon())};
}

FeatureShortcutMap Tovel2Feature::actions() const {
    auto *self = const_cast<Tovel2Feature *>(this);
    FeatureShortcutMap map;
    FeatureShortcut shortcut;
    shortcut.ctrl = code_editor::ShortcutModiferState::down;
    shortcut.shift = code_editor::ShortcutModiferState::down;
    shortcut.alt = code_editor::ShortcutModiferState::up;
    shortcut.meta = code_editor::ShortcutModiferState::up;
    shortcut.action = [self] { self->updateRender(); };
    map[Qt::Key_B].push_back(shortcut);
    return map;
}

veltraui::SettingsPage *Tovel2Feature::settingsPage() const { return new Tovel2Settings; }

QCoro::Task<void> Tovel2Feature::sim() {
    auto choose = _hooks.selectMachine();
    const std::optional<MachineType> type = co_await choose;
    if (!type) co_return;
    // The active tab may have changed while the dialog was open.
    EditorTab *tab = _hooks.activeTab();
    // An extra set meanwhile, perhaps by a second call of sim(), must not be replaced.
    if (!tab || tab->extra() || !tab->activePane()) co_return;
    auto controller = std::make_unique<Tovel2Controller>(*tab->activePane(), *type);
    tab->setExtra(std::make_shared<Tovel2ExtraController>(std::move(controller)));
    // The tab now has an extra, so enabled() has turned false and a menu built earlier is out of
    // date.
    notifyMenuListener();
}

// Only asks for a repaint, and only if a view exists; the viewer decides in its paint event
// whether the path image has to be rendered again.
void Tovel2Feature::updateRender() {
    if (Tovel2ExtraController *sim = _simulationOf(_hooks.activeTab())) {
        if (Tovel2 *view = sim->view()) view->viewer()->update();
    }
}

}  // namespace veltra_edit::simulation
