/*
 * Shows a scrollable row of tab headers with the current tab's body below it. TabHeaderList paints
 * and hit-tests plain header data and reports clicks, drags and closes through callbacks.
 * VeltraTabPage passes those to its owner and neither selects, moves nor closes a tab itself; the
 * change becomes visible when the owner calls setTabs, which rebuilds the headers, lays out the
 * strip, scrolls to the current tab and swaps the body. Bodies are borrowed from their tabs and
 * given back before the next one is shown.
 */
#include "veltraui/tabs/tab_strip.h"

#include "veltraui/icons/icons.h"
#include "veltraui/src/texts/kit_texts.h"
#include "veltraui/theme/theme.h"
#include "veltraui/src/theme/veltra_style.h"

#include <QApplication>

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace veltraui {

// Shares the area less 32 pixels among n tabs, held between 150 and 200 each, and reports overflow
// when even that doesn't fit. With area 1032, 4 tabs get 200 (800 of 1000, no overflow), while 8
// tabs get 150 (1200 of 1000, overflow). _relayout uses just the overflow answer; the headers keep
// their own widths.
TabStripMetrics tabStripMetrics(double area, int n) {
    if (n <= 0) return {150, false};
    const double p = std::clamp((area - 32) / n, 150.0, 200.0);
    return {p, p * n > area - 32};
}

// Treats all tabs as equally wide and returns an offset only if tab i isn't fully in view. With
// 600 visible, a largest offset of 400 and 10 tabs, each share is 100: tab 8 needs an offset of at
// least 300, tab 1 of at most 100.
std::optional<double> scrollTargetForSelection(double offset, double visible, double maxOffset, int n, int i) {
    if (n <= 0 || i < 0) return std::nullopt;
    const double s = (visible + maxOffset) / n;
    const double low = (i + 1) * s - visible;
    if (offset < low) return std::clamp(low, 0.0, maxOffset);
    const double high = i * s;
    if (offset > high) return std::clamp(high, 0.0, maxOffset);
    return std::nullopt;
}

// Left and right are places in the whole row, independent of the scroll position. With offset 0
// and 300 visible, a header from 301 to 452 gives 152. An empty result means no scrolling is
// needed.
std::optional<double> scrollTargetForHeader(double offset, double visible, double maxOffset, double left, double right) {
    double target = offset;
    if (right > offset + visible) target = right - visible;
    // Tested after the right edge so that it wins for a header wider than the view: for 400 to 800
    // with 300 visible, the right edge asks for 500 and this brings it back to 400, showing the
    // start of the title.
    if (left < target) target = left;
    target = std::clamp(target, 0.0, std::max(0.0, maxOffset));
    if (target == offset) return std::nullopt;
    return target;
}

// ---- TabHeaderList ---------------------------------------------------------

TabHeaderList::TabHeaderList(QWidget *parent) : QWidget(parent) {
    // Without tracking, Qt sends move events only while a button is held, and the hover state in
    // mouseMoveEvent would not follow the pointer.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setFixedHeight(40);
    _anim.setDuration(100);
    _anim.setEasingCurve(QEasingCurve::InOutQuad);
    // Each animation step goes through setOffset, so it stays within the range even if the row
    // gets shorter on the way.
    connect(&_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setOffset(v.toDouble()); });
    connect(&ThemeManager::instance(), &ThemeManager::changed, this, qOverload<>(&QWidget::update));
}

void TabHeaderList::setHeaders(std::vector<VeltraTab> headers, int currentIndex) {
    _headers = std::move(headers);
    _current = currentIndex;
    if (_hover >= int(_headers.size())) _hover = -1;
    // Fewer or narrower headers can leave the old offset past the end. The update() that follows
    // is still needed, since setOffset repaints only if the offset changes.
    setOffset(_offset);
    update();
}

double TabHeaderList::contentWidth() const {
    double w = 0;
    for (const auto &h : _headers) w += h.width + 1;  // header and its divider
    return w;
}

