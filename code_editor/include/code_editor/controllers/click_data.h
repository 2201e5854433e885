#pragma once

#include <QPointF>

#include <chrono>

namespace code_editor {

// The last pointer press of a pane, which decides whether the next one is a
// double or a triple click. Immutable.
class ClickData {
public:
    static constexpr std::chrono::milliseconds doubleClickTime{400};
    static constexpr double doubleClickDistance = 4.0;

    ClickData(bool wasDouble, QPointF position, std::chrono::milliseconds time)
        : time_(time)
        , position_(position)
        , wasDouble_(wasDouble)
    {
    }

    std::chrono::milliseconds time() const { return time_; }
    QPointF position() const { return position_; }
    bool wasDouble() const { return wasDouble_; }

    // Less than 400 ms later (exactly 400 is too late) and at most 4 px away.
    bool isDoubleClick(QPointF position, std::chrono::milliseconds now) const
    {
        const QPointF d = position - position_;
        return now - time_ < doubleClickTime && d.x() * d.x() + d.y() * d.y() <= doubleClickDistance * doubleClickDistance;
    }
    bool isTripleClick(QPointF position, std::chrono::milliseconds now) const
    {
        return wasDouble_ && isDoubleClick(position, now);
    }

private:
    std::chrono::milliseconds time_;
    QPointF position_;
    bool wasDouble_;
};

} // namespace code_editor
