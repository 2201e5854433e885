/*
 * Owns the features and makes them look like a single one to the shell. A feature is added
 * disabled; enabling it hooks four forwarders, which pass its notifications on to the manager's
 * own listeners, and then calls init(), while disabling undoes this in reverse. The queries walk
 * the registry and gather menus, panes, pages and shortcuts from the enabled features in
 * registration order, whatever order they were enabled in.
 */
#include "veltra_edit/features/feature/feature_manager.h"

#include <spdlog/spdlog.h>

namespace veltra_edit {

FeatureManager &FeatureManager::instance() {
    // Created on first use and alive to the end of the process: features
    // hold widgets and services that other statics may still reach.
    static FeatureManager *manager = new FeatureManager;
    return *manager;
}

FeatureManager::~FeatureManager() = default;

// Compares addresses and never looks into the feature, so a null or unregistered pointer simply
// gives null, which the callers test for.
FeatureManager::Entry *FeatureManager::_entry(const Feature *feature) {
    for (auto &e : _registry)
        if (e.feature.get() == feature) return &e;
    return nullptr;
}

const FeatureManager::Entry *FeatureManager::_entry(const Feature *feature) const {
    for (const auto &e : _registry)
        if (e.feature.get() == feature) return &e;
    return nullptr;
}

// The feature must not be null. The returned pointer stays good while the registry grows, since
// the entry holds the feature through a unique_ptr. Nothing is initialised yet.
Feature *FeatureManager::add(std::unique_ptr<Feature> feature, QString name) {
    feature->setName(std::move(name));
    _registry.push_back(Entry{std::move(feature), false, {}});
    return _registry.back().feature.get();
}

// With checked set, enabling twice does nothing. Without it the work is done regardless, which
// suits only a feature just added: a second run would overwrite the handles and leave the first
// forwarders hooked.
void FeatureManager::initFeature(Feature *feature, bool checked) {
    Entry *e = _entry(feature);
    if (!e) return;
    if (checked && e->enabled) return;
    // Set before init(), so that a listener woken from inside init() already finds the feature
    // among the enabled ones.
    e->enabled = true;
    // disable() removes these by position, so the order state, right panel, settings, menu must
    // match there.
    e->forwarders = {feature->addStateListener([this] { notifyStateListener(); }),
                     feature->addRightPanelListener([this] { notifyRightPanelListener(); }),
                     feature->addSettingsListener([this] { notifySettingsListener(); }),
                     feature->addMenuListener([this] { notifyMenuListener(); })};
    feature->init();
    notifyStateListener();
}

// The first group is created and running before the late group is even constructed. With three
// late features and the order {2, 0}, the third is enabled, then the first, and the second stays
// disabled. An index out of range is skipped and a repeated one has no effect.
void FeatureManager::registerFeatures(std::vector<Registration> first, std::vector<Registration> late,
                                      std::vector<int> lateEnableOrder) {
    std::vector<Feature *> firstMade;
    for (auto &r : first) firstMade.push_back(add(r.create(), r.name));
    for (Feature *f : firstMade) initFeature(f, false);
    std::vector<Feature *> lateMade;
    for (auto &r : late) lateMade.push_back(add(r.create(), r.name));
    if (lateEnableOrder.empty())
        for (int i = 0; i < int(lateMade.size()); ++i) lateEnableOrder.push_back(i);
    for (int i : lateEnableOrder)
        if (i >= 0 && i < int(lateMade.size())) initFeature(lateMade[i], true);
}

bool FeatureManager::isEnabled(const Feature *feature) const {
    const Entry *e = _entry(feature);
    return e && e->enabled;
}

std::vector<Feature *> FeatureManager::all() const {
    std::vector<Feature *> out;
    for (const auto &e : _registry) out.push_back(e.feature.get());
    return out;
}

std::vector<Feature *> FeatureManager::enabled() const {
    std::vector<Feature *> out;
    for (const auto &e : _registry)
        if (e.enabled) out.push_back(e.feature.get());
    return out;
}

void FeatureManager::enable(Feature *feature) { initFeature(feature, true); }

void FeatureManager::disable(Feature *feature) {
    Entry *e = _entry(feature);
    if (!e || !e->enabled || !feature->canDisable()) return;
    // Cleared first, so that whatever asks during dispose() or the notification no longer sees the
    // feature as enabled.
    e->enabled = false;
    // Unhook before dispose: an override that forgets the base must not
    // leave the manager listening to a disabled feature.
    if (e->forwarders.size() == 4) {
        feature->removeStateListener(e->forwarders[0]);
        feature->removeRightPanelListener(e->forwarders[1]);
        feature->removeSettingsListener(e->forwarders[2]);
        feature->removeMenuListener(e->forwarders[3]);
    }
    e->forwarders.clear();
    feature->dispose();
    // Sent by the manager itself, because with the forwarders gone nothing from the feature gets
    // through.
    notifyStateListener();
}

QCoro::Task<std::optional<OnOpenResult>> FeatureManager::onOpen(QString path) {
    // Each feature is asked in turn; the list is re-read after every wait
    // because a feature may be disabled meanwhile.
    for (Feature *f : enabled()) {
        // enabled() returned a copy, so changes during a wait cannot upset the loop. This check
        // drops a feature disabled meanwhile; one enabled meanwhile is not asked.
        if (!isEnabled(f)) continue;
        auto answer = f->onOpen(path);
        std::optional<OnOpenResult> result = co_await std::move(answer);
        // The first answer ends the search, even one that lets the normal opening go on.
        if (result) co_return result;
    }
    co_return std::nullopt;
}

MenuList FeatureManager::menuFile() const { return _concat([](const Feature &f) { return f.menuFile(); }); }
MenuList FeatureManager::menuEdit() const { return _concat([](const Feature &f) { return f.menuEdit(); }); }
MenuList FeatureManager::menuNC() const { return _concat([](const Feature &f) { return f.menuNC(); }); }
MenuList FeatureManager::menuTools() const { return _concat([](const Feature &f) { return f.menuTools(); }); }
MenuList FeatureManager::editorContextMenu() const {
    return _concat([](const Feature &f) { return f.editorContextMenu(); });
}
MenuList FeatureManager::newFileActions() const {
    return _concat([](const Feature &f) { return f.newFileActions(); });
}

std::vector<Pane> FeatureManager::rightPanels() const {
    std::vector<Pane> out;
    for (const auto &e : _registry)
        if (e.enabled) {
            auto panes = e.feature->rightPanel();
            out.insert(out.end(), panes.begin(), panes.end());
        }
    return out;
}

// Each call makes new pages, which the caller then owns. Features without a page are left out.
std::vector<veltraui::SettingsPage *> FeatureManager::settingsPages() const {
    std::vector<veltraui::SettingsPage *> out;
    for (const auto &e : _registry)
        if (e.enabled)
            if (auto *page = e.feature->settingsPage()) out.push_back(page);
    return out;
}

FeatureShortcutMap FeatureManager::actions() const {
    FeatureShortcutMap out;
    for (const auto &e : _registry)
        if (e.enabled)
            for (auto &[key, list] : e.feature->actions()) out[key] = list;
    return out;
}

}  // namespace veltra_edit
