#pragma once

#include "veltra_edit/features/feature/feature.h"

#include <memory>
#include <typeinfo>

namespace veltra_edit {

class FeatureManager : public FeatureNotifier {
public:
    // A feature made at registration, with its name given by the manager.
    struct Registration {
        QString name;
        std::function<std::unique_ptr<Feature>()> create;
    };

    // The process-wide manager, created on first use. Tests make their own.
    static FeatureManager &instance();

    FeatureManager() = default;
    ~FeatureManager() override;
    FeatureManager(const FeatureManager &) = delete;
    FeatureManager &operator=(const FeatureManager &) = delete;

    // Creates and registers `first` (enabled together once all are
    // registered), then `late` (each enabled after the others, in the order
    // `lateEnableOrder` gives as indices into `late`; empty: their order).
    void registerFeatures(std::vector<Registration> first, std::vector<Registration> late = {},
                          std::vector<int> lateEnableOrder = {});

    // The first registered feature of type T; throws std::logic_error when
    // there is none (a programming error).
    template <class T>
    T &get() const {
        if (T *f = getTest<T>()) return *f;
        throw std::logic_error(std::string("no feature registered of type ") + typeid(T).name());
    }
    template <class T>
    T *getTest() const {
        for (const auto &e : _registry)
            if (auto *f = dynamic_cast<T *>(e.feature.get())) return f;
        return nullptr;
    }
    template <class T>
    bool isEnabled() const {
        for (const auto &e : _registry)
            if (dynamic_cast<T *>(e.feature.get())) return e.enabled;
        return false;
    }
    bool isEnabled(const Feature *feature) const;

    std::vector<Feature *> all() const;
    std::vector<Feature *> enabled() const;
    void enable(Feature *feature);
    void disable(Feature *feature);

    // The first enabled feature's answer, asked in registration order.
    QCoro::Task<std::optional<OnOpenResult>> onOpen(QString path);

    MenuList menuFile() const;
    MenuList menuEdit() const;
    MenuList menuNC() const;
    MenuList menuTools() const;
    MenuList editorContextMenu() const;
    MenuList newFileActions() const;
    std::vector<Pane> rightPanels() const;
    // New pages (the caller owns them) of the enabled features that have one.
    std::vector<veltraui::SettingsPage *> settingsPages() const;
    // Later features replace an earlier feature's list for the same key.
    FeatureShortcutMap actions() const;

    // Registers an already made feature (tests and registerFeatures).
    Feature *add(std::unique_ptr<Feature> feature, QString name);
    // Enables without the registered/enabled check (registration only).
    void initFeature(Feature *feature, bool checked = true);

private:
    struct Entry {
        std::unique_ptr<Feature> feature;
        bool enabled = false;
        std::vector<FeatureNotifier::Handle> forwarders;
    };
    Entry *_entry(const Feature *feature);
    const Entry *_entry(const Feature *feature) const;
    template <class F>
    MenuList _concat(F get) const {
        MenuList out;
        for (const auto &e : _registry)
            if (e.enabled) {
                auto part = get(*e.feature);
                out.insert(out.end(), part.begin(), part.end());
            }
        return out;
    }

    std::vector<Entry> _registry;
};

}  // namespace veltra_edit
