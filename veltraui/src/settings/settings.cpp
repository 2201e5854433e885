/*
 * Provides a settings screen: a navigation pane painted by hand beside a scroll area that holds
 * the chosen page. Selecting an entry clears the body column, initialises the page on its first
 * showing, adds it and fades the body in. Pages stay alive between selections, and rebuild their
 * content when a notifier they watch changes. Painting, clicks and hovering share one index that
 * runs through the main pages first and then the footer pages, with entryRect() giving the
 * position for each.
 */
#include "veltraui/settings/settings.h"

#include "veltraui/inputs/inputs.h"
#include "veltraui/theme/theme.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QVBoxLayout>

namespace veltraui {

SettingsPage::SettingsPage(QWidget *parent) : QWidget(parent) {
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
}

SettingsPage::~SettingsPage() { dispose(); }

void SettingsPage::initState() {
    // Runs once per page, so selecting it again keeps the existing controls and does not connect
    // the notifiers twice. Content is first built here, not in the constructor, where a call to
    // buildContent() could not reach a subclass.
    if (_initialised) return;
    _initialised = true;
    for (const auto &n : _watched) {
        if (n) _connections.push_back(connect(n.data(), &ChangeNotifier::changed, this, &SettingsPage::rebuild));
    }
    rebuild();
}

// Stops rebuilds from the watched notifiers but leaves _initialised set, so a later initState()
// does not connect them again.
void SettingsPage::dispose() {
    for (auto &c : _connections) disconnect(c);
    _connections.clear();
}

void SettingsPage::rebuild() {
    ++_rebuilds;
    while (QLayoutItem *item = _column->takeAt(0)) {
        // Deferred, because the change that caused the rebuild may come from a control in this
        // very column. The layout item is separate from its widget, and takeAt() leaves it to the
        // caller to delete.
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    buildContent(_column);
}

// Names the label as a section heading; Settings::select() reuses it and overrides the name for
// the page heading.
QWidget *SettingsPage::buildTitle(const QString &text) {
    auto *l = new QLabel(text);
    l->setObjectName(QStringLiteral("sectionTitle"));
    l->setFont(ThemeManager::uiFont(14, QFont::DemiBold));
    l->setContentsMargins(0, 20, 0, 5);
    return l;
}

QWidget *SettingsPage::buildInput(QWidget *control, const QString &title, QWidget *hint) {
    auto *row = new BaseInline(control, title, nullptr, hint, false);
    row->setMaximumWidth(800);
    return row;
}

QWidget *SettingsPage::buildButton(const QString &label, const QString &title, std::function<void()> action) {
    auto *row = new ButtonInput(title, nullptr, label, nullptr, std::move(action), ButtonMode::normal);
    row->setMaximumWidth(800);
    return row;
}

// ---- Settings ------------------------------------------------------------------

Settings::Settings(std::vector<SettingsPage *> pages, std::vector<SettingsPage *> footerPages, int paneWidth,
                   int widthThreshold, QWidget *parent)
    : QWidget(parent), _pages(std::move(pages)), _footer(std::move(footerPages)), _paneWidth(paneWidth),
      _threshold(widthThreshold) {
    // Without tracking, move events would arrive only while a button is held and the hover
    // highlight would not follow the pointer.
    setMouseTracking(true);
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    // Its controls take the focus and scroll themselves into view; the area
    // itself would be a Tab stop that shows nothing.
    _scroll->setFocusPolicy(Qt::NoFocus);
    _scroll->setWidgetResizable(true);
    _body = new QWidget();
    _bodyColumn = new QVBoxLayout(_body);
    _bodyColumn->setContentsMargins(20, 0, 20, 20);
    _scroll->setWidget(_body);
    // Neither viewport nor body fills itself, so the background drawn in paintEvent shows through.
    _scroll->viewport()->setAutoFillBackground(false);
    _body->setAutoFillBackground(false);
    // The pages become children of the body up front, which makes it their owner even while they
    // are out of the layout.
    for (auto *p : _pages) p->setParent(_body), p->hide();
    for (auto *p : _footer) p->setParent(_body), p->hide();
    connect(&ThemeManager::instance(), &ThemeManager::changed, this, qOverload<>(&QWidget::update));
    select(0);
}

// Maps the shared index: with 3 pages and 2 footer pages, 4 is the second footer page and 5 gives
// null, as does a negative index.
SettingsPage *Settings::page(int index) const {
    if (index < 0) return nullptr;
    if (index < int(_pages.size())) return _pages[size_t(index)];
    index -= int(_pages.size());
    return index < int(_footer.size()) ? _footer[size_t(index)] : nullptr;
}

void Settings::select(int index) {
    SettingsPage *next = page(index);
    // An index without a page leaves the current selection and content untouched.
    if (!next) return;
    _selected = index;
    while (QLayoutItem *item = _bodyColumn->takeAt(0)) {
        if (auto *w = item->widget()) {
            // Pages are reused and merely hidden; the heading was made for one selection and is
            // deleted. The stretch has no widget, so just its item goes.
            if (qobject_cast<SettingsPage *>(w)) {
                w->hide();
            } else {
                w->deleteLater();
            }
        }
        delete item;
    }
    if (next->showTitle()) {
        auto *heading = SettingsPage::buildTitle(next->title());
        heading->setObjectName(QStringLiteral("pageTitle"));
        _bodyColumn->addWidget(heading);
    }
    next->initState();
    _bodyColumn->addWidget(next);
    _bodyColumn->addStretch(1);
    next->show();
    // The toolkit's entrance transition: a short fade of the new body.
    auto *fade = new QGraphicsOpacityEffect(_body);
    // Installing an effect deletes the previous one together with the animation parented to it, so
    // a quick second selection does not leave an old fade running.
    _body->setGraphicsEffect(fade);
    auto *anim = new QPropertyAnimation(fade, "opacity", fade);
    anim->setDuration(167);
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    connect(anim, &QPropertyAnimation::finished, _body, [this] { _body->setGraphicsEffect(nullptr); });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
    update();
}

void Settings::resizeEvent(QResizeEvent *) { _layout(); }

void Settings::_layout() {
    _paneOpen = width() >= _threshold;
    const int pane = _paneOpen ? _paneWidth : 48;
    // The scroll area covers what the pane leaves; below the threshold the pane shrinks to a 48
    // pixel strip of icons.
    _scroll->setGeometry(pane, 0, width() - pane, height());
    update();
}

// Main entries stack from the top, at y = 5, 45, 85 and so on; footer entries stack from the
// bottom. With 2 footer pages and a height of 600, the first starts at 600 - 5 - 80 = 515 and the
// last at 555, which keeps their order downwards.
QRect Settings::entryRect(int index) const {
    const int pane = _paneOpen ? _paneWidth : 48;
    const int h = 36;
    if (index < int(_pages.size())) return QRect(4, 5 + index * (h + 4), pane - 8, h);
    const int fromBottom = int(_footer.size()) - (index - int(_pages.size()));
    return QRect(4, height() - 5 - fromBottom * (h + 4), pane - 8, h);
}

void Settings::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme &t = theme();
    const int pane = _paneOpen ? _paneWidth : 48;
    p.fillRect(QRect(0, 0, pane, height()), t.dark ? QColor(0x20, 0x20, 0x20) : QColor(0xEE, 0xEE, 0xEE));
    p.fillRect(QRect(pane, 0, width() - pane, height()), t.backgroundTertiary);
    p.setFont(ThemeManager::uiFont(9.5));
    for (int i = 0; i < entryCount(); ++i) {
        const QRect r = entryRect(i);
        if (i == _selected || i == _hover) {
            p.setPen(Qt::NoPen);
            // Selection wins over hover when both fall on the same entry.
            p.setBrush(i == _selected ? (t.dark ? QColor(255, 255, 255, 15) : QColor(0, 0, 0, 10)) : t.subtleHover);
            p.drawRoundedRect(r, 4, 4);
        }
        if (i == _selected) {
            // The marker relies on the pen having been switched off in the block above, which a
            // selected entry has always passed through.
            p.setBrush(t.dark ? t.shades.lighter : t.accent);
            p.drawRoundedRect(QRectF(r.left(), r.center().y() - 8, 3, 16), 1.5, 1.5);
        }
        SettingsPage *pg = page(i);
        QPixmap pm = pg->icon().pixmap(QSize(16, 16), devicePixelRatioF());
        p.drawPixmap(QPointF(r.left() + 12, r.center().y() - 8), pm);
        if (_paneOpen) {
            p.setPen(t.textPrimary);
            p.drawText(r.adjusted(40, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
                       QFontMetrics(p.font()).elidedText(pg->title(), Qt::ElideRight, r.width() - 44));
        }
    }
}

void Settings::mousePressEvent(QMouseEvent *e) {
    for (int i = 0; i < entryCount(); ++i) {
        if (entryRect(i).contains(e->position().toPoint())) {
            select(i);
            return;
        }
    }
}

void Settings::mouseMoveEvent(QMouseEvent *e) {
    int h = -1;
    for (int i = 0; i < entryCount(); ++i) {
        if (entryRect(i).contains(e->position().toPoint())) h = i;
    }
    // Repaints when the hovered entry changes, not on each mouse move; -1 stands for no entry.
    if (h != _hover) _hover = h, update();
}

void Settings::leaveEvent(QEvent *) { _hover = -1, update(); }

}  // namespace veltraui
