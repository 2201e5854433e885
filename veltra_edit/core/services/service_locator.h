#pragma once

// The service locator: one process-wide instance of each service, found by
// type. Services are registered once at start-up (`setupLocator`), either
// made at once or on first request, and are never unregistered; the locator
// owns them until the process ends.
//
// Threading: registration and lookups on the UI thread.

#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>
#include <typeindex>
#include <unordered_map>

namespace veltra_edit {

class ServiceLocator {
public:
    template <class T>
    void registerSingleton(std::unique_ptr<T> instance) {
        _entries[typeid(T)] = Entry{std::shared_ptr<void>(std::move(instance)), {}};
    }
    template <class T>
    void registerLazySingleton(std::function<std::unique_ptr<T>()> factory) {
        _entries[typeid(T)] = Entry{nullptr, [factory] { return std::shared_ptr<void>(factory()); }};
    }

    template <class T>
    bool isRegistered() const {
        return _entries.count(typeid(T)) != 0;
    }

    // Throws std::logic_error for a type that was never registered.
    template <class T>
    T &get() {
        const auto it = _entries.find(typeid(T));
        if (it == _entries.end()) throw std::logic_error(std::string("service not registered: ") + typeid(T).name());
        if (!it->second.instance) it->second.instance = it->second.factory();
        return *static_cast<T *>(it->second.instance.get());
    }

    // Empties the locator (tests only; the program never unregisters).
    void resetForTesting() { _entries.clear(); }

private:
    struct Entry {
        std::shared_ptr<void> instance;
        std::function<std::shared_ptr<void>()> factory;
    };
    std::unordered_map<std::type_index, Entry> _entries;
};

ServiceLocator &locator();

}  // namespace veltra_edit
