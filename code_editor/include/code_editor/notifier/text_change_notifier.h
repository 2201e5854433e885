#pragma once

#include "code_editor/controllers/position.h"
#include "code_editor/notifier/listener_list.h"
#include "code_editor/notifier/text_op.h"
#include "code_editor/notifier/timer.h"

#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace code_editor {

using TextChangeListener =
    std::function<void(TextOp kind, const Position& from, const Position& to, const std::optional<QString>& text)>;

// Change notification of a document.
//
// Text-change listeners run synchronously inside every change. After-change
// callbacks are debounced per registration: each change (re)arms that
// registration's one-shot timer with its own delay, so a burst of changes runs
// each callback once, its delay after the last change; with a zero delay it
// runs once the current event has been handled, never inside the change
// (except for a direct notification, which runs every callback at once).
//
// Listeners and callbacks may add or remove registrations while they run.
// UI thread only; the timer factory must outlive this object.
class TextChangeNotifier {
public:
    explicit TextChangeNotifier(TimerFactory* timers = nullptr);

    ListenerHandle addTextChangeListener(TextChangeListener listener);
    void removeTextChangeListener(ListenerHandle handle);

    // The same callback may be added twice and then runs for each entry.
    ListenerHandle addAfterChangeListener(std::function<void()> callback,
                                          std::chrono::milliseconds after = std::chrono::milliseconds(0));
    // Removes the entry and cancels its scheduled run for good.
    void removeAfterChangeListener(ListenerHandle handle);

    void notifyTextChange(TextOp kind, bool directNotify, const Position& from, const Position& to,
                          const std::optional<QString>& text = std::nullopt);

    // Whether a text-change listener would be told of a change now (lets a
    // caller skip building a text that nobody would read).
    bool hasTextChangeListeners() const { return notificationEnabled_ && !textChangeListeners_.empty(); }

    void disableNotification() { notificationEnabled_ = false; }
    void enableNotification() { notificationEnabled_ = true; }
    bool notificationEnabled() const { return notificationEnabled_; }

    void setTimerFactory(TimerFactory* timers);

protected:
    ~TextChangeNotifier();

private:
    struct AfterChange {
        ListenerHandle handle;
        std::function<void()> callback;
        std::chrono::milliseconds after;
        std::unique_ptr<OneShotTimer> pending;
    };

    TimerFactory* timers_;
    bool notificationEnabled_ = true;
    ListenerList<TextOp, const Position&, const Position&, const std::optional<QString>&> textChangeListeners_;
    // Entries are shared so that a run survives its own removal mid-call.
    std::vector<std::shared_ptr<AfterChange>> afterChangeCallbacks_;
    ListenerHandle lastHandle_ = 0;
};

} // namespace code_editor
