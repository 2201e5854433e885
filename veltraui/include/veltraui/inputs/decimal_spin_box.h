#pragma once

#include <QDoubleSpinBox>
#include <QLocale>
#include <QString>

#include <optional>

namespace veltraui {

// A decimal number as people type it: an optional sign, digits and at most
// one decimal point, which may be "." or the locale's decimal separator.
// Nothing else (no group separators, no stray letters) reads: such a text
// is none, never a number with the odd character dropped.
std::optional<double> readDecimal(const QString &text, const QLocale &locale);

// A spin box whose text reads with readDecimal. Typing never loses a
// character: a text that does not read stays as typed (and `readable()` is
// false) instead of being refused key by key or put back on leaving the box.
// Such a text shows as an error on the box (a red frame drawn over the
// style's, and the kit's "… is invalid" as tooltip) until it reads again. A number
// beyond the range becomes the range's end when the keys leave the box or
// on Enter (a box that overrides fixup to keep it keeps it as typed, for its
// owner to show as an error). With no decimals the box
// takes whole numbers only: "12.5" does not read there ("12.0" does), so
// that it is never stored as 12 or 13 without the user seeing it.
// An empty box is allowed; what it means is its owner's choice.
class DecimalSpinBox : public QDoubleSpinBox {
public:
    explicit DecimalSpinBox(QWidget *parent = nullptr);
    // The text is empty or reads as a number.
    bool readable() const;
    // What the text reads as: none when it is empty or does not read. Not
    // limited to the range (the owner clamps or refuses).
    std::optional<double> typedValue() const;
    // The error the box shows for its text, or an empty text.
    QString problem() const;
    QValidator::State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;
    double valueFromText(const QString &text) const override;

protected:
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<double> _read(const QString &text) const;
    // The text is one the spin box takes as it is or after fixup: else it
    // would put its last value back over it.
    bool _settles() const;
    void _showProblem();

    bool _showsProblem = false;
    QString _ownToolTip;
};

}  // namespace veltraui
