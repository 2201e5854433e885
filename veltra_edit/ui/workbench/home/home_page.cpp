/*
 * Builds the start page: quick actions, recent files, a notice for builds that aren't stable, and
 * a bottom row with logo and version. HomePageModel reads and writes the settings and calls notify
 * after a change, which the page has bound to rebuild(). That call replaces the recent lines and
 * brings the snow in line with the date and the preference, while the rest of the page is made
 * once in the constructor. A theme change recolours cards and icons in place and makes the lines
 * anew. Settings service and application actions may both be absent, so they are tested before
 * use.
 */
#include "veltra_edit/ui/workbench/home/home_page.h"

#include "veltra_edit/ui/assets/app_assets.h"
#include "veltra_edit/ui/workbench/retire.h"

#include "veltra_edit/core/app/app_info.h"
#include "veltra_edit/features/snowfall/snow_layer.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltra_edit/service/settings/settings_service.h"
#include "veltra_edit/ui/workbench/more_menu/more_menu.h"
#include "veltra_edit/ui/workbench/workbench_actions.h"
#include "veltra_edit/ui/workbench/workbench_services.h"
#include "veltraui/dialogs/dialogs.h"
#include "veltraui/icons/icons.h"
#include "veltraui/theme/theme.h"
#include "veltraui/toast/toast.h"

#include <QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace veltra_edit {

using veltra_edit::i18n::t;

// True from 11 to 31 December: the 10th is still too early, and 1 January fails on the month.
bool isChristmas(const QDate &date) { return date.month() == 12 && date.day() > 10; }

namespace {
bool _samePath(const QString &a, const QString &b) { return settings::samePath(a, b); }
}  // namespace

// Read from the settings on every call, in their stored order, so callers see the current list;
// without a settings service it is empty.
QStringList HomePageModel::recentFiles() const {
    QStringList out;
    if (auto *s = settingsServiceOrNull())
        for (const auto &r : s->recent().recentFiles) out << r.path;
    return out;
}

// The path is taken by value because the coroutine suspends at the dialog, and the caller's string
// may be gone when it resumes. An existing file is handed to openFile, if that is set, and the
// list stays untouched. A missing one is reported first and dropped from the list after the dialog
// has closed.
QCoro::Task<void> HomePageModel::openRecentFile(QString path) {
    if (QFileInfo::exists(path)) {
        if (auto &open = WorkbenchActions::shared().openFile) open(path);
        co_return;
    }
    auto shown = veltraui::showErrorDialog(veltraui::ErrorValue::fromText(t().home.fileNotFound));
    co_await shown;
    if (auto *s = settingsServiceOrNull()) {
        // Drops every entry that samePath() takes for this file, so different spellings of one
        // path go together.
        std::erase_if(s->recent().recentFiles, [&path](const auto &r) { return _samePath(r.path, path); });
        auto save = s->saveRecent();
        co_await save;
    }
    // Comes after the save has finished, and also without a settings service, so the page is
    // rebuilt either way.
    if (notify) notify();
}

QCoro::Task<void> HomePageModel::deleteRecentEntry(QString path) {
    if (auto *s = settingsServiceOrNull()) {
        auto del = s->recentDelete(path);
        co_await del;
    }
    if (notify) notify();
}

void HomePageModel::showInExplorer(const QString &path) {
    if (auto &show = WorkbenchActions::shared().openPathInExplorer) show(path);
}

QCoro::Task<void> HomePageModel::updateSnow(bool on) {
    if (auto *s = settingsServiceOrNull()) {
        // Set ahead of the first co_await, so code that runs right after the call already reads
        // the new value through snowActive().
        s->preferences().isSnowActive = on;
        auto save = s->savePreferences();
        co_await save;
    }
    if (notify) notify();
}

bool HomePageModel::snowActive() const {
    auto *s = settingsServiceOrNull();
    return s && s->preferences().isSnowActive;
}

