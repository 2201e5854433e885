/*
 * Builds the rows and small controls of a settings form: a card with title and hint at the left
 * and an edit control at the right. Each row creates its control and hands it to the BaseInline
 * constructor, then takes it back through control() to set the start value and connect it. Edits
 * leave through a callback given at construction, and in the editable rows an empty callback
 * disables the control. Values set by the owner come in through setValue, which moves the caret
 * with the text and does not report back. Number rows read the typed text themselves through
 * readDecimal, so the spin box neither blocks nor overwrites text it cannot read.
 */
#include "veltraui/inputs/inputs.h"
#include "veltraui/inputs/decimal_spin_box.h"

#include "veltraui/dialogs/dialogs.h"
#include "veltraui/frame/frame_host.h"
#include "veltraui/icons/icons.h"
#include "veltraui/menu/flyout.h"
#include "veltraui/src/texts/kit_texts.h"
#include "veltraui/theme/theme.h"
#include "veltraui/src/theme/veltra_style.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace veltraui {

// The kind is carried as a dynamic property and the constructor paints nothing, so the subclass
// differs from a plain push button only by this value.
DangerButton::DangerButton(const QString &label, QWidget *parent) : QPushButton(label, parent) {
    setProperty("veltraKind", QStringLiteral("danger"));
}
SuccessButton::SuccessButton(const QString &label, QWidget *parent) : QPushButton(label, parent) {
    setProperty("veltraKind", QStringLiteral("success"));
}

// The danger and success buttons are created without a parent. The caller must put the result into
// a layout or give it a parent, or nothing deletes it.
QPushButton *makeModeButton(ButtonMode mode, const QString &label, std::function<void()> action) {
    QPushButton *b = nullptr;
    switch (mode) {
    case ButtonMode::normal: b = makeButton(label); break;
    case ButtonMode::filled: b = makeButton(label, QStringLiteral("filled")); break;
    case ButtonMode::danger: b = new DangerButton(label); break;
    case ButtonMode::success: b = new SuccessButton(label); break;
    }
    // An empty std::function converts to false: a button without an action still shows, but cannot
    // be pressed.
    b->setEnabled(bool(action));
    // The lambda holds its own copy of the action, and with the button as context the connection
    // ends when the button does.
    if (action) QObject::connect(b, &QPushButton::clicked, b, [action] { action(); });
    return b;
}

// Keeps the caret at the same distance from the end of the text. With "ab|cd" replaced by "Xabcd"
// the call is (2, 5, 4) and gives 3, again just before "cd". A much shorter text would give a
// negative position, such as 1 + 2 - 5, which becomes 0. A caret within the old text cannot land
// past the new length.
int caretAfterValueChange(int caret, int newLength, int oldLength) {
    return std::max(0, caret + newLength - oldLength);
}

// Line breaks go wherever they stand, other white space only at the two ends: "a\r\nb " becomes
// "ab", while "a b" keeps its space.
QString cleanHost(const QString &typed) {
    QString s = typed;
    s.remove(QLatin1Char('\r'));
    s.remove(QLatin1Char('\n'));
    return s.trimmed();
}

// ---- BaseInline ------------------------------------------------------------

BaseInline::BaseInline(QWidget *control, std::optional<QString> title, QWidget *extra, QWidget *hint, bool required,
                       QWidget *parent)
    : QWidget(parent), _control(control) {
    // The vertical margins include 5 pixels outside the card. paintEvent leaves the same 5 pixels
    // free above and below, so the two numbers must change together.
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(12, 12 + 5, 12, 12 + 5);  // card padding plus the space around it
    outer->setSpacing(10);
    auto *left = new QVBoxLayout();
    left->setSpacing(0);
    if (title) {
        auto *t = new QLabel(this);
        t->setObjectName(QStringLiteral("inputTitle"));
        t->setTextFormat(Qt::RichText);
        // The label shows rich text for the sake of the red asterisk, so the title is escaped
        // first. Otherwise a title such as "A<B" would be read as markup.
        QString html = title->toHtmlEscaped();
        if (required) html += QStringLiteral("<span style=\"color:#E81123\"> *</span>");
        t->setText(html);
        t->setWordWrap(true);
        left->addWidget(t);
    }
    if (extra) left->addWidget(extra);
    if (hint) {
        left->addSpacing(3);
        // A name the caller has already given the hint is kept, so that style rules for it still
        // match.
        hint->setObjectName(hint->objectName().isEmpty() ? QStringLiteral("inputHint") : hint->objectName());
        if (auto *l = qobject_cast<QLabel *>(hint)) {
            l->setFont(ThemeManager::uiFont(8.5));
            // The palette holds a copy of the colour and would keep the old theme's one, hence the
            // second run on each theme change. The label is the context of that connection, so it
            // ends with the label.
            auto recolour = [l] {
                QPalette p = l->palette();
                p.setColor(QPalette::WindowText, theme().textSecondary);
                l->setPalette(p);
            };
            recolour();
            connect(&ThemeManager::instance(), &ThemeManager::changed, l, recolour);
            l->setWordWrap(true);
        }
        left->addWidget(hint);
    }
    outer->addLayout(left, 1);
    // Adding the control to the layout makes it a child of this row, which then owns it. The left
    // column has the stretch and takes the spare width.
    if (control) outer->addWidget(control, 0, Qt::AlignVCenter | Qt::AlignRight);
    connect(&ThemeManager::instance(), &ThemeManager::changed, this, qOverload<>(&QWidget::update));
}