double TabHeaderList::maxOffset() const { return std::max(0.0, contentWidth() - width()); }

// Wheel, animation, resizing and layout all change the offset through here, so it stays between 0
// and maxOffset(). The signal comes only with a real change; a caller that altered just the range
// has to refresh the buttons itself.
void TabHeaderList::setOffset(double offset) {
    const double clamped = std::clamp(offset, 0.0, maxOffset());
    if (clamped == _offset) return;
    _offset = clamped;
    update();
    emit scrolled();
}

void TabHeaderList::animateTo(double offset) {
    // Stopped before the comparison, so that a request for the present offset also ends a scroll
    // that is under way.
    _anim.stop();
    const double target = std::clamp(offset, 0.0, maxOffset());
    if (target == _offset) return;
    _anim.setStartValue(_offset);
    _anim.setEndValue(target);
    _anim.start();
}

// The average place per header, used as the step of the arrows and the wheel: a width of 600 and a
// largest offset of 400 with 10 headers give 100.
double TabHeaderList::share() const {
    return _headers.empty() ? 0 : (width() + maxOffset()) / double(_headers.size());
}

// In widget coordinates, so scrolling moves it; the index must be valid. With widths 48, 150 and
// 150 and offset 20, header 2 starts at -20 + 49 + 151 = 180.
QRectF TabHeaderList::headerRect(int index) const {
    double x = -_offset;
    for (int i = 0; i < index; ++i) x += _headers[size_t(i)].width + 1;
    return QRectF(x, 0, _headers[size_t(index)].width, 40);
}

// A 24-pixel square that ends 6 pixels before the header's right edge: for an edge at 200 it spans
// 170 to 194. Without a close glyph the rectangle is empty and contains no point, so callers can
// test it directly.
QRectF TabHeaderList::closeRect(int index) const {
    if (!_headers[size_t(index)].closeGlyph) return {};
    const QRectF r = headerRect(index);
    return QRectF(r.right() - 6 - 24, r.center().y() - 12, 24, 24);
}

// QRectF::contains includes the edges, so at whole offsets the divider pixel belongs to the header
// before it. Past the last header the result is -1.
int TabHeaderList::headerAt(QPoint p) const {
    for (int i = 0; i < int(_headers.size()); ++i) {
        if (headerRect(i).contains(p)) return i;
    }
    return -1;
}

// The rectangle is passed in because a dragged header is painted away from its place. A dragged
// header also drops the pressed look and the close button's highlight.
void TabHeaderList::_paintHeader(QPainter &p, int i, QRectF r, bool dragged) {
    const Theme &t = theme();
    const VeltraTab &h = _headers[size_t(i)];
    const bool selected = i == _current;
    const bool pressed = i == _pressed && !dragged;
    const bool hovered = i == _hover;
    QColor bg = Qt::transparent;
    if (h.background) {
        // Unselected, the colour only tints the header: at more than a
        // fifth it reads as a second selected tab beside the real one.
        bg = selected ? *h.background : withAlpha(*h.background, hovered || pressed ? 0.3 : 0.18);
    } else if (selected) {
        bg = t.backgroundTertiary;
    } else if (pressed) {
        bg = t.layerOnMica;
    } else if (hovered) {
        bg = t.layerOnMicaSecondary;
    }
    p.fillRect(r, bg);
    if (selected) p.fillRect(QRectF(r.left(), r.bottom() - 3, r.width(), 3), h.underline);
    const QColor fg = selected ? t.textPrimary : pressed ? t.textSecondary : hovered ? t.textPrimary : t.textSecondary;
    double x = r.left() + 10;
    if (h.leading) {
        QPixmap pm = h.leading->pixmap(QSize(16, 16), devicePixelRatioF());
        p.drawPixmap(QPointF(x, r.center().y() - 8), pm);
        x += 16 + 8;
    }
    // Where the title must end. In a 150-pixel header with icon and close button it starts at 10 +
    // 24 = 34 and ends at 120 - 4 = 116, which leaves 82 pixels.
    double right = r.right() - 8;
    if (h.closeGlyph) {
        // closeRect answers for the header's normal place; the shift is zero there and moves the
        // button along with a dragged header.
        const QRectF c = closeRect(i).translated(r.left() - headerRect(i).left(), 0);
        if (hovered && _closeHover && !dragged) {
            p.setPen(Qt::NoPen);
            p.setBrush(t.subtleHover);
            p.setRenderHint(QPainter::Antialiasing);
            p.drawRoundedRect(c, 4, 4);
        }
        p.drawPixmap(QPointF(c.center().x() - 5, c.center().y() - 5), glyphPixmap(*h.closeGlyph, fg, 10));
        right = c.left() - 4;
    }
    if (h.titleIcon) {
        QPixmap pm = h.titleIcon->pixmap(QSize(16, 16), devicePixelRatioF());
        p.drawPixmap(QPointF(x, r.center().y() - 8), pm);
        // A header with a title icon shows that instead of its text.
        return;
    }
    QFont f = ThemeManager::uiFont(9);
    p.setFont(f);
    p.setPen(fg);
    const QString text = QFontMetrics(f).elidedText(h.title, Qt::ElideRight, int(std::max(0.0, right - x)));
    p.drawText(QRectF(x, r.top(), std::max(0.0, right - x), r.height() - 2), Qt::AlignVCenter | Qt::AlignLeft, text);
}

