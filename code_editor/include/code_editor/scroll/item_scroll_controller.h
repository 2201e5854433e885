#pragma once

#include "code_editor/notifier/listener_list.h"
#include "code_editor/notifier/timer.h"

#include <chrono>
#include <memory>

namespace code_editor {

// A headless scroll position over items of equal extent (rows of a pane, or
// character columns): the offset model the editor view binds to its scroll
// bars. Offsets and extents are logical pixels.
//
// Listeners are told after every change of the offset (ListenerList rules).
// Animations run on the timer factory (one frame each 16 ms, 300 ms with an
// ease-in-out curve); the factory must outlive the controller.
class ItemScrollController {
public:
    static constexpr std::chrono::milliseconds animationDuration{300};
    static constexpr std::chrono::milliseconds frame{16};

    explicit ItemScrollController(TimerFactory* timers = nullptr, double initialOffset = 0);
    virtual ~ItemScrollController();
    ItemScrollController(const ItemScrollController&) = delete;
    ItemScrollController& operator=(const ItemScrollController&) = delete;

    // Layout, set by the bound view.
    void setLayout(int itemCount, double contentExtent, double viewportExtent);
    void setItemCount(int itemCount);
    int itemCount() const { return itemCount_; }
    double viewportExtent() const { return viewport_; }

    // A view binds (attach) and unbinds (detach); while none is bound the
    // controller is not attached.
    void attach();
    void detach();
    bool isAttached() const { return attachments_ > 0; }

    double offset() const { return offset_; }
    double maxOffset() const;
    // Content extent / item count, 0 without items.
    double extentPerItem() const;
    // Viewport extent / extent per item (fractional), 0 without extent.
    double visibleItems() const;
    bool atStart() const { return offset_ <= 0; }
    bool atEnd() const { return offset_ >= maxOffset(); }

    // Clamped to [0, maxOffset], no animation; a jump to the current offset
    // does nothing and notifies nobody.
    void jumpTo(double offset);
    void animateTo(double offset);
    // Brings an item into view (or centres its far edge when `center`).
    void showItem(int index, bool animate = true, bool center = false);
    void nextItem();
    void previousItem();
    // The user puts a pointer on the list: a running animation stops.
    virtual void hold();
    bool isAnimating() const;

    ListenerHandle addListener(std::function<void()> listener) { return listeners_.add(std::move(listener)); }
    void removeListener(ListenerHandle h) { listeners_.remove(h); }

protected:
    // Every offset change goes through here; linked controllers override it
    // to drive their peers. Sets the offset without clamping again.
    virtual void applyOffset(double offset);
    // Sets the offset directly, as a follower (no linking, no animation).
    void setOffsetDirect(double offset);
    void stopAnimation();

private:
    void frameTick();

    TimerFactory* timers_;
    int itemCount_ = 0;
    double content_ = 0;
    double viewport_ = 0;
    double offset_ = 0;
    int attachments_ = 0;
    ListenerList<> listeners_;
    std::unique_ptr<OneShotTimer> animation_;
    double animFrom_ = 0;
    double animTo_ = 0;
    std::chrono::milliseconds animElapsed_{0};
};

} // namespace code_editor