namespace {

void _styleCard(QWidget *card) {
    const auto &th = veltraui::theme();
    // The #homeCard selector keeps border and background off the widgets inside the card. HexArgb
    // carries the alpha channel, which a plain colour name would lose.
    card->setStyleSheet(QStringLiteral("#homeCard { background: %1; border: 1px solid %2; border-radius: 4px; }")
                            .arg(th.cardBackground.name(QColor::HexArgb), th.cardBorder.name(QColor::HexArgb)));
}

QWidget *_card(QWidget *content) {
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("homeCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    _styleCard(card);
    auto *l = new QVBoxLayout(card);
    l->setContentsMargins(12, 12, 12, 12);
    l->addWidget(content);
    return card;
}

// An empty action gives a disabled button. That is decided here once, so an action has to be set
// before the page is made for its button to work.
QPushButton *_quickAction(char16_t glyph, const QString &label, std::function<void()> action) {
    auto *b = new QPushButton;
    b->setObjectName(QStringLiteral("quickAction"));
    b->setMinimumWidth(100);
    b->setFlat(true);
    auto *col = new QVBoxLayout(b);
    col->setContentsMargins(10, 10, 10, 10);
    col->setSpacing(5);
    auto *icon = new QLabel;
    icon->setObjectName(QStringLiteral("quickActionIcon"));
    // Kept on the label so that _applyTheme() can draw the same glyph again in the new text
    // colour.
    icon->setProperty("glyph", int(glyph));
    icon->setPixmap(veltraui::glyphPixmap(glyph, veltraui::theme().textPrimary, 20));
    icon->setAlignment(Qt::AlignCenter);
    auto *text = new QLabel(label);
    text->setAlignment(Qt::AlignCenter);
    col->addWidget(icon);
    col->addWidget(text);
    // A push button takes its size hint from its own text and icon, both unset here, and not from
    // the inner layout; the minimum sizes make room for the two labels.
    b->setMinimumHeight(70);
    b->setEnabled(bool(action));
    QObject::connect(b, &QPushButton::clicked, b, [action] {
        if (action) action();
    });
    return b;
}

}  // namespace

// Shows the file name alone, with the full path in the tooltip. The menu button is hidden until
// the pointer enters the line.
RecentEntry::RecentEntry(QString path, std::vector<MoreMenuItem> menu, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("recentEntry"));
    setFixedHeight(30);
    setToolTip(path);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 4, 0);
    row->setSpacing(0);
    auto *icon = new QLabel;
    icon->setObjectName(QStringLiteral("recentEntryIcon"));
    icon->setProperty("glyph", int(veltraui::glyph::document));
    icon->setPixmap(veltraui::glyphPixmap(veltraui::glyph::document, veltraui::theme().textPrimary, 16));
    row->addWidget(icon);
    row->addSpacing(10);
    row->addWidget(new QLabel(QFileInfo(path).fileName()));
    row->addStretch(1);
    _menu = new MoreMenu(std::move(menu));
    row->addWidget(_menu);
    // The pointer can leave the line while the menu is open. The button then stays visible, and
    // this signal hides it once the menu closes.
    connect(_menu, &veltraui::MoreMenu::openChanged, this, [this] { _refresh(); });
    _refresh();
}

void RecentEntry::enterEvent(QEnterEvent *event) {
    QWidget::enterEvent(event);
    _hover = true;
    _refresh();
}

void RecentEntry::leaveEvent(QEvent *event) {
    QWidget::leaveEvent(event);
    _hover = false;
    _pressed = false;
    _refresh();
}

void RecentEntry::mousePressEvent(QMouseEvent *event) {
    // Pressing another button clears the flag, so a mixed press doesn't count as a tap. The base
    // handler isn't called, since it would ignore the event and let it travel on to the parent.
    _pressed = event->button() == Qt::LeftButton;
    update();
}

// A press and release on the line, like a button: a press that is dragged
// off the line opens nothing.
void RecentEntry::mouseReleaseEvent(QMouseEvent *event) {
    const bool tap = _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    _pressed = false;
    update();
    // Called last, since opening a missing file leads to a rebuild that retires this line.
    if (tap && _onTap) _onTap();
}

void RecentEntry::paintEvent(QPaintEvent *) {
    if (!_hover) return;
    // The link-style button's hover and press shading.
    QColor shade = veltraui::theme().textPrimary;
    shade.setAlphaF(_pressed ? 0.10 : 0.05);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(shade);
    p.drawRoundedRect(QRectF(rect()), 4, 4);
}

void RecentEntry::_refresh() {
    _menu->setVisible(_hover || _menu->isOpen());
    update();
}

