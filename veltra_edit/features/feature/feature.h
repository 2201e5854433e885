#pragma once

// The feature framework: every optional function of the program is a
// Feature that plugs menu entries, shortcuts, right-panel panes, a settings
// page, editor context-menu entries, new-file actions and a file-open hook
// into the shell, and tells the shell of its changes through its
// FeatureNotifier lists. The FeatureManager creates each feature once, owns
// it for the whole run and aggregates over the enabled ones in registration
// order.
//
// Threading: UI thread only.

#include "code_editor/editor_shortcut.h"
#include "code_editor/menu/menu_data.h"
#include "code_editor/notifier/listener_list.h"

#include <QCoroTask>
#include <QIcon>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace veltraui {
class ATab;
class SettingsPage;
}  // namespace veltraui

namespace veltra_edit {

// Four ordered lists of parameterless callbacks. Listeners may add or remove
// listeners while a list is notified (the walk runs over a snapshot).
class FeatureNotifier {
public:
    using Handle = code_editor::ListenerHandle;
    virtual ~FeatureNotifier() = default;

    Handle addStateListener(std::function<void()> l) { return _state.add(std::move(l)); }
    Handle addRightPanelListener(std::function<void()> l) { return _rightPanel.add(std::move(l)); }
    Handle addSettingsListener(std::function<void()> l) { return _settings.add(std::move(l)); }
    Handle addMenuListener(std::function<void()> l) { return _menu.add(std::move(l)); }
    void removeStateListener(Handle h) { _state.remove(h); }
    void removeRightPanelListener(Handle h) { _rightPanel.remove(h); }
    void removeSettingsListener(Handle h) { _settings.remove(h); }
    void removeMenuListener(Handle h) { _menu.remove(h); }

    void notifyStateListener() { _state.notify(); }
    void notifyRightPanelListener() { _rightPanel.notify(); }
    void notifySettingsListener() { _settings.notify(); }
    void notifyMenuListener() { _menu.notify(); }

    // Clears all four lists.
    void disposeListeners() {
        _state = {};
        _rightPanel = {};
        _settings = {};
        _menu = {};
    }

private:
    code_editor::ListenerList<> _state, _rightPanel, _settings, _menu;
};

// A small button in a pane's header.
struct PaneAction {
    char16_t icon = 0;
    std::function<void()> onPressed;
};

// A right-panel pane. Two panes are equal when they have the same key or
// the same content widget.
struct Pane {
    QString key;  // the feature's global key of the pane
    QString title;
    char16_t icon = 0;
    QPointer<QWidget> content;  // owned by the feature
    double width = 300;
    std::vector<PaneAction> actions{};

    bool operator==(const Pane &other) const {
        return (!key.isEmpty() && key == other.key) || (content && content == other.content);
    }
    QString toString() const { return QStringLiteral("Pane{key: ") + key + QStringLiteral(", title: ") + title + QLatin1Char('}'); }
};

// The answer of a feature's file-open hook. With a tab: the file manager
// opens it and stops. Without one: `continueOpen` false means the feature has
// dealt with the path; true lets the normal opening go on.
struct OnOpenResult {
    veltraui::ATab *tab = nullptr;  // handed to the tab manager, which owns it from then on
    bool continueOpen = true;
};

// What a widget tab carries so that its opener can find it again.
struct TabTag {
    QString name;
    QVariant value;
    bool operator==(const TabTag &other) const { return name == other.name && value == other.value; }
};

using FeatureShortcut = code_editor::EditorShortcut<std::function<void()>>;
// Logical key (a Qt::Key value) to its shortcuts, tried in order.
using FeatureShortcutMap = std::map<int, std::vector<FeatureShortcut>>;
using MenuList = std::vector<code_editor::MenuDataPtr>;

class Feature : public FeatureNotifier {
public:
    ~Feature() override = default;

    const QString &name() const { return _name; }
    void setName(QString name) { _name = std::move(name); }

    // Called each time the feature is enabled, after the manager hooked its
    // forwarders.
    virtual void init() {}
    // Called when the feature is disabled. Overrides call the base last.
    virtual void dispose() { disposeListeners(); }

    virtual QCoro::Task<std::optional<OnOpenResult>> onOpen(QString path) {
        Q_UNUSED(path);
        co_return std::nullopt;
    }

    virtual MenuList menuFile() const { return {}; }
    virtual MenuList menuEdit() const { return {}; }
    virtual MenuList menuNC() const { return {}; }
    virtual MenuList menuTools() const { return {}; }
    virtual MenuList newFileActions() const { return {}; }
    virtual FeatureShortcutMap actions() const { return {}; }
    virtual std::vector<Pane> rightPanel() const { return {}; }
    virtual MenuList editorContextMenu() const { return {}; }
    // A new page each call (the caller owns it), or null.
    virtual veltraui::SettingsPage *settingsPage() const { return nullptr; }
    virtual bool canDisable() const { return true; }

private:
    QString _name;
};

}  // namespace veltra_edit
