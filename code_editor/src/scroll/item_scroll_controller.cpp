/*
 * Keeps a scroll offset within the range left by the content and viewport extents, and moves it at
 * once or in timed steps. setLayout has to supply the extents first: until then the range is empty
 * and targets clamp to 0. Both jumpTo and the animation's frames go through applyOffset, which
 * LinkedScrollController redefines to move its peers along, and end in setOffsetDirect, which
 * stores the offset and tells the listeners.
 */
#include "code_editor/scroll/item_scroll_controller.h"

#include <algorithm>
#include <cmath>

namespace code_editor {

ItemScrollController::ItemScrollController(TimerFactory* timers, double initialOffset)
    : timers_(timers ? timers : &qtTimerFactory())
    , offset_(initialOffset)
{
}

ItemScrollController::~ItemScrollController() = default;

void ItemScrollController::setLayout(int itemCount, double contentExtent, double viewportExtent)
{
    itemCount_ = std::max(0, itemCount);
    content_ = std::max(0.0, contentExtent);
    viewport_ = std::max(0.0, viewportExtent);
    // Shrinking content pulls the offset back: at 300, with 250 of content in a viewport of 100,
    // it drops to 150.
    if (offset_ > maxOffset())
        jumpTo(maxOffset());
}

void ItemScrollController::setItemCount(int itemCount)
{
    // Read before the count changes, because it derives from the old count; from a count of zero
    // it is 0, and so is the new content.
    const double per = extentPerItem();
    setLayout(itemCount, per * std::max(0, itemCount), viewport_);
}

void ItemScrollController::attach()
{
    ++attachments_;
}

void ItemScrollController::detach()
{
    attachments_ = std::max(0, attachments_ - 1);
}

double ItemScrollController::maxOffset() const
{
    return std::max(0.0, content_ - viewport_);
}

double ItemScrollController::extentPerItem() const
{
    return itemCount_ > 0 ? content_ / itemCount_ : 0.0;
}

double ItemScrollController::visibleItems() const
{
    const double per = extentPerItem();
    return per > 0 ? viewport_ / per : 0.0;
}

void ItemScrollController::jumpTo(double offset)
{
    stopAnimation();
    const double v = std::clamp(offset, 0.0, maxOffset());
    if (v == offset_)
        return;
    applyOffset(v);
}

void ItemScrollController::applyOffset(double offset)
{
    setOffsetDirect(offset);
}

void ItemScrollController::setOffsetDirect(double offset)
{
    if (offset == offset_)
        return;
    offset_ = offset;
    listeners_.notify();
}

void ItemScrollController::animateTo(double offset)
{
    const double v = std::clamp(offset, 0.0, maxOffset());
    // Stopping comes before the comparison, so a running animation ends even when the target is
    // the present offset.
    stopAnimation();
    if (v == offset_)
        return;
    animFrom_ = offset_;
    animTo_ = v;
    animElapsed_ = std::chrono::milliseconds(0);
    animation_ = timers_->create();
    animation_->start(frame, [this] { frameTick(); });
}

void ItemScrollController::frameTick()
{
    animElapsed_ += frame;
    const double t = std::min(1.0, double(animElapsed_.count()) / double(animationDuration.count()));
    // Ease in-out (cubic).
    const double e = t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2;
    // At t = 0.25, e is 4 * 0.015625 = 0.0625, so a move from 0 to 100 stands at 6.25. Clamping
    // again covers a layout that shrank since animateTo.
    const double v = std::clamp(animFrom_ + (animTo_ - animFrom_) * e, 0.0, maxOffset());
    if (v != offset_)
        applyOffset(v);
    if (t < 1.0 && animation_)
        animation_->start(frame, [this] { frameTick(); });
    else
        animation_.reset();
}

bool ItemScrollController::isAnimating() const
{
    return animation_ && animation_->isActive();
}

void ItemScrollController::stopAnimation()
{
    if (animation_)
        animation_->cancel();
}

void ItemScrollController::hold()
{
    stopAnimation();
}

void ItemScrollController::showItem(int index, bool animate, bool center)
{
    const double per = extentPerItem();
    if (per <= 0 || index < 0 || index >= itemCount_)
        return;
    // Without center, items of 20 in a viewport of 100 at offset 50: item 7 (140 to 160) gives 60,
    // item 2 (40 to 60) gives 40, item 3 needs no move.
    const double nearEdge = index * per;
    const double farEdge = nearEdge + per;
    double target = offset_;
    if (center)
        target = farEdge - viewport_ / 2;
    else if (farEdge > offset_ + viewport_)
        target = farEdge - viewport_;
    else if (nearEdge < offset_)
        target = nearEdge;
    else
        return;
    if (animate)
        animateTo(target);
    else
        jumpTo(target);
}

void ItemScrollController::nextItem()
{
    const double per = extentPerItem();
    if (per <= 0)
        return;
    const double far = offset_ + viewport_;
    // The item at the far edge when partly hidden, else the one beyond it.
    const double at = far / per;
    // 150 / 20 = 7.5 picks item 7. A quotient of 7.9999999999 has to count as 8, or an item
    // already in view would be picked and nothing would move.
    int index = static_cast<int>(std::floor(at));
    if (std::abs(at - std::round(at)) < 1e-9)
        index = static_cast<int>(std::round(at));
    if (index >= itemCount_)
        return;
    showItem(index, false);
}

void ItemScrollController::previousItem()
{
    const double per = extentPerItem();
    if (per <= 0)
        return;
    // Offset 50 over items of 20 is 2.5 and picks the partly hidden item 2; offset 40 is exactly 2
    // and picks item 1.
    const double at = offset_ / per;
    int index = static_cast<int>(std::ceil(at)) - 1;
    if (std::abs(at - std::round(at)) >= 1e-9)
        index = static_cast<int>(std::floor(at));
    if (index < 0)
        return;
    showItem(index, false);
}

} // namespace code_editor