void TabHeaderList::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const Theme &t = theme();
    for (int i = 0; i < int(_headers.size()); ++i) {
        // The dragged header leaves its place blank and is painted last, so that it lies over the
        // others.
        if (i == _dragIndex) continue;
        const QRectF r = headerRect(i);
        if (r.right() < 0 || r.left() > width()) continue;
        _paintHeader(p, i, r, false);
        p.fillRect(QRectF(r.right(), 0, 1, 40), t.divider);
    }
    if (_dragIndex >= 0) {
        const int slot = _dropSlot(_dragX);
        // A slot equal to the header count means behind the last one, which has no header to take
        // the left edge from.
        const double x = slot < int(_headers.size()) ? headerRect(slot).left() : headerRect(int(_headers.size()) - 1).right();
        p.fillRect(QRectF(x - 1, 4, 2, 32), t.dark ? t.shades.lighter : t.accent);
        QRectF r = headerRect(_dragIndex);
        r.moveLeft(_dragX - r.width() / 2);
        _paintHeader(p, _dragIndex, r, true);
    }
    if (_focusRing && _current >= 0 && _current < int(_headers.size()) && _dragIndex < 0)
        drawFocusRing(&p, headerRect(_current), 3);
}

void TabHeaderList::setFocusRing(bool shown) {
    if (shown == _focusRing) return;
    _focusRing = shown;
    update();
}

// Counts the headers whose centre lies left of x, the dragged one included, so the result runs
// from 0 to the header count. Three 150-pixel headers have centres at 75, 226 and 377; x = 300
// gives 2. A header dropped at its own place gives its own index or one more, and both mean no
// move.
int TabHeaderList::_dropSlot(double x) const {
    int slot = 0;
    for (int i = 0; i < int(_headers.size()); ++i) {
        if (x > headerRect(i).center().x()) slot = i + 1;
    }
    return slot;
}

// Middle and right button act on the press. The left button is only recorded here, because the
// release or a drag decides what it means.
void TabHeaderList::mousePressEvent(QMouseEvent *e) {
    const int i = headerAt(e->position().toPoint());
    if (i < 0) return;
    if (e->button() == Qt::MiddleButton) {
        if (onClose) onClose(i);  // closable or not: the owner decides
        return;
    }
    if (e->button() == Qt::RightButton) {
        if (_headers[size_t(i)].reorderable && onSecondaryTap) onSecondaryTap(i, e->globalPosition().toPoint());
        return;
    }
    if (e->button() != Qt::LeftButton) return;
    _pressed = i;
    _pressPos = e->position().toPoint();
    update();
}

