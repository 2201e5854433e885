#include "veltraui/dialogs/dialog_route.h"

#include <algorithm>

#include "veltraui/frame/frame_host.h"
#include "veltraui/src/texts/kit_texts.h"
#include "veltraui/theme/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace veltraui {

namespace {

class _Card : public QWidget {
public:
    using QWidget::QWidget;
    QWidget *footer = nullptr;
    QList<QPointer<QWidget>> actions;  // left to right
    bool escapeFree = true;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Theme &t = theme();
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(t.dark ? QColor(255, 255, 255, 24) : QColor(0, 0, 0, 30), 1));
        p.setBrush(t.dark ? QColor(0x2B, 0x2B, 0x2B) : QColor(0xFF, 0xFF, 0xFF));
        p.drawRoundedRect(r, 8, 8);
        if (footer) {
            QPainterPath clip;
            clip.addRoundedRect(r.adjusted(1, 1, -1, -1), 7, 7);
            p.setClipPath(clip);
            const QRectF f(r.left(), footer->geometry().top(), r.width(), r.bottom() - footer->geometry().top());
            p.fillRect(f, t.dark ? QColor(0x20, 0x20, 0x20) : QColor(0xF3, 0xF3, 0xF3));
            p.fillRect(QRectF(f.left(), f.top(), f.width(), 1), t.divider);
        }
    }
};

}  // namespace

QWidget *makeContentDialog(const QString &title, QWidget *content, QList<QWidget *> actions, int maxWidth) {
    auto *card = new _Card();
    card->setMaximumWidth(maxWidth);
    // Fluent content dialogs open wide enough for a comfortable line length.
    card->setMinimumWidth(std::min(maxWidth, 460));
    auto *col = new QVBoxLayout(card);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto *body = new QWidget(card);
    auto *bodyCol = new QVBoxLayout(body);
    bodyCol->setContentsMargins(24, 22, 24, 22);
    bodyCol->setSpacing(12);
    auto *heading = new QLabel(title, body);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    heading->setFont(ThemeManager::uiFont(15, QFont::DemiBold));
    heading->setWordWrap(true);
    bodyCol->addWidget(heading);
    if (content) bodyCol->addWidget(content, 1);
    col->addWidget(body, 1);
    if (!actions.isEmpty()) {
        auto *footer = new QWidget(card);
        auto *row = new QHBoxLayout(footer);
        row->setContentsMargins(24, 20, 24, 20);
        row->setSpacing(8);
        row->addStretch(actions.size() == 1 ? 1 : 0);
        for (auto *a : actions) {
            // Never narrower than its own text: a clipped "Close without
            // saving" is no answer a user can read.
            a->setMinimumWidth(std::max(120, a->sizeHint().width()));
            row->addWidget(a, actions.size() == 1 ? 0 : 1);
        }
        col->addWidget(footer);
        card->footer = footer;
        for (auto *a : actions) card->actions << a;
    }
    return card;
}

namespace {

bool _filled(const QAbstractButton *b) { return b && b->property("veltraKind").toString() == QLatin1String("filled"); }

// Pressed only as the user could press it: shown and enabled.
bool _pressable(const QAbstractButton *b, const QWidget *card) {
    return b && b->isEnabled() && b->isVisibleTo(card);
}

// The buttons of the action row, left to right. An action may be a box of
// buttons (a row that wraps) or a box around one (a button with a ring over
// it): its buttons count in their order.
QList<QAbstractButton *> _rowButtons(QWidget *card) {
    QList<QAbstractButton *> out;
    auto *c = dynamic_cast<_Card *>(card);
    if (!c) return out;
    for (const auto &action : c->actions) {
        if (!action) continue;
        if (auto *b = qobject_cast<QAbstractButton *>(action.data())) out << b;
        else out << action->findChildren<QAbstractButton *>();
    }
    return out;
}

}  // namespace