// The card is inset by 5.5 pixels vertically: 5 for the gap between rows and half a pixel so that
// the 1 pixel border falls on whole pixels.
void BaseInline::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme &t = theme();
    p.setPen(QPen(t.dark ? QColor(0, 0, 0, 60) : QColor(0, 0, 0, 18), 1));
    p.setBrush(t.dark ? QColor(0x2B, 0x2B, 0x2B) : QColor(0xFB, 0xFB, 0xFB));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 5.5, -0.5, -5.5), 4, 4);
}

// ---- ToggleSwitch ------------------------------------------------------------

ToggleSwitch::ToggleSwitch(QWidget *parent) : QWidget(parent) {
    setFixedSize(40, 20);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

// Emits nothing, unlike the key and mouse handlers: a value set by the owner does not come back to
// it as a user's change.
void ToggleSwitch::setChecked(bool on) {
    if (_checked == on) return;
    _checked = on;
    update();
}

void ToggleSwitch::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme &t = theme();
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool enabled = isEnabled();
    // A dark theme needs the lighter accent shade to stand out from the card, a light theme the
    // darker one.
    const QColor accent = t.dark ? t.shades.lighter : t.shades.dark;
    if (_checked) {
        p.setPen(Qt::NoPen);
        p.setBrush(enabled ? (_hover ? withAlpha(accent, 0.9) : accent) : t.accentDisabled);
    } else {
        p.setPen(QPen(enabled ? t.textSecondary : t.textDisabled, 1));
        p.setBrush(_hover && enabled ? t.subtleHover : Qt::transparent);
    }
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    // The knob grows from 12 to 14 pixels under the pointer, but not on a disabled switch.
    const qreal d = _hover && enabled ? 14 : 12;
    // The track runs from 0.5 to 39.5 in the 40 pixel wide switch, so the knob's centre is at 29.5
    // when on and at 10.5 when off.
    const qreal cx = _checked ? r.right() - 10 : r.left() + 10;
    p.setPen(Qt::NoPen);
    p.setBrush(_checked ? t.textOnAccentPrimary : (enabled ? t.textSecondary : t.textDisabled));
    p.drawEllipse(QPointF(cx, r.center().y()), d / 2, d / 2);
    if (showsFocusRing(this)) drawFocusRing(&p, rect(), height() / 2.0);
}

void ToggleSwitch::keyPressEvent(QKeyEvent *e) {
    // The keyboard reaches the switch through Tab; Space flips it as a click does.
    if (e->key() != Qt::Key_Space || !isEnabled()) return QWidget::keyPressEvent(e);
    _checked = !_checked;
    update();
    // Emitted last, so that a slot finds the switch already in its new state.
    emit toggled(_checked);
}

void ToggleSwitch::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton || !isEnabled()) return;
    _checked = !_checked;
    update();
    emit toggled(_checked);
}

void ToggleSwitch::enterEvent(QEnterEvent *) { _hover = true, update(); }
void ToggleSwitch::leaveEvent(QEvent *) { _hover = false, update(); }

BoolInput::BoolInput(QString title, bool value, std::function<void(bool)> onChanged, QWidget *hint, bool required,
                     QWidget *parent)
    : BaseInline(new ToggleSwitch(), title, nullptr, hint, required, parent) {
    // The cast holds because the base was given a ToggleSwitch just above. The base is constructed
    // before the members, so the switch could not be stored in one first.
    _switch = static_cast<ToggleSwitch *>(control());
    _switch->setChecked(value);
    _switch->setEnabled(bool(onChanged));
    if (onChanged) connect(_switch, &ToggleSwitch::toggled, this, [onChanged](bool v) { onChanged(v); });
}

// ---- StringInput -------------------------------------------------------------

static QWidget *_stringControl() {
    // A holder with an empty column. The base needs its control before the constructor body runs,
    // and only there is it decided which editor goes in.
    auto *box = new QWidget();
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    // Equal minimum and maximum fix the width alone; the height stays free for several lines and
    // the error label.
    box->setMaximumWidth(250);
    box->setMinimumWidth(250);
    return box;
}