void TabHeaderList::mouseMoveEvent(QMouseEvent *e) {
    const QPoint pos = e->position().toPoint();
    const int h = headerAt(pos);
    const bool closeHover = h >= 0 && closeRect(h).contains(pos);
    if (h != _hover || closeHover != _closeHover) {
        _hover = h;
        _closeHover = closeHover;
        update();
    }
    if (_pressed >= 0 && _pressPos && (e->buttons() & Qt::LeftButton)) {
        // A drag needs more than 4 pixels of horizontal and vertical movement together: (3, 1) is
        // still a click, (3, 2) starts a drag. A press on the close button never becomes a drag.
        if (_dragIndex < 0 && _headers[size_t(_pressed)].reorderable && (pos - *_pressPos).manhattanLength() > 4 &&
            !closeRect(_pressed).contains(*_pressPos)) {
            _dragIndex = _pressed;
            if (onChanged) onChanged(_dragIndex);  // the dragged tab is selected
        }
        if (_dragIndex >= 0) {
            _dragX = pos.x();
            update();
        }
    }
}

void TabHeaderList::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton) return;
    const QPoint pos = e->position().toPoint();
    const int pressed = _pressed;
    _pressed = -1;
    if (_dragIndex >= 0) {
        const int from = _dragIndex;
        // The new position counts the places before the dragged header is
        // taken out: a move to the right gives one more than its final place.
        const int to = _dropSlot(pos.x());
        // The drag state is cleared before the callback runs, since the owner may answer by
        // setting headers in a new order.
        _dragIndex = -1;
        _pressPos.reset();
        update();
        if (onReorder) onReorder(from, to);
        return;
    }
    _pressPos.reset();
    update();
    // Pressing one header and releasing over another, or outside the row, does nothing. On the
    // same header, the place of the release decides between close and select.
    if (pressed < 0 || headerAt(pos) != pressed) return;
    if (closeRect(pressed).contains(pos)) {
        if (onClose) onClose(pressed);
    } else if (onChanged) {
        onChanged(pressed);
    }
}

void TabHeaderList::wheelEvent(QWheelEvent *e) {
    // Qt's positive angle is a wheel turned away from the user (scroll up);
    // turning it towards the user is the forward direction.
    const int delta = e->angleDelta().y() != 0 ? e->angleDelta().y() : e->angleDelta().x();
    // One event moves one share, whatever its angle, and without animation; setOffset stops it at
    // both ends.
    setOffset(_offset + (delta < 0 ? share() : -share()));
    // Accepted even at the end of the row, so the wheel doesn't go on to scroll a parent.
    e->accept();
}

void TabHeaderList::leaveEvent(QEvent *) {
    // Only the hover state is reset. Qt keeps sending moves to the pressed widget while the button
    // is held, so a drag goes on outside the row.
    _hover = -1;
    _closeHover = false;
    update();
}

// A wider row has a smaller largest offset; without this an empty gap could stay behind the last
// header.
void TabHeaderList::resizeEvent(QResizeEvent *) { setOffset(_offset); }

bool TabHeaderList::event(QEvent *e) {
    if (e->type() == QEvent::ToolTip) {
        auto *he = static_cast<QHelpEvent *>(e);
        const int i = headerAt(he->pos());
        if (i >= 0 && closeRect(i).contains(he->pos())) {
            QToolTip::showText(he->globalPos(), kitTexts().closeTab, this);
        } else if (i >= 0 && !_headers[size_t(i)].titleIcon) {
            const VeltraTab &h = _headers[size_t(i)];
            QToolTip::showText(he->globalPos(), h.tooltip.isEmpty() ? h.title : h.tooltip, this);
        } else {
            // Clears a tip left from another header. Icon-only headers show no title tip, just the
            // one on their close button.
            QToolTip::hideText();
        }
        return true;
    }
    return QWidget::event(e);
}

// ---- VeltraTabPage -----------------------------------------------------------

