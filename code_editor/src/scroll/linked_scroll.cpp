/*
 * Keeps several scroll controllers at one offset. Whichever controller is moved acts as leader:
 * applyOffset hands its offset to the attached peers through follow, then the group announces the
 * value once. The group owns its controllers and reads its own offset from the first attached one,
 * so a controller takes part after bind, not from its creation.
 */
#include "code_editor/scroll/linked_scroll.h"

#include <algorithm>

namespace code_editor {

LinkedScrollController::LinkedScrollController(LinkedScrollControllerGroup* group, TimerFactory* timers,
                                               double initialOffset)
    : ItemScrollController(timers, initialOffset)
    , group_(group)
    , initialOffset_(initialOffset)
{
}

double LinkedScrollController::initialScrollOffset() const
{
    return group_->firstAttached() ? group_->offset() : initialOffset_;
}

void LinkedScrollController::bind()
{
    const double start = initialScrollOffset();
    attach();
    // Before the first layout maxOffset() is 0, so the upper bound is raised to start itself: an
    // adopted 300 stays 300, while a negative start becomes 0.
    follow(std::clamp(start, 0.0, std::max(maxOffset(), start)));
}

void LinkedScrollController::applyOffset(double v)
{
    // The leader moves its peers directly, then itself; the group announces
    // the new offset once, when all of them stand there.
    group_->linking_ = true;
    for (const auto& peer : group_->controllers_) {
        // follow sets the peer directly; through jumpTo the peer would become a leader in turn and
        // call back here.
        if (peer.get() != this && peer->isAttached())
            peer->follow(v);
    }
    setOffsetDirect(v);
    group_->linking_ = false;
    group_->controllerChanged();
}

void LinkedScrollController::follow(double v)
{
    // A follower that was animating on its own stops: the leader decides.
    stopAnimation();
    setOffsetDirect(v);
}

void LinkedScrollController::hold()
{
    for (const auto& peer : group_->controllers_) {
        // The base version is named on purpose: the peer's own hold() would loop over the group
        // again, without end.
        if (peer.get() != this && peer->isAttached())
            peer->ItemScrollController::hold();
    }
    ItemScrollController::hold();
}

void LinkedScrollController::dispose()
{
    group_->remove(this); // destroys this
}

LinkedScrollControllerGroup::LinkedScrollControllerGroup(TimerFactory* timers)
    : timers_(timers)
{
}

LinkedScrollControllerGroup::~LinkedScrollControllerGroup() = default;

LinkedScrollController* LinkedScrollControllerGroup::addAndGet()
{
    const double start = firstAttached() ? offset() : 0.0;
    controllers_.push_back(
        std::unique_ptr<LinkedScrollController>(new LinkedScrollController(this, timers_, start)));
    LinkedScrollController* c = controllers_.back().get();
    // Changes made outside applyOffset, such as the one in bind(), reach the group this way.
    c->addListener([this] { controllerChanged(); });
    return c;
}

const LinkedScrollController* LinkedScrollControllerGroup::firstAttached() const
{
    for (const auto& c : controllers_)
        if (c->isAttached())
            return c.get();
    return nullptr;
}

double LinkedScrollControllerGroup::offset() const
{
    const LinkedScrollController* c = firstAttached();
    return c ? c->offset() : 0.0;
}

void LinkedScrollControllerGroup::controllerChanged()
{
    if (linking_ || !firstAttached())
        return;
    const double v = offset();
    // An offset equal to the last one announced is not announced again.
    if (lastAnnounced_ && *lastAnnounced_ == v)
        return;
    lastAnnounced_ = v;
    offsetListeners_.notify(v);
}

void LinkedScrollControllerGroup::remove(LinkedScrollController* controller)
{
    auto it = std::find_if(controllers_.begin(), controllers_.end(),
                           [&](const auto& c) { return c.get() == controller; });
    if (it != controllers_.end())
        controllers_.erase(it);
}

} // namespace code_editor