StringInput::StringInput(Options options, QWidget *parent)
    : BaseInline(_stringControl(), options.title, nullptr, options.hint, options.required, parent),
      _options(std::move(options)) {
    // The base class has read the title and hint by now and the options were moved into the member
    // after that, so from here on only _options may be used.
    auto *col = static_cast<QVBoxLayout *>(control()->layout());
    const bool enabled = bool(_options.onChanged);
    // Exactly one of _line and _multi is set here, for the life of the row. The methods below pick
    // the editor by testing _line, so the other must stay null.
    if (_options.maxLines == 1) {
        _line = new QLineEdit(_options.value.value_or(QString()), control());
        _line->setEnabled(enabled);
        // textEdited fires for typing but not for setText, so setting a value from outside does
        // not call the owner.
        connect(_line, &QLineEdit::textEdited, this, [this](const QString &t) {
            if (_options.onChanged) _options.onChanged(t);
        });
        col->addWidget(_line);
    } else {
        _multi = new QPlainTextEdit(_options.value.value_or(QString()), control());
        _multi->setEnabled(enabled);
        const int lineH = _multi->fontMetrics().lineSpacing();
        // With a line spacing of 16, minLines 3 and maxLines 5 the box is between 60 and 92 pixels
        // high. A minLines above maxLines raises the maximum too, so it does not fall below the
        // minimum.
        _multi->setMinimumHeight(lineH * _options.minLines.value_or(2) + 12);
        _multi->setMaximumHeight(lineH * std::max(_options.maxLines, _options.minLines.value_or(1)) + 12);
        // QPlainTextEdit has no signal for typing alone. This one also fires on setPlainText,
        // which is why setValue blocks signals.
        connect(_multi, &QPlainTextEdit::textChanged, this, [this] {
            if (_options.onChanged) _options.onChanged(_multi->toPlainText());
        });
        col->addWidget(_multi);
    }
    if (_options.validator) {
        // The label exists only together with a validator; validate() relies on that when it uses
        // _error. It stays hidden until validate() finds an error.
        _error = new QLabel(control());
        _error->setObjectName(QStringLiteral("validationError"));
        QPalette p = _error->palette();
        p.setColor(QPalette::WindowText, theme().dangerNormal);
        _error->setPalette(p);
        _error->setFont(ThemeManager::uiFont(8.5));
        _error->hide();
        col->addWidget(_error);
    }
}

QString StringInput::text() const { return _line ? _line->text() : _multi->toPlainText(); }

int StringInput::caret() const { return _line ? _line->cursorPosition() : _multi->textCursor().position(); }

void StringInput::setCaret(int position) {
    if (_line) {
        _line->setCursorPosition(position);
    } else {
        // textCursor() returns a copy, so moving it has no effect until it is set back.
        QTextCursor c = _multi->textCursor();
        c.setPosition(position);
        _multi->setTextCursor(c);
    }
}

// No value and an empty text are the same here. An equal text returns at once and leaves the caret
// and the undo history alone, which matters when the owner echoes each edit back.
void StringInput::setValue(std::optional<QString> value) {
    const QString next = value.value_or(QString());
    if (next == text()) return;
    // Caret and old length must be read before the text is replaced, since replacing it moves the
    // caret.
    const int c = caret();
    const int o = int(text().size());
    const int n = value ? int(value->size()) : 0;
    // Without the blocker the multi-line editor would report the new text to onChanged as if the
    // user had typed it.
    const QSignalBlocker block(_line ? static_cast<QObject *>(_line) : static_cast<QObject *>(_multi));
    if (_line) {
        _line->setText(next);
    } else {
        _multi->setPlainText(next);
    }
    setCaret(std::min(caretAfterValueChange(c, n, o), int(next.size())));
}

// Runs only when called, not on each edit. The validator returns the message to show, or nothing
// for a valid text; a row without a validator counts as valid.
bool StringInput::validate() {
    if (!_options.validator) return true;
    const auto error = _options.validator(text());
    _error->setVisible(bool(error));
    if (error) _error->setText(*error);
    return !error;
}

// ---- PasswordInput -----------------------------------------------------------