VeltraTabPage::VeltraTabPage(Callbacks callbacks, QWidget *parent) : QWidget(parent), _cb(std::move(callbacks)) {
    setFocusPolicy(Qt::StrongFocus);
    _strip = new QWidget(this);
    _strip->setFixedHeight(40);
    auto makeScroll = [this](char16_t glyphCode, const QString &tip, double direction) {
        auto *b = new QToolButton(_strip);
        b->setAutoRaise(true);
        b->setFixedSize(32, 28);
        // Kept on the button because _updateButtons draws the icon anew in the colour of its
        // state.
        b->setProperty("veltraGlyph", int(glyphCode));
        b->setToolTip(tip);
        // The wheel and the selection scroll the strip; Tab skips these.
        b->setFocusPolicy(Qt::NoFocus);
        // _list is created after the buttons; that works because it is read only on a click.
        connect(b, &QToolButton::clicked, this, [this, direction] {
            _list->animateTo(_list->offset() + direction * _list->share());
        });
        return b;
    };
    _back = makeScroll(glyph::caretLeft, kitTexts().scrollBackward, -1);
    _forward = makeScroll(glyph::caretRight, kitTexts().scrollForward, 1);
    _list = new TabHeaderList(_strip);
    _list->onChanged = [this](int i) {
        if (_cb.onChanged) _cb.onChanged(i);
    };
    _list->onReorder = [this](int a, int b) {
        if (_cb.onReorder) _cb.onReorder(a, b);
    };
    _list->onClose = [this](int i) { close(i); };
    _list->onSecondaryTap = [this](int i, QPoint p) {
        if (_cb.onTabSecondaryTap && i < int(_tabs.size()) && _tabs[size_t(i)]) _cb.onTabSecondaryTap(_tabs[size_t(i)], p);
    };
    connect(_list, &TabHeaderList::scrolled, this, &VeltraTabPage::_updateButtons);
    _bodyArea = new QWidget(this);
    _bodyArea->setObjectName(QStringLiteral("tabBody"));
    _bodyLayout = new QVBoxLayout(_bodyArea);
    _bodyLayout->setContentsMargins(0, 0, 0, 0);

    auto shortcut = [this](const QKeySequence &seq, std::function<void()> f) {
        auto *s = new QShortcut(seq, this);
        // Active only while the focus is in this page or one of its children, so pages side by
        // side don't compete for the same keys.
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, f);
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_F4), [this] { close(_current); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_W), [this] { close(_current); });
    // Ctrl+1 to Ctrl+8 choose the indexes 0 to 7, and a number past the last tab does nothing.
    // Ctrl+9 chooses the last tab: with 12 tabs, index 11.
    for (int k = 1; k <= 8; ++k) {
        shortcut(QKeySequence(Qt::CTRL | (Qt::Key_0 + k)), [this, k] {
            if (k - 1 < int(_tabs.size()) && _cb.onChanged) _cb.onChanged(k - 1);
        });
    }
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_9), [this] {
        if (!_tabs.empty() && _cb.onChanged) _cb.onChanged(int(_tabs.size()) - 1);
    });
    connect(&ThemeManager::instance(), &ThemeManager::changed, this, [this] {
        // Header underlines and button icons carry fixed colours, so they are rebuilt with the
        // same tabs. Index and count don't change, so the row doesn't scroll.
        setTabs({_tabs.begin(), _tabs.end()}, _activeTab, _current);
    });
}

// Only asks the owner; the tab stays until a setTabs call without it. The range test also covers
// the shortcuts when no tab is current.
void VeltraTabPage::close(int index) {
    if (index < 0 || index >= int(_tabs.size()) || !_tabs[size_t(index)]) return;
    if (_cb.onCloseTab) _cb.onCloseTab(_tabs[size_t(index)]);
}