QAbstractButton *dialogCancelButton(QWidget *card) {
    auto *c = dynamic_cast<_Card *>(card);
    if (!c || !c->escapeFree) return nullptr;
    const auto buttons = _rowButtons(card);
    // The button that says it leaves: "Cancel" or "Close", in whichever
    // language the dialog is written. A choice between two answers (keep
    // or reload the edits) has none and is answered on purpose.
    for (QAbstractButton *b : buttons) {
        if (dialogCancelLabels().contains(QString(b->text()).remove(QLatin1Char('&')))) return b;
    }
    // A dialog with one button (Ok, Close) closes with it.
    return buttons.size() == 1 ? buttons.first() : nullptr;
}

QAbstractButton *dialogDefaultButton(QWidget *card) {
    const auto buttons = _rowButtons(card);
    for (auto it = buttons.crbegin(); it != buttons.crend(); ++it) {
        if (_filled(*it)) return *it;
    }
    return buttons.isEmpty() ? nullptr : buttons.last();
}

void keepEscapeFromButtons(QWidget *card) {
    if (auto *c = dynamic_cast<_Card *>(card)) c->escapeFree = false;
}

namespace {

// Carries a card's own keys; a child of the card, so it goes with it.
class _Keys : public QObject {
public:
    _Keys(DialogKeys keys, QObject *parent) : QObject(parent), keys(std::move(keys)) {}
    DialogKeys keys;
};

_Keys *_keysOf(const QWidget *card) {
    for (QObject *child : card->children()) {
        if (auto *k = dynamic_cast<_Keys *>(child)) return k;
    }
    return nullptr;
}

}  // namespace

void setDialogKeys(QWidget *card, DialogKeys keys) {
    delete _keysOf(card);
    new _Keys(std::move(keys), card);
}

DialogRoute::DialogRoute(bool dismissible, QWidget *card)
    : _dismissible(dismissible), _card(card), _focusBefore(_focusOnOpen()) {
    _card->setParent(this);
    _fade = new QGraphicsOpacityEffect(_card);
    _fade->setOpacity(0.0);
    _card->setGraphicsEffect(_fade);
    setFocusPolicy(Qt::StrongFocus);
    _focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (now && _card && _card->isAncestorOf(now)) _lastFocus = now;
    });
}

DialogRoute::~DialogRoute() {
    disconnect(_focusWatch);  // the card goes in ~QWidget, after this
    disconnect(_cardGone);
    if (auto *host = qobject_cast<FrameHost *>(parentWidget())) host->removeRoute(this);
    // Also when the window goes away with the dialog open (or before its
    // card went): the awaiting caller resumes instead of waiting for ever,
    // from the event loop, not inside this destructor.
    if (_completion) QMetaObject::invokeMethod(_completion.data(), &DialogCompletion::finish, Qt::QueuedConnection);
}

void DialogRoute::showEvent(QShowEvent *) {
    if (_closing || !_card) return;
    _place();
    auto *anim = new QPropertyAnimation(_fade, "opacity", this);
    anim->setDuration(167);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    anim->start(QAbstractAnimation::DeleteWhenStopped);
    _opening = anim;
    _focusFirst();
}

