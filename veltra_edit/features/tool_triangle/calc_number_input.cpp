#include "veltra_edit/features/tool_triangle/calc_number_input.h"

#include "veltra_edit/features/tool_triangle/expression.h"

#include <QKeyEvent>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace veltra_edit::triangle {

namespace {
QString _twoDecimals(double v) {
    QString s = QLocale::c().toString(v, 'f', 2);
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0'))) s.chop(1);
        if (s.endsWith(QLatin1Char('.'))) s.chop(1);
    }
    return s;
}
}  // namespace

CalcNumberInput::CalcNumberInput(Options options, QWidget *parent) : QLineEdit(parent), _o(std::move(options)) {
    if (!_o.format) _o.format = _twoDecimals;
    setClearButtonEnabled(true);
    connect(this, &QLineEdit::textEdited, this, &CalcNumberInput::_typed);
    connect(this, &QLineEdit::editingFinished, this, &CalcNumberInput::_finish);
}

void CalcNumberInput::showValue(double value) {
    _value = value;
    // Text the user typed and has not finished stays as typed.
    if (isModified()) return;
    setText(_o.format(value));
}

void CalcNumberInput::setRange(std::optional<double> minimum, std::optional<double> maximum) {
    _o.minimum = minimum;
    _o.maximum = maximum;
}

double CalcNumberInput::clamp(double value) const {
    if (_o.minimum && value < *_o.minimum) value = *_o.minimum;
    if (_o.maximum && value > *_o.maximum) value = *_o.maximum;
    return value;
}

void CalcNumberInput::_typed(const QString &text) {
    if (text.trimmed().isEmpty()) {
        if (_o.onChanged) _o.onChanged(std::nullopt);
        return;
    }
    // Only values the range allows pass while typing: "2" on the way to
    // "25" must not be clamped to the lower limit and overwrite the box.
    const auto v = evaluateExpression(text);
    if (v && !std::isnan(*v) && clamp(*v) == *v && _o.onChanged) _o.onChanged(*v);
}

void CalcNumberInput::_finish() {
    if (!isModified()) return;
    setModified(false);
    const auto v = evaluateExpression(text());
    if (!v || std::isnan(*v)) {
        if (text().trimmed().isEmpty()) return;
        setText(_o.format(_value));  // unreadable: back to the value held
        return;
    }
    const double clamped = clamp(*v);
    if (_o.onChanged) _o.onChanged(clamped);
    setText(_o.format(clamped));
}

void CalcNumberInput::_step(double delta) {
    const auto v = evaluateExpression(text());
    const double next = clamp((v ? *v : _value) + delta);
    setText(_o.format(next));
    setModified(false);
    if (_o.onChanged) _o.onChanged(next);
}

void CalcNumberInput::keyPressEvent(QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_Up: _step(_o.smallStep); return;
    case Qt::Key_Down: _step(-_o.smallStep); return;
    case Qt::Key_PageUp: _step(_o.largeStep); return;
    case Qt::Key_PageDown: _step(-_o.largeStep); return;
    default: QLineEdit::keyPressEvent(event);
    }
}

}  // namespace veltra_edit::triangle