void VeltraTabPage::setTabs(std::vector<ATab *> tabs, ATab *activeTab, int currentIndex) {
    // Compared before the members are overwritten. If only titles or colours change, the scroll
    // position the user chose is left alone.
    const bool indexChanged = currentIndex != _current;
    const bool countChanged = tabs.size() != _tabs.size();
    _tabs.assign(tabs.begin(), tabs.end());
    _activeTab = activeTab;
    _current = currentIndex;
    const Theme &t = theme();
    std::vector<VeltraTab> headers;
    for (ATab *tab : tabs) {
        VeltraTab h;
        h.key = tab->id();
        h.title = tab->title();
        // The title is cut to the header's width; the tooltip names the file
        // in full.
        h.tooltip = tab->path().value_or(tab->title());
        h.width = tab->width();
        h.reorderable = tab->reorderable();
        if (!tab->onlyIcon()) h.leading = tab->icon();
        if (tab->onlyIcon() && tab->icon()) h.titleIcon = tab->icon();
        if (tab->closable()) h.closeGlyph = tab->closeIcon();
        h.background = tab->backgroundColor();
        // _paintHeader draws this line under the selected header only, so the disabled accent
        // appears where the page's current tab isn't the active one.
        h.underline = tab == activeTab ? (t.dark ? t.shades.lighter : t.accent) : t.accentDisabled;
        headers.push_back(std::move(h));
    }
    // The order matters: _relayout measures the new headers, and _keepCurrentInView needs the
    // list's new width.
    _list->setHeaders(std::move(headers), currentIndex);
    _relayout();
    if (indexChanged || countChanged) _keepCurrentInView(true);
    _showBody();
}

void VeltraTabPage::_keepCurrentInView(bool animated) {
    if (_current < 0 || _current >= int(_tabs.size()) || _list->width() <= 0) return;
    // The header's own place, not an average share: headers differ in width
    // (the narrow home tab), and a share would leave a long row's last tab
    // partly hidden.
    const QRectF r = _list->headerRect(_current);
    // headerRect has the offset taken off; adding it back gives the place in the whole row that
    // scrollTargetForHeader expects.
    const double left = r.left() + _list->offset();
    // The divider after a header is part of it: the last header brings the
    // row to its very end.
    const auto target =
        scrollTargetForHeader(_list->offset(), _list->width(), _list->maxOffset(), left, left + r.width() + 1);
    if (!target) return;
    if (animated) _list->animateTo(*target);
    else _list->setOffset(*target);
}

void VeltraTabPage::_showBody() {
    ATab *tab = (_current >= 0 && _current < int(_tabs.size())) ? _tabs[size_t(_current)].data() : nullptr;
    QWidget *body = tab ? tab->build() : nullptr;
    // The same body stays as it is, so refreshing titles or colours neither disturbs its focus nor
    // wraps it again.
    if (body && body == _borrowed) return;
    // Hiding the body that holds the focus would hand it to whatever comes
    // next in the window's chain (a ribbon button, far from the page): the
    // shown body takes it, so the next Tab lands on its first control.
    QWidget *focus = QApplication::focusWidget();
    const bool hadFocus = focus && _shownBody && (focus == _shownBody || _shownBody->isAncestorOf(focus));
    // Give the previous tab its body back before showing another one: the
    // page never deletes a body, the tab owns it.
    if (_borrowed) {
        _borrowed->hide();
        // Must come before the wrapper is deleted below: a body still inside it would be destroyed
        // as its child, although the tab owns it.
        _borrowed->setParent(nullptr);
    }
    // A wrapper belongs to the page and is deleted here. Without a wrapper the shown widget is the
    // body itself and must survive.
    if (_shownBody && _shownBody != _borrowed.data()) delete _shownBody.data();
    _borrowed = body;
    _shownBody = nullptr;
    if (!body) {
        if (hadFocus) setFocus(Qt::OtherFocusReason);
        return;
    }
    QWidget *shown = _cb.bodyWrapper ? _cb.bodyWrapper(tab, body) : body;
    _bodyLayout->addWidget(shown);
    shown->show();
    // The body was hidden when it was last given back, and showing a wrapper doesn't show a child
    // that was hidden explicitly.
    body->show();
    _shownBody = shown;
    tab->setFocusWidget(body);
    if (hadFocus) body->setFocus(Qt::OtherFocusReason);
}