// The keys go to the first control of the dialog's content, else to its
// default button (so that Enter on a dialog of texts runs that one, not the
// leftmost button), else to the route (Escape).
void DialogRoute::_focusFirst() {
    auto *card = dynamic_cast<_Card *>(_card.data());
    QWidget *footer = card ? card->footer : nullptr;
    QWidget *first = nullptr;
    int guard = 0;
    for (QWidget *w = _card->nextInFocusChain(); w && w != _card && _card->isAncestorOf(w) && guard < 10000;
         w = w->nextInFocusChain(), ++guard) {
        if (!(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled() || !w->isVisibleTo(_card)) continue;
        if (footer && footer->isAncestorOf(w)) continue;
        first = w;
        break;
    }
    if (!first) {
        if (QAbstractButton *b = dialogDefaultButton(_card); b && b->isEnabled() && (b->focusPolicy() & Qt::TabFocus))
            first = b;
    }
    if (first) first->setFocus();
    else setFocus();
}

void DialogRoute::takeFocus() {
    if (_closing || !_card) return;  // the keys went back already
    if (_lastFocus && _lastFocus->isVisibleTo(_card) && _lastFocus->isEnabled() && _card->isAncestorOf(_lastFocus)) {
        _lastFocus->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The control is gone (its row was rebuilt with the file a picker
    // chose): the route itself, so that Enter presses the default button and
    // Escape the cancel one, rather than a Browse button opening the picker
    // again; Tab goes on to the first control.
    setFocus(Qt::OtherFocusReason);
}

bool DialogRoute::event(QEvent *event) {
    // The card's content changed its size (a row shown or added, a longer
    // text): it is placed again from its new hints, or the layout squeezes
    // its controls below their own height.
    if (event->type() == QEvent::LayoutRequest && !_closing) _place();
    return QWidget::event(event);
}

// The keys' owner to come back to: a dialog opened while another one fades
// out (the answer of the one opened the other) returns them where that one
// did, not to the fading route.
QWidget *DialogRoute::_focusOnOpen() {
    QWidget *focus = QApplication::focusWidget();
    for (QWidget *w = focus; w; w = w->parentWidget()) {
        if (auto *route = qobject_cast<DialogRoute *>(w); route && route->_closing) return route->_focusBack();
    }
    return focus;
}

// Where the keys go when the dialog closes: the widget the program focused
// under it meanwhile, else the one they came from.
QWidget *DialogRoute::_focusBack() const {
    return _focusAfter && _focusAfter->isVisible() ? _focusAfter.data() : _focusBefore.data();
}

namespace {

// The card as it is on screen, without the fade's effect, on a transparent
// ground so that its rounded corners stay round.
QPixmap _pictureOf(QWidget *card) {
    const qreal ratio = card->devicePixelRatioF();
    QPixmap picture((QSizeF(card->size()) * ratio).toSize());
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    card->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    return picture;
}

}  // namespace

void DialogRoute::closeRoute() {
    if (_closing) return;
    _closing = true;
    setAttribute(Qt::WA_TransparentForMouseEvents);
    disconnect(_focusWatch);
    // At once, not after the fade: the first key after the dialog (Ctrl+Z)
    // belongs to the editor the dialog came from.
    // Only while the focus is still the dialog's: an action that opened a
    // tab and focused its editor keeps that focus.
    QWidget *now = QApplication::focusWidget();
    const bool stillOurs = !now || now == this || isAncestorOf(now);
    QWidget *back = _focusBack();
    if (stillOurs && back && back->isVisible() && !isAncestorOf(back)) back->setFocus(Qt::OtherFocusReason);
    if (_opening) _opening->stop();
    _pictureOpacity = _fade ? _fade->opacity() : 1.0;
    // The card goes before the caller hears the answer, as it did when the
    // answer waited for the fade: what the caller frees next (the dialog's
    // model, the objects its controls point to) is never reached by a card
    // that still lives, and a dialog the answer opens is the only one the
    // frame holds. A picture of the card fades instead. Deleted later, not
    // here: the press that closes the dialog is often still inside one of
    // its buttons.
    if (_card) {
        if (_fade) _fade->setEnabled(false);
        _picture = _pictureOf(_card);
        _pictureAt = _card->geometry();
        _card->hide();
        _card->deleteLater();
    }
    // Queued right behind the card's deletion: the answer follows it in the
    // same turn, ahead of the repaint it causes (a low-priority event), so
    // that the work the answer starts does not wait for a paint.
    QMetaObject::invokeMethod(this, &DialogRoute::_afterCard, Qt::QueuedConnection);
    auto *anim = new QVariantAnimation(this);
    anim->setDuration(120);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    anim->setStartValue(_pictureOpacity);
    anim->setEndValue(0.0);
    connect(anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        _pictureOpacity = value.toReal();
        update(_pictureAt);
    });
    connect(anim, &QVariantAnimation::finished, this, &QObject::deleteLater);
    anim->start(QAbstractAnimation::DeleteWhenStopped);
    update(_pictureAt);
}

// The card's deletion was due. An event loop that one of its controls runs
// (a file picker it opened) keeps it until that loop ends: the answer then
// waits for it, and comes from the event loop, not from inside the card's
// destructor.
void DialogRoute::_afterCard() {
    if (!_card) {
        _leave();
        return;
    }
    _cardGone = connect(_card.data(), &QObject::destroyed, this,
                        [this] { QMetaObject::invokeMethod(this, &DialogRoute::_leave, Qt::QueuedConnection); });
}

// The card is gone: the route stops being one of its frame's routes (the
// one below, if any, is the top one again) and the caller hears the answer.
void DialogRoute::_leave() {
    if (auto *host = qobject_cast<FrameHost *>(parentWidget())) host->removeRoute(this);
    if (_completion) _completion->finish();
}

void DialogRoute::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), theme().dark ? QColor(0, 0, 0, 110) : QColor(0, 0, 0, 70));
    if (_closing && !_picture.isNull()) {
        p.setOpacity(_pictureOpacity);
        p.drawPixmap(_pictureAt.topLeft(), _picture);
    }
}

