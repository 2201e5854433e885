/*
 * Builds toast messages and shows them as a stack in the bottom-right corner of a window. The show
 * functions wrap their arguments in a shared ToastEntry and hand it to the ToastHost of the
 * resolved FrameHost, which gives each entry an InfoBar, a fade-in and a closing timer. The close
 * button and the timer both end in remove(), so whichever comes second must find nothing to do.
 * Every add or removal then runs relayout(), which sizes, places, shows or hides the stack.
 */
#include "veltraui/toast/toast.h"

#include "veltraui/icons/icons.h"
#include "veltraui/theme/theme.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace veltraui {

namespace {

struct _SeverityLook {
    char16_t glyph;
    QColor icon, background;
};

// Reads the theme on each call, so a caller that keeps the result keeps the colours of that
// moment.
_SeverityLook _look(ToastSeverity s) {
    const bool dark = theme().dark;
    switch (s) {
    case ToastSeverity::warning:
        return {glyph::warning, dark ? QColor(0xFC, 0xE1, 0x00) : QColor(0x9D, 0x5D, 0x00),
                dark ? QColor(0x43, 0x35, 0x19) : QColor(0xFF, 0xF4, 0xCE)};
    case ToastSeverity::error:
        return {glyph::errorBadge, dark ? QColor(0xFF, 0x99, 0xA4) : QColor(0xC4, 0x2B, 0x1C),
                dark ? QColor(0x44, 0x27, 0x26) : QColor(0xFD, 0xE7, 0xE9)};
    case ToastSeverity::success:
        return {glyph::completed, dark ? QColor(0x6C, 0xCB, 0x5F) : QColor(0x0F, 0x7B, 0x0F),
                dark ? QColor(0x39, 0x3D, 0x1B) : QColor(0xDF, 0xF6, 0xDD)};
    // Shares its branch with default, so a value outside the enumerators still gets a glyph and
    // colours.
    case ToastSeverity::info:
    default:
        return {glyph::info, dark ? theme().shades.lighter : theme().shades.dark,
                dark ? QColor(0x2B, 0x2B, 0x2B) : QColor(0xF6, 0xF6, 0xF6)};
    }
}

}  // namespace

// Rethrows the stored exception, the one way to reach its type. A runtime_error("boom") gives
// "Exception: boom", a thrown QString comes back unprefixed, and other types give just
// "Exception". The null check must come first, because rethrowing a null pointer is undefined.
QString printableError(const std::exception_ptr &error) {
    if (!error) return QStringLiteral("null");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QStringLiteral("Exception: ") + QString::fromUtf8(e.what());
    } catch (const QString &s) {
        return s;
    } catch (...) {
        return QStringLiteral("Exception");
    }
}

InfoBar::InfoBar(ToastSeverity severity, QString title, std::optional<QString> description, bool closable,
                 QWidget *parent)
    : QWidget(parent), _severity(severity) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 8, 10);
    row->setSpacing(12);
    auto *icon = new QLabel(this);
    // Rendered once here, whereas paintEvent looks its colours up again at each repaint.
    icon->setPixmap(glyphPixmap(_look(severity).glyph, _look(severity).icon, 16));
    icon->setFixedSize(16, 18);
    icon->setAlignment(Qt::AlignTop);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto *t = new QLabel(title, this);
    t->setObjectName(QStringLiteral("title"));
    t->setFont(ThemeManager::uiFont(10, QFont::DemiBold));
    t->setWordWrap(true);
    t->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(t);
    // Tests for presence, not for text: an empty description still gets its own label and the
    // spacing above it.
    if (description) {
        auto *d = new QLabel(*description, this);
        d->setObjectName(QStringLiteral("description"));
        d->setWordWrap(true);
        texts->addWidget(d);
    }
    // The stretch of 1 gives the texts all the spare width, which keeps the close button at the
    // right edge.
    row->addLayout(texts, 1);
    if (closable) {
        auto *close = new QToolButton(this);
        close->setAutoRaise(true);
        close->setIcon(glyphIcon(glyph::close, theme().textPrimary, 12));
        close->setFixedSize(28, 28);
        close->setObjectName(QStringLiteral("close"));
        connect(close, &QToolButton::clicked, this, &InfoBar::closeRequested);
        row->addWidget(close, 0, Qt::AlignTop);
    }
}

void InfoBar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme().cardBorder, 1));
    // A background that was set wins over the severity's own, so in a toast the severity shows
    // through the icon alone.
    p.setBrush(_background.value_or(_look(_severity).background));
    // A 1-px pen is centred on its path. Insetting by half a pixel keeps the whole stroke inside
    // the widget: at a width of 360 the path runs from 0.5 to 359.5.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
}

ToastHost::ToastHost(FrameHost *host) : QWidget(host), _host(host) {
    _column = new QVBoxLayout(this);
    // relayout() adds up bar heights and spacing only, so margins here would make its total too
    // small.
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(10);
    setAttribute(Qt::WA_TranslucentBackground);
    hide();
}

