#pragma once

#include "code_editor/notifier/listener_list.h"
#include "code_editor/scroll/item_scroll_controller.h"

#include <memory>
#include <optional>
#include <vector>

namespace code_editor {

class LinkedScrollControllerGroup;

// A scroll controller whose moves drive every other attached controller of
// its group to the same offset in the same update (followers are set
// directly: no animation, no re-entry into the linking). Owned by its group
// until dispose().
class LinkedScrollController final : public ItemScrollController {
public:
    // Its own initial offset while no controller of the group is attached,
    // else the group's offset: a list bound later opens where the others are.
    double initialScrollOffset() const;
    // Binds a view, starting it at initialScrollOffset().
    void bind();
    void unbind() { detach(); }
    // Holding one list stops the flings of all of them.
    void hold() override;
    // Removes the controller from its group and destroys it.
    void dispose();

    LinkedScrollControllerGroup& group() const { return *group_; }

private:
    friend class LinkedScrollControllerGroup;
    LinkedScrollController(LinkedScrollControllerGroup* group, TimerFactory* timers, double initialOffset);
    void applyOffset(double offset) override;
    void follow(double offset);

    LinkedScrollControllerGroup* group_;
    double initialOffset_;
};

// Ties scroll controllers to one offset. UI thread only. The group owns its
// controllers; it must outlive every pointer handed out by addAndGet unless
// that controller was disposed.
class LinkedScrollControllerGroup {
public:
    explicit LinkedScrollControllerGroup(TimerFactory* timers = nullptr);
    ~LinkedScrollControllerGroup();
    LinkedScrollControllerGroup(const LinkedScrollControllerGroup&) = delete;
    LinkedScrollControllerGroup& operator=(const LinkedScrollControllerGroup&) = delete;

    LinkedScrollController* addAndGet();
    // The offset of the first attached controller; 0 when none is attached.
    double offset() const;
    int size() const { return static_cast<int>(controllers_.size()); }

    // Told whenever the group's offset changes (repeated values filtered out).
    ListenerHandle addOffsetListener(std::function<void(double)> listener)
    {
        return offsetListeners_.add(std::move(listener));
    }
    void removeOffsetListener(ListenerHandle h) { offsetListeners_.remove(h); }

private:
    friend class LinkedScrollController;
    void remove(LinkedScrollController* controller);
    void controllerChanged();
    const LinkedScrollController* firstAttached() const;

    TimerFactory* timers_;
    std::vector<std::unique_ptr<LinkedScrollController>> controllers_;
    ListenerList<double> offsetListeners_;
    std::optional<double> lastAnnounced_;
    bool linking_ = false;
};

} // namespace code_editor