PasswordInput::PasswordInput(std::optional<QString> value, std::function<void(QString)> onChanged, QString title,
                             QWidget *hint, bool required, QWidget *parent)
    : BaseInline(new QLineEdit(), title, nullptr, hint, required, parent) {
    _line = static_cast<QLineEdit *>(control());
    _line->setText(value.value_or(QString()));
    _line->setEchoMode(QLineEdit::Password);
    _line->setFixedWidth(250);
    // Disabling the field also disables the reveal button made below, as Qt passes that state on
    // to child widgets.
    _line->setEnabled(bool(onChanged));
    // Shown in clear only while the reveal button is held down.
    auto *reveal = new QToolButton(_line);
    reveal->setObjectName(QStringLiteral("reveal"));
    reveal->setAutoRaise(true);
    reveal->setCursor(Qt::ArrowCursor);
    reveal->setIcon(glyphIcon(glyph::reveal, theme().textSecondary, 14));
    reveal->setFixedSize(28, 24);
    // The button covers 218 to 246 of the 250 pixel wide field. The right text margin of 30 set
    // next keeps long passwords from running under it, so width, position and margin belong
    // together.
    reveal->move(250 - 32, 4);
    _line->setTextMargins(0, 0, 30, 0);
    connect(reveal, &QToolButton::pressed, _line, [this] { _line->setEchoMode(QLineEdit::Normal); });
    connect(reveal, &QToolButton::released, _line, [this] { _line->setEchoMode(QLineEdit::Password); });
    if (onChanged) connect(_line, &QLineEdit::textEdited, this, [onChanged](const QString &t) { onChanged(t); });
}

void PasswordInput::setValue(std::optional<QString> value) {
    const QString next = value.value_or(QString());
    if (next == _line->text()) return;
    // Read before setText, which puts the caret at the end. No upper limit is needed afterwards,
    // as the caret lies within the old text.
    const int c = _line->cursorPosition();
    const int o = int(_line->text().size());
    _line->setText(next);
    _line->setCursorPosition(caretAfterValueChange(c, value ? int(value->size()) : 0, o));
}

// ---- PingButton ----------------------------------------------------------------

PingButton::PingButton(QString host, PingFunction ping, std::function<void(bool)> onPingState, QWidget *parent)
    : QPushButton(parent), _host(std::move(host)), _ping(std::move(ping)), _onPingState(std::move(onPingState)) {
    setFixedSize(32, 32);
    // Fires once after a ping and clears its result, which brings the plain ping symbol back.
    _reset.setSingleShot(true);
    // Stopped with the button: the timer is its member.
    connect(&_reset, &QTimer::timeout, this, [this] {
        _result.reset();
        update();
    });
    _spin.setInterval(16);
    connect(&_spin, &QTimer::timeout, this, [this] {
        // Each step turns the arc by 12 degrees in paintEvent, so 60 steps are two full turns and
        // the jump back to 0 does not show.
        _phase = (_phase + 1) % 60;
        update();
    });
    connect(this, &QPushButton::clicked, this, [this] { runDetached(press(), "ping"); });
    _refresh();
}

void PingButton::setHost(QString host) {
    _host = std::move(host);
    _refresh();
}

// The one place that decides whether the button can be pressed. It must run after each change of
// _host or _pinging.
void PingButton::_refresh() { setEnabled(!_host.isEmpty() && !_pinging); }

// Runs one ping: report the start, show the spinner, wait for the answer, show it for a while and
// report the end. The button may be destroyed during the wait, so what is needed afterwards is
// held in locals.
QCoro::Task<void> PingButton::press() {
    // The same test as in _refresh, so that a direct call cannot start a second ping either.
    if (_host.isEmpty() || _pinging) co_return;
    QPointer<PingButton> self(this);
    // A timer left from the previous ping would otherwise run out in the middle of this one.
    _reset.stop();
    // A copy in the coroutine, because the end is reported even if the button and its member are
    // gone by then.
    auto onState = _onPingState;
    if (onState) onState(true);
    _pinging = true;
    _spin.start();
    _refresh();
    update();
    std::exception_ptr failure;
    std::optional<bool> answer;
    try {
        answer = co_await _ping(_host);
    } catch (...) {
        // Kept for later instead of leaving at once: the spinner has to stop and the end has to be
        // reported after a failed ping too.
        failure = std::current_exception();
    }
    // From here on members may be touched only if the button still exists.
    if (self) {
        if (answer) _result = *answer;
        _reset.start(resetAfterMs);
        _pinging = false;
        _spin.stop();
        _refresh();
        update();
    }
    // Outside the test above, so that each onState(true) gets its false. HostInput enables its
    // line again on this call.
    if (onState) onState(false);
    if (failure) std::rethrow_exception(failure);
}