void DialogRoute::resizeEvent(QResizeEvent *) {
    if (_closing) {
        _pictureAt.moveTo((width() - _pictureAt.width()) / 2, (height() - _pictureAt.height()) / 2);
        return;
    }
    _place();
}

void DialogRoute::_place() {
    if (!_card) return;
    QSize s = _card->sizeHint().boundedTo(_card->maximumSize()).expandedTo(_card->minimumSizeHint());
    s.setWidth(std::min(s.width(), std::max(0, width() - 40)));
    s.setHeight(std::min(std::max(s.height(), _card->heightForWidth(s.width())), std::max(0, height() - 40)));
    _card->setGeometry((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height());
}

void DialogRoute::mousePressEvent(QMouseEvent *event) {
    // A press inside the card that no control took (a label, the gap
    // between two rows) reaches the route too; only the barrier dismisses.
    if (!_card || _card->geometry().contains(event->position().toPoint())) return;
    if (_dismissible && !_closing) {
        emit dismissed();
        closeRoute();
    }
}

void DialogRoute::keyPressEvent(QKeyEvent *event) {
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Escape) {
        if (_closing) return;
        if (_dismissible) {
            emit dismissed();
            closeRoute();
        } else if (_Keys *own = _keysOf(_card)) {
            // Copied: the call may close the dialog and take the card along.
            if (auto escape = own->keys.escape) escape();
        } else if (QAbstractButton *b = dialogCancelButton(_card); b && _pressable(b, _card)) {
            b->click();  // its own handler: it may stop work before it cancels
        }
        return;  // without a cancel button a non-dismissible dialog swallows Escape
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && mods == Qt::NoModifier) {
        // A field that took Enter for itself (and closed the dialog) leaves
        // nothing to press.
        if (_closing) return;
        QWidget *focus = QApplication::focusWidget();
        auto *focused = qobject_cast<QPushButton *>(focus);
        QAbstractButton *b = focused && _card->isAncestorOf(focused) ? focused : dialogDefaultButton(_card);
        if (focus && focus->property("veltraKeepsEnter").toBool()) return;
        if (_Keys *own = _keysOf(_card); own && !(focused && _card->isAncestorOf(focused))) {
            if (auto enter = own->keys.enter) enter();
            return;
        }
        if (b && _pressable(b, _card)) b->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

FocusBookmark::FocusBookmark() : _widget(QApplication::focusWidget()) {}

void FocusBookmark::restore() const {
    if (!_widget || !_widget->isVisible() || !_widget->isEnabled()) return;
    _widget->activateWindow();
    _widget->setFocus(Qt::OtherFocusReason);
}

void refitDialog(QWidget *inside) {
    DialogRoute *route = nullptr;
    for (QWidget *w = inside; w; w = w->parentWidget()) {
        w->updateGeometry();
        if (!route) route = qobject_cast<DialogRoute *>(w);
    }
    if (!route) return;
    QTimer::singleShot(0, route, [guard = QPointer<DialogRoute>(route)] {
        if (!guard) return;
        // Hidden rows leave their size in the layouts until those are redone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QResizeEvent same(guard->size(), guard->size());
        QCoreApplication::sendEvent(guard.data(), &same);
    });
}

}  // namespace veltraui
