#pragma once

// The copy button that the calculators' result lines show while the pointer
// is over them: it puts the line's value on the clipboard and then says so in
// a success toast naming the line's label.

#include <QString>
#include <QWidget>

#include <functional>

class QToolButton;

namespace veltra_edit {

// Writes `value` to the clipboard, then shows the toast
// base.toast.copySuccess with `label`.
void copyResult(const QString &value, const QString &label);

// A widget whose copy slot holds the button only while the pointer is over
// the widget; the slot keeps its width so that nothing moves.
class HoverCopyLine : public QWidget {
    Q_OBJECT
public:
    explicit HoverCopyLine(QWidget *parent = nullptr);

    bool hovered() const { return _hovered; }
    // The slot to place in the line's layout (30 wide).
    QWidget *copySlot() const { return _slot; }
    QToolButton *copyButton() const { return _button; }

    // What the button copies and the label its toast names.
    virtual QString copyValue() const = 0;
    virtual QString copyLabel() const = 0;

    void setHovered(bool hovered);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool _hovered = false;
    QWidget *_slot;
    QToolButton *_button;
};

}  // namespace veltra_edit