// The order matters towards the end: rebuild() fills _recent and sets the snow, so both have to be
// in place before it runs.
HomePage::HomePage(QWidget *parent) : QWidget(parent) {
    _model.notify = [this] { rebuild(); };
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);

    auto *scroll = new QScrollArea;
    // The host follows the width of the viewport, which gives the stretches around the list room
    // to centre it.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *listHost = new QWidget;
    auto *centre = new QHBoxLayout(listHost);
    centre->addStretch(1);
    auto *list = new QWidget;
    list->setMaximumWidth(900);
    list->setMinimumWidth(400);
    auto *col = new QVBoxLayout(list);
    col->setContentsMargins(0, 10, 0, 10);
    col->setSpacing(10);

    auto &actions = WorkbenchActions::shared();
    auto *quick = new QWidget;
    auto *quickCol = new QVBoxLayout(quick);
    quickCol->setContentsMargins(0, 0, 0, 0);
    auto *title = new QLabel(t().home.actions.title);
    QFont tf = title->font();
    tf.setPointSizeF(tf.pointSizeF() * 1.4);
    tf.setWeight(QFont::DemiBold);
    title->setFont(tf);
    quickCol->addWidget(title);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(_quickAction(veltraui::glyph::add, t().home.actions.newFile,
                                    actions.newFile ? std::function<void()>([] {
                                        WorkbenchActions::shared().newFile(std::nullopt);
                                    })
                                                    : std::function<void()>()));
    buttons->addWidget(_quickAction(veltraui::glyph::folder, t().base.buttons.open, actions.openFiles));
    buttons->addWidget(_quickAction(veltraui::glyph::settings, t().home.actions.settings, actions.openSettings));
    quickCol->addLayout(buttons);
    col->addWidget(_card(quick));

    auto *recentHost = new QWidget;
    _recent = new QVBoxLayout(recentHost);
    _recent->setContentsMargins(0, 0, 0, 0);
    _recent->setSpacing(0);
    col->addWidget(_card(recentHost));

    if (App::versionTag() != veltraui::VersionTag::stable) {
        auto *notice = new veltraui::InfoBar(veltraui::ToastSeverity::warning, t().home.devInfo.title,
                                             t().home.devInfo.content, false);
        notice->setObjectName(QStringLiteral("devNotice"));
        col->addSpacing(10);
        col->addWidget(notice);
        auto *ticket = new QPushButton(t().home.devInfo.openTicket);
        ticket->setEnabled(bool(actions.newIssue));
        connect(ticket, &QPushButton::clicked, this, [] {
            if (auto &f = WorkbenchActions::shared().newIssue) f();
        });
        col->addWidget(ticket, 0, Qt::AlignLeft);
        col->addSpacing(10);
    }
    col->addStretch(1);
    // The list gets four of six parts within its limits of 400 and 900: about 800 at a width of
    // 1200, while at 1500 its share of 1000 is cut to 900 and the margins take the rest.
    centre->addWidget(list, 4);
    centre->addStretch(1);
    scroll->setWidget(listHost);
    page->addWidget(scroll, 1);

    // The bottom row: logo, name and version.
    auto *bottom = new QWidget;
    auto *row = new QHBoxLayout(bottom);
    row->setContentsMargins(20, 20, 20, 20);
    auto *logo = new QLabel;
    const QString logoName = isChristmas(QDate::currentDate()) ? QStringLiteral("veltraedit_christmas")
                                                               : QStringLiteral("veltraedit_low");
    // Has to come before the logo is read from its resource path.
    ensureAppAssets();
    const QPixmap pix = veltraui::pngPixmapFromFile(QStringLiteral(":/assets/logo/") + logoName + QStringLiteral(".png"));
    if (!pix.isNull()) logo->setPixmap(pix.scaledToWidth(60, Qt::SmoothTransformation));
    // Fixed even when the picture can't be loaded, so the name beside it keeps its place.
    logo->setFixedWidth(60);
    row->addWidget(logo, 0, Qt::AlignBottom);
    row->addSpacing(10);
    auto *nameCol = new QVBoxLayout;
    auto *name = new QLabel(QStringLiteral("Veltra Edit"));
    QFont nf = name->font();
    nf.setPointSize(35);
    nf.setBold(true);
    name->setFont(nf);
    nameCol->addWidget(name);
    auto *version = new QLabel(QStringLiteral("v") + App::version());
    version->setObjectName(QStringLiteral("homeVersion"));
    nameCol->addWidget(version);
    row->addLayout(nameCol);
    // Decided when the page is made: outside the period _snow stays null, and the methods that use
    // it return or skip their work.
    if (isChristmas(QDate::currentDate())) {
        // The snowfall falls behind the whole page, the switch turns it on
        // and off.
        _snow = new SnowLayer(SnowWidget{100, 0.3, 4.0, QColor::fromRgba(0xFFAAA9A9)}, this);
        _snow->hide();
        // Viewport and host would otherwise paint their background over the snow layer behind
        // them.
        scroll->viewport()->setAutoFillBackground(false);
        listHost->setAutoFillBackground(false);
        row->addSpacing(15);
        auto *snow = new QToolButton;
        snow->setObjectName(QStringLiteral("snowSwitch"));
        snow->setCheckable(true);
        // Set before toggled is connected, so showing the stored state doesn't save it again.
        snow->setChecked(_model.snowActive());
        snow->setIconSize(QSize(20, 20));
        auto paintIcon = [snow] {
            const auto &th = veltraui::theme();
            snow->setIcon(veltraui::glyphIcon(0xEB46, th.dark ? QColor(Qt::white) : QColor(Qt::black), 20));
            snow->setStyleSheet(QStringLiteral("QToolButton { padding: 8px; border: none; border-radius: 6px; }"));
        };
        paintIcon();
        // The switch follows the theme by itself, as _applyTheme() doesn't touch it. With the
        // button as context, the connection ends when the button is destroyed.
        connect(&veltraui::ThemeManager::instance(), &veltraui::ThemeManager::changed, snow, paintIcon);
        connect(snow, &QToolButton::toggled, this, [this](bool on) {
            // The preference is set before the save suspends: the snow
            // follows the switch at once.
            veltraui::runDetached(_model.updateSnow(on), "snowfall switch");
            _syncSnow();
        });
        row->addWidget(snow, 0, Qt::AlignBottom);
    }
    row->addStretch(1);
    page->addWidget(bottom);
    rebuild();
    _shownDark = veltraui::theme().dark;
    // The cards, the icons and the recent entries take their colours when
    // they are made; the interface theme may change while the page lives.
    // The manager also signals when nothing changed, so only a switch of
    // brightness repaints.
    connect(&veltraui::ThemeManager::instance(), &veltraui::ThemeManager::changed, this, [this] {
        if (veltraui::theme().dark != _shownDark) _applyTheme();
    });
}