void PingButton::paintEvent(QPaintEvent *e) {
    QPushButton::paintEvent(e);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme &t = theme();
    // A 16 pixel square in the middle of the button, 8 pixels from each edge at the fixed size of
    // 32.
    const QRectF box(width() / 2.0 - 8, height() / 2.0 - 8, 16, 16);
    if (_pinging) {
        p.setPen(QPen(t.dark ? t.shades.lighter : t.accent, 2.5, Qt::SolidLine, Qt::RoundCap));
        // Qt counts angles in sixteenths of a degree and counter-clockwise. The negative start
        // angle therefore turns the 240 degree arc clockwise.
        p.drawArc(box.adjusted(1.5, 1.5, -1.5, -1.5), -_phase * 6 * 16 * 2, 240 * 16);
        return;
    }
    char16_t g = glyph::ping;
    QColor c = isEnabled() ? t.textPrimary : t.textDisabled;
    // An empty optional equals neither true nor false, so without a result both tests fail and the
    // ping symbol stays.
    if (_result == true) g = glyph::checkMark, c = t.dark ? QColor(0x6C, 0xCB, 0x5F) : QColor(0x0F, 0x7B, 0x0F);
    if (_result == false) g = glyph::errorBadge, c = t.dark ? QColor(0xFF, 0x99, 0xA4) : QColor(0xC4, 0x2B, 0x1C);
    p.drawPixmap(box.topLeft(), glyphPixmap(g, c, 16));
}

// ---- HostInput -------------------------------------------------------------------

HostInput::HostInput(std::optional<QString> value, std::function<void(QString)> onChanged, PingFunction ping,
                     QString title, bool required, QWidget *parent)
    : BaseInline(new QWidget(), title, nullptr, nullptr, required, parent), _onChanged(std::move(onChanged)) {
    auto *row = new QHBoxLayout(control());
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    control()->setFixedWidth(250);
    _line = new QLineEdit(value.value_or(QString()), control());
    _line->setEnabled(bool(_onChanged));
    row->addWidget(_line, 1);
    // PingButton reports the end of a ping even after its own destruction, when this row's line
    // may be gone as well; the guarded pointer turns that call into nothing.
    QPointer<QLineEdit> line(_line);
    _ping = new PingButton(_line->text(), std::move(ping), [line](bool pinging) {
        if (line) line->setEnabled(!pinging);
    }, control());
    row->addWidget(_ping);
    connect(_line, &QLineEdit::textEdited, this, [this](const QString &typed) {
        const QString cleaned = cleanHost(typed);
        if (cleaned != typed) {
            const int caret = _line->cursorPosition();
            // setText does not emit textEdited, so this handler is not entered again.
            _line->setText(cleaned);
            // Typing a space after "ab" gives caret 3 in a text cleaned back to two characters;
            // the limit brings it to 2.
            _line->setCursorPosition(std::min(caret, int(cleaned.size())));
        }
        if (_onChanged) _onChanged(cleaned);
        _ping->setHost(cleaned);
    });
}

void HostInput::setValue(std::optional<QString> value) {
    const QString next = value.value_or(QString());
    if (next == _line->text()) return;
    const int c = _line->cursorPosition();
    const int o = int(_line->text().size());
    _line->setText(next);
    _line->setCursorPosition(caretAfterValueChange(c, value ? int(value->size()) : 0, o));
    // setText does not run the handler for typed text, so the ping button has to be told the new
    // host here.
    _ping->setHost(next);
}

// ---- NumberInput -------------------------------------------------------------------

std::optional<double> readDecimal(const QString &text, const QLocale &locale) {
    // Rewrites the text into the C locale's form and lets Qt convert that. With a comma as the
    // locale's point, "-1,5" becomes "-1.5". Group separators are refused: "1.234,5" fails at the
    // comma because the dot was already taken as the point, and "1.234" is a little more than one,
    // not a thousand.
    const QString t = text.trimmed();
    const QString point = locale.decimalPoint();
    const QString minus = locale.negativeSign();
    QString plain;  // the C locale's form, read below
    int i = 0, digits = 0;
    bool seenPoint = false;
    // One sign is taken, and only at the front; a later one ends in the refusal below. The
    // locale's own minus may be another character or longer than one, so its size is skipped.
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        plain += t[0];
        i = 1;
    } else if (!minus.isEmpty() && t.startsWith(minus)) {
        plain += QLatin1Char('-');
        i = int(minus.size());
    }
    while (i < t.size()) {
        const QChar c = t[i];
        // isDigit also accepts the digits of other scripts; the second test keeps to ASCII.
        if (c.isDigit() && c.unicode() < 128) {
            plain += c;
            ++digits;
            ++i;
        } else if (!seenPoint && (c == QLatin1Char('.') || QStringView(t).mid(i).startsWith(point))) {
            plain += QLatin1Char('.');
            seenPoint = true;
            // Steps over what was matched: one character for a dot, the whole separator for the
            // locale's point.
            i += c == QLatin1Char('.') ? 1 : int(point.size());
        } else {
            return std::nullopt;
        }
    }
    // A sign or a point alone passes the loop, but is no number.
    if (digits == 0) return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(plain, &ok);
    // A number too large for a double is refused here instead of going on as infinity.
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

