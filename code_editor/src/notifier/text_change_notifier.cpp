/*
 * Reports text edits to two kinds of listener: those told the details at once, and those given a
 * bare callback after a delay. notifyTextChange serves the first kind, then either runs the
 * delayed callbacks on the spot or starts each entry's own timer.
 */
#include "code_editor/notifier/text_change_notifier.h"

#include <algorithm>

namespace code_editor {

TextChangeNotifier::TextChangeNotifier(TimerFactory* timers)
    : timers_(timers ? timers : &qtTimerFactory())
{
}

TextChangeNotifier::~TextChangeNotifier() = default;

void TextChangeNotifier::setTimerFactory(TimerFactory* timers)
{
    timers_ = timers ? timers : &qtTimerFactory();
    // Runs still waiting are dropped with their old timers; each entry gets a timer from the new
    // factory at its next delayed notification.
    for (auto& entry : afterChangeCallbacks_)
        entry->pending.reset();
}

ListenerHandle TextChangeNotifier::addTextChangeListener(TextChangeListener listener)
{
    return textChangeListeners_.add(std::move(listener));
}

void TextChangeNotifier::removeTextChangeListener(ListenerHandle handle)
{
    textChangeListeners_.remove(handle);
}

ListenerHandle TextChangeNotifier::addAfterChangeListener(std::function<void()> callback,
                                                          std::chrono::milliseconds after)
{
    auto entry = std::make_shared<AfterChange>();
    // These handles have their own counter, so they are valid only for removeAfterChangeListener.
    entry->handle = ++lastHandle_;
    entry->callback = std::move(callback);
    entry->after = after;
    afterChangeCallbacks_.push_back(entry);
    return entry->handle;
}

void TextChangeNotifier::removeAfterChangeListener(ListenerHandle handle)
{
    for (auto it = afterChangeCallbacks_.begin(); it != afterChangeCallbacks_.end(); ++it) {
        if ((*it)->handle == handle) {
            // Dropping the timer cancels its run; the entry itself may still be
            // referenced by a run in progress, which then finishes normally.
            (*it)->pending.reset();
            afterChangeCallbacks_.erase(it);
            return;
        }
    }
}

void TextChangeNotifier::notifyTextChange(TextOp kind, bool directNotify, const Position& from,
                                          const Position& to, const std::optional<QString>& text)
{
    if (!notificationEnabled_ || kind == TextOp::none)
        return;
    textChangeListeners_.notify(kind, from, to, text);

    // Callbacks may add or remove entries, so a copy is walked. Entries added meanwhile wait for
    // the next change, and the lookup in the live list skips those removed.
    const auto snapshot = afterChangeCallbacks_;
    if (directNotify) {
        for (const auto& entry : snapshot) {
            if (entry->callback && std::find(afterChangeCallbacks_.begin(), afterChangeCallbacks_.end(), entry)
                                       != afterChangeCallbacks_.end()) {
                auto cb = entry->callback;
                cb();
            }
        }
        return;
    }
    for (const auto& entry : snapshot) {
        if (std::find(afterChangeCallbacks_.begin(), afterChangeCallbacks_.end(), entry) == afterChangeCallbacks_.end())
            continue;
        if (!entry->pending)
            entry->pending = timers_->create();
        // The entry owns the timer, which holds this callback; a shared pointer here would form a
        // cycle and keep both alive. Locking it keeps the entry alive during the call, even if the
        // callback removes it.
        std::weak_ptr<AfterChange> weak = entry;
        entry->pending->start(entry->after, [weak] {
            if (auto e = weak.lock()) {
                auto cb = e->callback;
                if (cb)
                    cb();
            }
        });
    }
}

} // namespace code_editor
