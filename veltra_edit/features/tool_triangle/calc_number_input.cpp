#include "veltra_edit/features/tool_triangle/calc_number_input.h"

#include "veltra_edit/features/tool_triangle/expression.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltraui/theme/theme.h"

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
    // Text the user typed and has not finished stays as typed; a disabled
    // box shows the model's value (a computed measure), whatever was typed.
    if (isModified() && isEnabled()) return;
    setModified(false);
    _editing = false;
    _setUnreadable(false);
    setText(_o.format(value));
}

void CalcNumberInput::_setUnreadable(bool unreadable) {
    if (unreadable == _unreadable) return;
    _unreadable = unreadable;
    setToolTip(unreadable ? i18n::t().features.triangle.unreadableValue : QString());
    setStyleSheet(unreadable ? QStringLiteral("QLineEdit{border:1px solid %1;}").arg(veltraui::theme().dangerNormal.name())
                             : QString());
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
    if (!_editing) {
        _editing = true;
        _before = _value;
    }
    if (text.trimmed().isEmpty()) {
        _setUnreadable(false);
        if (_o.onChanged) _o.onChanged(std::nullopt);
        return;
    }
    // Only values the range allows pass while typing: "2" on the way to
    // "25" must not be clamped to the lower limit and overwrite the box.
    // A text on its way to an expression ("(2+") is not an error yet; one
    // that reads again is none any more.
    const auto v = evaluateExpression(text);
    const bool reads = v && !std::isnan(*v);
    if (reads) _setUnreadable(false);
    if (reads && clamp(*v) == *v && _o.onChanged) _o.onChanged(*v);
}

void CalcNumberInput::_finish() {
    if (!isModified()) return;
    const auto v = evaluateExpression(text());
    if (!v || std::isnan(*v)) {
        if (text().trimmed().isEmpty()) {
            setModified(false);
            _editing = false;
            return;
        }
        // Kept as typed (still "modified", so that the model's next value
        // does not write over it), and shown as what it is. What a readable
        // start of it sent while typing ("1" of "1O") is taken back: the
        // model holds what the box held before the editing.
        _setUnreadable(true);
        if (_o.onChanged && _value != _before) _o.onChanged(_before);
        return;
    }
    setModified(false);
    _editing = false;
    const double clamped = clamp(*v);
    if (_o.onChanged) _o.onChanged(clamped);
    setText(_o.format(clamped));
}

void CalcNumberInput::_step(double delta) {
    const auto v = evaluateExpression(text());
    const double next = clamp((v && !std::isnan(*v) ? *v : _value) + delta);
    setText(_o.format(next));
    setModified(false);
    _editing = false;
    _setUnreadable(false);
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
