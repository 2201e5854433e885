#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace code_editor {

// Identifies one registration in a listener list; removal is by handle
// because std::function values cannot be compared.
using ListenerHandle = std::uint64_t;

// An ordered list of callbacks for hot paths (called inside every edit).
//
// Contract for listeners: a listener may add or remove listeners of the same
// list (and edit the document) while it is being called. The walk runs over
// a snapshot taken when it starts; a listener removed during the walk is not
// called afterwards, one added during the walk is first called by the next
// notification. Not thread-safe: the owner's thread only.
template <typename... Args>
class ListenerList {
public:
    using Function = std::function<void(Args...)>;

    ListenerHandle add(Function fn)
    {
        const ListenerHandle h = ++lastHandle_;
        entries_.push_back(std::make_shared<Entry>(Entry{h, std::move(fn), true}));
        return h;
    }

    // Returns whether the handle was registered.
    bool remove(ListenerHandle h)
    {
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if ((*it)->handle == h) {
                (*it)->alive = false;
                entries_.erase(it);
                return true;
            }
        }
        return false;
    }

    bool contains(ListenerHandle h) const
    {
        for (const auto& e : entries_)
            if (e->handle == h)
                return true;
        return false;
    }

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    void notify(Args... args) const
    {
        if (entries_.empty())
            return;
        const auto snapshot = entries_;
        for (const auto& e : snapshot) {
            if (e->alive)
                e->fn(args...);
        }
    }

private:
    struct Entry {
        ListenerHandle handle;
        Function fn;
        bool alive;
    };
    std::vector<std::shared_ptr<Entry>> entries_;
    ListenerHandle lastHandle_ = 0;
};

} // namespace code_editor