std::vector<ToastEntryPtr> ToastHost::entries() const {
    std::vector<ToastEntryPtr> out;
    for (const auto &s : _shown) out.push_back(s.entry);
    return out;
}

void ToastHost::add(ToastEntryPtr entry) {
    auto *bar = new InfoBar(entry->severity, entry->title, entry->description, true, this);
    bar->setBackground(theme().dark ? QColor(0x32, 0x31, 0x30) : QColor(0xD1, 0xD1, 0xD1));
    bar->setFixedWidth(360);
    // Word-wrapped labels: fix the height for the width, the column then
    // adds up exact heights.
    bar->setFixedHeight(bar->layout()->totalHeightForWidth(360));
    QPointer<ToastHost> self(this);
    // The callbacks hold the entry weakly, so a closed toast is not kept in memory until its timer
    // fires.
    std::weak_ptr<const ToastEntry> weak = entry;
    connect(bar, &InfoBar::closeRequested, this, [this, weak] {
        if (auto e = weak.lock()) remove(e);
    });
    // The list and the column both take the new bar at the front and must stay in the same order.
    // The newest toast is on top, and older ones keep their place because the stack is anchored at
    // the bottom.
    _shown.insert(_shown.begin(), {entry, bar});
    _column->insertWidget(0, bar, 0, Qt::AlignRight);
    auto *fade = new QGraphicsOpacityEffect(bar);
    bar->setGraphicsEffect(fade);
    // Both the effect and the animation are children of the bar, so a toast closed during the fade
    // takes them with it.
    auto *anim = new QPropertyAnimation(fade, "opacity", bar);
    anim->setDuration(167);
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    anim->start(QAbstractAnimation::DeleteWhenStopped);
    // The timer is not cancelled by a manual close; remove() then finds
    // nothing. The shared entry is kept alive by the timer only weakly.
    QTimer::singleShot(entry->closeAfter, this, [this, weak] {
        if (auto e = weak.lock()) remove(e);
    });
    relayout();
}

void ToastHost::remove(const ToastEntryPtr &entry) {
    auto it = std::find_if(_shown.begin(), _shown.end(), [&](const _Shown &s) { return s.entry == entry; });
    if (it == _shown.end()) return;
    // Deletion is deferred because this can run inside the bar's own closeRequested signal. Hiding
    // the bar takes it off the screen at once.
    if (it->view) it->view->deleteLater();
    if (it->view) it->view->hide();
    _shown.erase(it);
    relayout();
}

void ToastHost::relayout() {
    if (_shown.empty()) {
        hide();
        return;
    }
    int total = 0;
    for (const auto &shown : _shown) {
        // Spacing is added only before a bar that follows another: heights of 50 and 70 give 50 +
        // 70 + 10 = 130.
        if (shown.view) total += shown.view->height() + (total ? _column->spacing() : 0);
    }
    const QSize s(360, total);
    // Leaves 20 px free on each side, and never goes below zero in a tiny window. A host 1000 wide
    // gives w = 360 and x = 620; one 300 wide gives w = 260 and x = 20.
    const int w = std::min(s.width(), std::max(0, _host->width() - 40));
    const int h = std::min(s.height(), std::max(0, _host->height() - 80));
    setGeometry(_host->width() - 20 - w, _host->height() - 20 - h, w, h);
    show();
    raise();
}

// Without a resolved host the entry is dropped silently: it is not queued for later.
void showCustomToast(ToastEntryPtr entry, const NavigatorKeyPtr &key) {
    if (FrameHost *host = resolveHost(key)) host->toasts()->add(std::move(entry));
}

void showInfoToast(const QString &title, std::optional<QString> description) {
    showCustomToast(std::make_shared<ToastEntry>(ToastEntry{title, std::move(description), std::chrono::seconds(10),
                                                            ToastSeverity::info}));
}

void showWarningToast(const QString &title, std::optional<QString> description) {
    showCustomToast(std::make_shared<ToastEntry>(ToastEntry{title, std::move(description), std::chrono::seconds(10),
                                                            ToastSeverity::warning}));
}

void showSuccessToast(const QString &title, std::chrono::milliseconds closeAfter, std::optional<QString> description) {
    showCustomToast(
        std::make_shared<ToastEntry>(ToastEntry{title, std::move(description), closeAfter, ToastSeverity::success}));
}

// Turns the exception into text right away, so the toast does not hold on to the exception object.
void showErrorToast(const std::exception_ptr &error, std::optional<QString> description) {
    showErrorToast(printableError(error), std::move(description));
}

void showErrorToast(const QString &error, std::optional<QString> description) {
    showCustomToast(std::make_shared<ToastEntry>(
        ToastEntry{error, std::move(description), std::chrono::seconds(10), ToastSeverity::error}));
}

}  // namespace veltraui