void VeltraTabPage::setTrailing(QWidget *trailing) {
    // The page owns this widget and deletes it when replaced, so the new one must be a different
    // widget. setFooter works the same way.
    if (_trailing) delete _trailing.data();
    _trailing = trailing;
    // setParent hides a widget, hence the show().
    if (trailing) trailing->setParent(_strip), trailing->show();
    _relayout();
}

void VeltraTabPage::setFooter(QWidget *footer) {
    if (_footer) delete _footer.data();
    _footer = footer;
    if (footer) footer->setParent(_strip), footer->show();
    _relayout();
}

void VeltraTabPage::resizeEvent(QResizeEvent *) {
    _relayout();
    // A narrower window must not hide the tab the user works in.
    _keepCurrentInView(false);
}

// The footer is fixed to the right end and the rest is placed from the left. With width 1000,
// footer 100 and trailing 40, an overflowing row has the list from 32 to 828, the forward button
// up to 860 and the trailing widget up to 900, where the footer begins.
void VeltraTabPage::_relayout() {
    const int W = width();
    _strip->setGeometry(0, 0, W, 40);
    _bodyArea->setGeometry(0, 40, W, std::max(0, height() - 40));
    const int footerW = _footer ? _footer->sizeHint().width() : 0;
    const int trailingW = _trailing ? _trailing->sizeHint().width() : 0;
    const int A = W - footerW;
    const auto metrics = tabStripMetrics(A, int(_tabs.size()));
    _overflow = metrics.overflow;
    int x = 0;
    if (_overflow) {
        _back->setGeometry(0, 6, 32, 28);
        const int listW = std::max(0, A - 64 - trailingW);
        _list->setGeometry(32, 0, listW, 40);
        _forward->setGeometry(32 + listW, 6, 32, 28);
        x = 64 + listW;
    } else {
        // Without overflow the list is only as wide as its headers, so the trailing widget follows
        // the last tab directly. Rounding up keeps a fractional width from cutting the last pixel.
        const int listW = std::min(int(std::ceil(_list->contentWidth())), std::max(0, A - trailingW));
        _list->setGeometry(0, 0, listW, 40);
        x = listW;
    }
    _back->setVisible(_overflow);
    _forward->setVisible(_overflow);
    if (_trailing) _trailing->setGeometry(x, 0, trailingW, 40);
    if (_footer) _footer->setGeometry(A, 0, footerW, 40);
    // Qt delays the resize event of a widget that isn't visible, so the offset is brought into
    // range here as well.
    _list->setOffset(_list->offset());
    // Needed even if the offset stayed the same, because the largest offset may have changed and
    // scrolled is not emitted for that.
    _updateButtons();
}

void VeltraTabPage::_updateButtons() {
    const Theme &t = theme();
    _back->setEnabled(_list->offset() > 0);
    _forward->setEnabled(_list->offset() < _list->maxOffset());
    for (auto *b : {_back, _forward}) {
        const char16_t g = char16_t(b->property("veltraGlyph").toInt());
        b->setIcon(glyphIcon(g, b->isEnabled() ? t.inactive : t.accentTextDisabled, 8));
        b->setIconSize(QSize(8, 8));
    }
}

void VeltraTabPage::focusInEvent(QFocusEvent *event) {
    QWidget::focusInEvent(event);
    // The page holds the keyboard focus, but the ring is drawn by the list, around the selected
    // header.
    _list->setFocusRing(showsFocusRing(this));
}

void VeltraTabPage::focusOutEvent(QFocusEvent *event) {
    QWidget::focusOutEvent(event);
    _list->setFocusRing(false);
}

void VeltraTabPage::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(QRect(0, 0, width(), 40), theme().backgroundBase);
    p.fillRect(QRect(0, 40, width(), height() - 40), theme().backgroundTertiary);
}

}  // namespace veltraui