DecimalSpinBox::DecimalSpinBox(QWidget *parent) : QDoubleSpinBox(parent) {
    // Also when the owner sets a value: the error goes as soon as the text reads.
    connect(lineEdit(), &QLineEdit::textChanged, this, [this] { _showProblem(); });
}

// Without decimals "2.5" is refused rather than rounded, while "2.0" still reads as 2.
std::optional<double> DecimalSpinBox::_read(const QString &text) const {
    const auto value = readDecimal(text, locale());
    if (value && decimals() == 0 && *value != std::trunc(*value)) return std::nullopt;
    return value;
}

// Asks only whether the text reads, not whether it is in range. An empty box counts as readable,
// so it shows no error.
bool DecimalSpinBox::readable() const {
    const QString text = lineEdit()->text();
    return text.trimmed().isEmpty() || _read(text).has_value();
}

// Empty and unreadable texts both give no value; readable() tells them apart.
std::optional<double> DecimalSpinBox::typedValue() const {
    const QString text = lineEdit()->text();
    if (text.trimmed().isEmpty()) return std::nullopt;
    return _read(text);
}

QString DecimalSpinBox::problem() const {
    return readable() ? QString() : kitTexts().inputsInvalidValue(lineEdit()->text().trimmed());
}

void DecimalSpinBox::_showProblem() {
    const QString text = problem();
    const bool shows = !text.isEmpty();
    if (shows) {
        // Saved only on the step into the error. Saving on each change would overwrite the owner's
        // tool tip with an error text.
        if (!_showsProblem) _ownToolTip = toolTip();
        setToolTip(text);
    } else if (_showsProblem) {
        setToolTip(_ownToolTip);
    }
    // Comes after the tool tip is set, because the message quotes the text and changes with it
    // even while the error lasts.
    if (shows == _showsProblem) return;
    _showsProblem = shows;
    setProperty("invalid", shows);
    update();
}

void DecimalSpinBox::paintEvent(QPaintEvent *event) {
    QDoubleSpinBox::paintEvent(event);
    if (!_showsProblem) return;
    // Over the style's frame: a style sheet would replace the whole native
    // drawing, spin buttons included.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme().dangerNormal, 1.5));
    p.setBrush(Qt::NoBrush);
    // Half the pen's width of 1.5 as inset keeps the whole stroke inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
}

// Does not return Invalid, which would make the line edit reject the keystroke. Out of range is
// Intermediate, so with a minimum of 10 the "2" of "20" can be typed.
QValidator::State DecimalSpinBox::validate(QString &input, int &) const {
    if (input.trimmed().isEmpty()) return QValidator::Acceptable;
    const auto value = _read(input);
    if (!value || *value < minimum() || *value > maximum()) return QValidator::Intermediate;
    return QValidator::Acceptable;
}

void DecimalSpinBox::fixup(QString &input) const {
    // A number beyond the range becomes its end, as the owner gets it:
    // otherwise the spin box puts back its last value in range, a number
    // typed on the way ("25" of "251"). Any other text stays as typed.
    const auto value = _read(input);
    if (value && (*value < minimum() || *value > maximum()))
        input = textFromValue(std::clamp(*value, minimum(), maximum()));
}

// An unreadable or empty text gives the present value, so the box's number stays as it is while
// the text is being typed.
double DecimalSpinBox::valueFromText(const QString &text) const { return _read(text).value_or(value()); }

// Tells whether the spin box could finish with this text, tried on a copy. With a maximum of 100,
// "250" becomes "100" in fixup and settles; "abc" is left unchanged by fixup and does not.
bool DecimalSpinBox::_settles() const {
    QString text = lineEdit()->text();
    int pos = 0;
    if (validate(text, pos) == QValidator::Acceptable) return true;
    fixup(text);
    return validate(text, pos) == QValidator::Acceptable;
}

void DecimalSpinBox::focusOutEvent(QFocusEvent *event) {
    if (_settles()) {
        QDoubleSpinBox::focusOutEvent(event);
        return;
    }
    // The spin box would write its last value over the text.
    static_cast<QObject *>(lineEdit())->event(event);
    // Calls QWidget's handler directly, past the spin box's own one, which would interpret the
    // text and replace it.
    QWidget::focusOutEvent(event);
}

void DecimalSpinBox::keyPressEvent(QKeyEvent *event) {
    if (!_settles() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // The spin box would replace the unreadable text on Return. Ignored, the key goes on to
        // the parent widget.
        event->ignore();
        return;
    }
    QDoubleSpinBox::keyPressEvent(event);
}

namespace {
// An empty box is a valid "nothing" for the number input.
class _NumberBox : public DecimalSpinBox {
public:
    using DecimalSpinBox::DecimalSpinBox;
};
}  // namespace

