#pragma once

// The triangle calculator's number input: a line edit that holds a double,
// takes an arithmetic expression in place of a number, clamps to its range,
// steps with the arrow keys (small step) and Page Up / Page Down (large
// step), and offers a clear button. While the user types, every text that
// reads as a value inside the range reaches the model at once; leaving the
// box (or Enter) clamps what was typed and shows it formatted. A text that
// does not read stays as typed and shows as an error (red border, the
// reason as tooltip) until it reads again; nothing reaches the model from it.

#include <QLineEdit>

#include <functional>
#include <optional>

namespace veltra_edit::triangle {

class CalcNumberInput : public QLineEdit {
    Q_OBJECT
public:
    struct Options {
        std::optional<double> minimum;
        std::optional<double> maximum;
        double smallStep = 1;
        double largeStep = 10;
        // Text of a value; default: at most two decimals.
        std::function<QString(double)> format;
        // A new value, or none when the box was emptied.
        std::function<void(std::optional<double>)> onChanged;
    };
    explicit CalcNumberInput(Options options, QWidget *parent = nullptr);

    // Shows `value`, unless the box can be edited and holds text typed and
    // not yet finished, or finished and unreadable.
    void showValue(double value);
    // The box shows what was typed as an error.
    bool unreadable() const { return _unreadable; }
    void setRange(std::optional<double> minimum, std::optional<double> maximum);
    double clamp(double value) const;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void _typed(const QString &text);
    void _finish();
    void _step(double delta);
    void _setUnreadable(bool unreadable);

    Options _o;
    double _value = 0;
    bool _unreadable = false;
    // Between the first key of an editing and its end: the value the box
    // held when it began.
    bool _editing = false;
    double _before = 0;
};

}  // namespace veltra_edit::triangle
