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
// An empty box is allowed; what it means is its owner's choice.
class DecimalSpinBox : public QDoubleSpinBox {
public:
    using QDoubleSpinBox::QDoubleSpinBox;
    // The text is empty or reads as a number.
    bool readable() const;
    QValidator::State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;
    double valueFromText(const QString &text) const override;

protected:
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

}  // namespace veltraui