NumberInput::NumberInput(Options o, QWidget *parent)
    : BaseInline(new _NumberBox(), o.title, nullptr, o.hint, o.required, parent), _onChanged(std::move(o.onChanged)) {
    _box = static_cast<QDoubleSpinBox *>(control());
    // lineEdit() is protected in the spin box, so the editor is looked up as its child.
    _edit = _box->findChild<QLineEdit *>();
    _box->setFixedWidth(250);
    // Set before range and value, because the spin box rounds those to the decimals in force.
    _box->setDecimals(o.decimals);
    // Without limits from the options a wide range is set, since the spin box's own default ends
    // at 99.99.
    _box->setMinimum(o.minimum.value_or(-1e12));
    _box->setMaximum(o.maximum.value_or(1e12));
    _box->setSingleStep(1);
    _box->setKeyboardTracking(true);
    _box->setEnabled(bool(_onChanged));
    _box->setAccelerated(false);
    if (o.value) {
        _box->setValue(*o.value);
    } else {
        // Empties only the text. The box still holds a number, and value() sees from the empty
        // text that there is none. The connections follow below, so the start value is not
        // reported.
        _edit->clear();
    }
    // Needed besides valueChanged: emptying the box leaves its number unchanged, and only this
    // signal can report that as no value.
    connect(_edit, &QLineEdit::textEdited, this, [this](const QString &) {
        // A text that does not read is an error on the box (it shows it)
        // and no value.
        if (_onChanged && static_cast<DecimalSpinBox *>(_box)->readable()) _onChanged(value());
    });
    // Covers the arrows and the wheel, which do not emit textEdited. A keystroke that changes the
    // number can report through both connections, so the callback must bear the same value twice.
    connect(_box, &QDoubleSpinBox::valueChanged, this, [this](double) {
        if (_onChanged && !_edit->text().trimmed().isEmpty()) _onChanged(value());
    });
    // Large steps: the spin box's Page Up / Page Down step ten times.
}

// Goes by the text, not by the box's number. With a maximum of 100, a typed "250" gives 100 at
// once, though the text still says 250. An unreadable text gives the box's last number.
std::optional<double> NumberInput::value() const {
    const auto *box = static_cast<const DecimalSpinBox *>(_box);
    if (_edit->text().trimmed().isEmpty()) return std::nullopt;
    const auto read = box->typedValue();
    if (!read) return _box->value();
    return std::clamp(*read, _box->minimum(), _box->maximum());
}

// ---- SelectInput ---------------------------------------------------------------------

SelectInputBase::SelectInputBase(QStringList itemTexts, std::optional<int> selected,
                                 std::optional<QString> valueText, std::function<void(int)> onIndex, QString title,
                                 QWidget *hint, QWidget *trailing, QWidget *parent)
    : BaseInline(new QWidget(), title, nullptr, hint, false, parent) {
    auto *row = new QHBoxLayout(control());
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    if (!selected) {
        _message = new QLabel(control());
        _message->setObjectName(QStringLiteral("selectMessage"));
        // No text or an empty one means that nothing was chosen; otherwise the message quotes the
        // stored value that matches none of the items.
        _message->setText(!valueText || valueText->isEmpty() ? kitTexts().inputsRequiredValue
                                                             : kitTexts().inputsInvalidValue(*valueText));
        QPalette p = _message->palette();
        p.setColor(QPalette::WindowText, theme().dangerNormal);
        _message->setPalette(p);
        _message->setContentsMargins(8, 0, 8, 0);
        row->addWidget(_message);
    }
    _combo = new QComboBox(control());
    _combo->addItems(itemTexts);
    // Filling an empty combo box selects its first item, so -1 has to be set to show that nothing
    // is selected.
    _combo->setCurrentIndex(selected.value_or(-1));
    _combo->setMinimumWidth(160);
    _combo->setEnabled(bool(onIndex));
    // activated fires for the user's picks and not for setCurrentIndex. It also fires when the
    // present item is picked again.
    if (onIndex) connect(_combo, &QComboBox::activated, this, [onIndex](int i) { onIndex(i); });
    row->addWidget(_combo);
    if (trailing) row->addWidget(trailing);
}

// The label exists only if the row was built without a selection, so its absence means that there
// is no message.
std::optional<QString> SelectInputBase::message() const {
    if (!_message) return std::nullopt;
    return _message->text();
}

// ---- small rows ------------------------------------------------------------------------

BrowseInput::BrowseInput(QString path, std::function<void()> onBrowse, QString title, QWidget *parent)
    : BaseInline(makeModeButton(ButtonMode::filled, kitTexts().buttonsBrowse, std::move(onBrowse)), title, nullptr,
                 new QLabel(path), false, parent) {}