// Cards and quick-action icons are found by object name, so a renamed widget would keep its old
// colours. The recent lines have no recolouring of their own and are made anew by rebuild().
void HomePage::_applyTheme() {
    _shownDark = veltraui::theme().dark;
    for (QWidget *card : findChildren<QWidget *>(QStringLiteral("homeCard"))) _styleCard(card);
    for (QLabel *icon : findChildren<QLabel *>(QStringLiteral("quickActionIcon")))
        icon->setPixmap(veltraui::glyphPixmap(char16_t(icon->property("glyph").toInt()), veltraui::theme().textPrimary, 20));
    rebuild();
}

void HomePage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Files opened or saved elsewhere show up. Lines that would come out the
    // same are kept: the page is first shown right after it was made, and
    // every line makes a row of widgets and its menu.
    if (_recentKey() != _shownRecent) rebuild();
    else _syncSnow();
}

// Everything the lines are made from: the paths and the two translated menu labels, so a change of
// language counts as a change too. Two recent files give a list of four strings. The labels are
// added to the returned copy, not to the stored list.
QStringList HomePage::_recentKey() const {
    return _model.recentFiles() << t().home.deleteEntry << t().home.showInExplorer;
}

void HomePage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The snow layer is in no layout, so its size has to be set by hand.
    if (_snow) _snow->setGeometry(rect());
}

void HomePage::_syncSnow() {
    if (!_snow) return;
    // The date is checked again here, so on a page left open into January the snow stops at the
    // next show or rebuild.
    const bool on = isChristmas(QDate::currentDate()) && _model.snowActive();
    // isVisible() would be false whenever the page itself is hidden, as during construction;
    // isVisibleTo() tells whether the layer would show along with the page.
    if (on == _snow->isVisibleTo(this)) return;
    if (on) {
        _snow->setGeometry(rect());
        // Puts the layer beneath its siblings, so it neither covers the page nor takes its clicks.
        _snow->lower();
    }
    _snow->setVisible(on);
}

void HomePage::rebuild() {
    _syncSnow();
    // Recorded with the lines it describes, so that showEvent() can tell whether they are still
    // current.
    _shownRecent = _recentKey();
    // takeAt() hands over the layout item, which has to be deleted here. The item doesn't own its
    // widget, so the line is retired separately.
    while (QLayoutItem *item = _recent->takeAt(0)) {
        retireWidget(item->widget());
        delete item;
    }
    // The list is a temporary that ends with the loop, so the callbacks below capture their path
    // by copy.
    for (const QString &path : _model.recentFiles()) {
        std::vector<MoreMenuItem> menu{
            MoreMenuItem{veltraui::glyph::close, t().home.deleteEntry,
                         [this, path] { veltraui::runDetached(_model.deleteRecentEntry(path), "delete recent entry"); }},
            MoreMenuItem{veltraui::glyph::folder, t().home.showInExplorer,
                         [this, path] { _model.showInExplorer(path); }}};
        _recent->addWidget(new RecentEntry(path, std::move(menu), [this, path] {
            veltraui::runDetached(_model.openRecentFile(path), "open recent file");
        }));
    }
}

}  // namespace veltra_edit
