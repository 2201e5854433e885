#pragma once

// Tovel2Feature: the 2D simulation of an editor tab. One NC-menu entry
// starts it beside the active G-code editor (after the machine choice), the
// key Ctrl+Shift+B renders the path image again, and the settings page
// holds the section "tovel2". A started simulation is the tab's extra
// controller until the user closes it or the tab goes.

#include "veltra_edit/core/tabs/editor_tab.h"
#include "veltra_edit/features/feature/feature.h"
#include "veltra_edit/features/simulation/tovel2_controller.h"
#include "veltra_edit/features/simulation/tovel2_view.h"

#include <QPointer>

namespace veltra_edit::simulation {

// The simulation as the editor tab's companion; owns its controller.
class Tovel2ExtraController : public EditorTabExtraController {
public:
    explicit Tovel2ExtraController(std::unique_ptr<Tovel2Controller> controller)
        : _controller(std::move(controller)) {}
    ~Tovel2ExtraController() override;

    QWidget *build(QWidget *editor, EditorTab &tab) override;
    void tabDisposed() override { _controller->dispose(); }

    Tovel2Controller &controller() const { return *_controller; }
    Tovel2 *view() const { return _view.data(); }

private:
    std::unique_ptr<Tovel2Controller> _controller;
    QPointer<Tovel2> _view;
};

class Tovel2Feature : public Feature {
public:
    struct Hooks {
        // The machine choice; none when cancelled. Default: the dialog.
        std::function<QCoro::Task<std::optional<MachineType>>()> selectMachine;
        std::function<EditorTab *()> activeTab;
    };
    Tovel2Feature();
    explicit Tovel2Feature(Hooks hooks);

    MenuList menuNC() const override;
    FeatureShortcutMap actions() const override;
    veltraui::SettingsPage *settingsPage() const override;

    bool enabled() const;
    QCoro::Task<void> sim();
    void updateRender();

private:
    Hooks _hooks;
};

}  // namespace veltra_edit::simulation