ButtonInput::ButtonInput(std::optional<QString> title, QWidget *extra, QString label, QWidget *hint,
                         std::function<void()> onPressed, ButtonMode mode, QWidget *parent)
    : BaseInline(makeModeButton(mode, label, std::move(onPressed)), title, extra, hint, false, parent) {
    _button = static_cast<QPushButton *>(control());
}

ErrorInput::ErrorInput(QString error, QWidget *parent)
    : BaseInline(new QLabel(error), kitTexts().errorTitle, nullptr, nullptr, false, parent) {
    auto *l = static_cast<QLabel *>(control());
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, theme().dangerNormal);
    l->setPalette(p);
}

Badge::Badge(std::optional<QString> text, std::optional<QColor> colour, QWidget *content, QMargins inner,
             QMargins outer, QWidget *parent)
    : QWidget(parent), _text(text.value_or(QString())), _colour(colour), _outer(outer) {
    auto *lay = new QHBoxLayout(this);
    // The widget includes its outer margins, which paintEvent takes off again. With outer 10 and
    // inner 5 at the left, the background starts at 10 and the content at 15.
    lay->setContentsMargins(outer + inner);
    if (!content) {
        auto *l = new QLabel(_text);
        l->setAlignment(Qt::AlignCenter);
        l->setFont(ThemeManager::uiFont(8.5));
        content = l;
    }
    lay->addWidget(content, 0, Qt::AlignCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Read at each painting, so a badge without a colour of its own takes the theme's shade of that
// moment.
QColor Badge::backgroundColour() const {
    if (_colour) return *_colour;
    const AccentShades &s = theme().shades;
    return theme().dark ? s.darkest : s.lightest;
}

void Badge::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(backgroundColour());
    p.drawRoundedRect(QRectF(rect().marginsRemoved(_outer)), 5, 5);
}

ExampleHint::ExampleHint(QStringList examples, QWidget *parent) : QWidget(parent) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(new QLabel(kitTexts().inputsExample, this));
    for (const QString &e : examples) {
        auto *l = new QLabel(e);
        QFont f = ThemeManager::uiFont(9, QFont::DemiBold);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 1);
        l->setFont(f);
        row->addWidget(new Badge(std::nullopt, std::nullopt, l, QMargins(5, 2, 5, 2), QMargins(10, 0, 10, 0), this));
    }
    row->addStretch(1);
}

MoreMenu::MoreMenu(EntriesBuilder entries, std::optional<char16_t> icon, QWidget *parent)
    : QPushButton(parent), _entries(std::move(entries)) {
    setFlat(true);
    setFixedSize(32, 32);
    const char16_t shown = icon.value_or(glyph::more);
    setIcon(glyphIcon(shown, theme().textPrimary, 16));
    // Painted in the theme's text colour: follow a theme change.
    connect(&ThemeManager::instance(), &ThemeManager::changed, this,
            [this, shown] { setIcon(glyphIcon(shown, theme().textPrimary, 16)); });
    connect(this, &QPushButton::clicked, this, &MoreMenu::_open);
}

void MoreMenu::_open() {
    FrameHost *host = FrameHost::of(this);
    if (!host) return;
    QPointer<MoreMenu> self(this);
    // Passed to the barrier and to the menu's entries, so it may run after this button is gone,
    // hence the guard. It may also run inside an event of the very widgets it removes, so they are
    // deleted later and not at once.
    auto close = [self] {
        if (!self) return;
        if (self->_barrier) self->_barrier->deleteLater();
        if (self->_flyout) self->_flyout->deleteLater();
    };
    class Barrier : public QWidget {
    public:
        std::function<void()> onPress;
        void mousePressEvent(QMouseEvent *) override { onPress(); }
    };
    auto *barrier = new Barrier();
    barrier->onPress = close;
    closeOnEscape(barrier, close);
    host->insertOverlay(barrier, true);
    // The entries are built anew at each opening and get the close function, so that an entry can
    // shut the menu.
    auto *flyout = new VeltraMenuFlyout(_entries(close), 5, 2, std::nullopt, 8);
    flyout->setFixedWidth(220);
    host->insertOverlay(flyout);
    flyout->adjustSize();
    // The menu hangs 4 pixels below the button with the right edges in line. If the button's right
    // edge is at 300, the 220 wide menu starts at 80; at 150 it would start at -70 and is held at
    // 0.
    const QPoint bottomRight = mapTo(host, QPoint(width(), height()));
    flyout->move(std::max(0, bottomRight.x() - flyout->width()), bottomRight.y() + 4);
    _barrier = barrier;
    _flyout = flyout;
    // Widgets send `destroyed` before their guards are cleared: drop it
    // first, so that listeners already see the list closed.
    connect(flyout, &QObject::destroyed, this, [this] {
        _flyout = nullptr;
        emit openChanged(false);
    });
    emit openChanged(true);
}

}  // namespace veltraui
