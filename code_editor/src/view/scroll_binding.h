#pragma once

#include "code_editor/notifier/listener_list.h"
#include "code_editor/scroll/item_scroll_controller.h"

#include <QObject>
#include <QPointer>
#include <QScrollBar>

namespace code_editor {

// Binds a real scroll bar to a headless scroll controller, both ways: the
// bar shows the controller's offset and range (pixels), and moving the bar
// jumps the controller, which drives the rest of its linked group.
// The controller must outlive the binding; the bar is the caller's widget.
// Binding a bar does not attach the controller: the list it scrolls does.
class ScrollBarBinding : public QObject {
    Q_OBJECT
public:
    ScrollBarBinding(QScrollBar* bar, ItemScrollController* controller, QObject* parent = nullptr);
    ~ScrollBarBinding() override;

    // Takes the controller's range and offset into the bar.
    void sync();
    ItemScrollController* controller() const { return controller_; }

private:
    QPointer<QScrollBar> bar_;
    ItemScrollController* controller_;
    ListenerHandle listener_ = 0;
    bool syncing_ = false;
};

} // namespace code_editor
