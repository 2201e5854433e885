/*
 * Shows one of four pages for a synchronised tab: progress, message, missing controller, or the
 * channel headers above the editor. The tab's changed() signal leads to refresh(), which reads the
 * tab's state anew and picks the page. The editor and headers are built for one controller,
 * remembered in _shown, and are replaced when the controller or the theme changes. The editor
 * works on the tab's controller and focus node, so it has to be gone before the tab disposes of
 * them.
 */
#include "veltra_edit/features/sync/sync_tab_view.h"

#include "veltra_edit/core/files/file_type.h"
#include "veltra_edit/features/sync/sync_tab.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltraui/dialogs/dialogs.h"
#include "veltraui/icons/icons.h"
#include "veltraui/theme/theme.h"
#include "veltraui/toast/toast.h"

#include "code_editor/input/qt_environment.h"
#include "code_editor/view/editor.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace veltra_edit::sync {

using namespace gtools;

using veltra_edit::i18n::t;

namespace {

QFrame *_divider() {
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Centres the content by default; without an alignment the layout would stretch it over the whole
// page.
QWidget *_page(QWidget *content, Qt::Alignment alignment = Qt::AlignCenter) {
    auto *page = new QWidget;
    auto *col = new QVBoxLayout(page);
    col->addWidget(content, 0, alignment);
    return page;
}

}  // namespace

SyncTabView::SyncTabView(SyncTab &tab, QWidget *parent) : QWidget(parent), _tab(tab) {
    setObjectName(QStringLiteral("syncTabView"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *strip = new QWidget;
    strip->setFixedHeight(36);
    auto *stripRow = new QHBoxLayout(strip);
    stripRow->setContentsMargins(10, 0, 10, 0);
    auto *title = new QLabel(t().features.sync.title);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    stripRow->addWidget(title);
    _fileName = new QLabel;
    _fileName->setObjectName(QStringLiteral("syncSourceName"));
    // Plain text keeps a file name with characters such as < from being read as markup.
    _fileName->setTextFormat(Qt::PlainText);
    stripRow->addWidget(_fileName);
    stripRow->addStretch(1);
    outer->addWidget(strip);
    outer->addWidget(_divider());

    auto *body = new QWidget;
    _stack = new QStackedLayout(body);
    _stack->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(body, 1);

    auto *ring = new veltraui::ProgressRing;
    ring->setFixedSize(48, 48);
    // refresh() selects pages by index, so the order of the addWidget() calls on _stack is fixed:
    // 0 progress, 1 message, 2 no controller, 3 channels. A page put in between would shift the
    // later ones.
    _stack->addWidget(_page(ring));

    auto *messagePage = new QWidget;
    auto *messageCol = new QVBoxLayout(messagePage);
    messageCol->setContentsMargins(10, 10, 10, 10);
    auto *bar = new QFrame;
    bar->setObjectName(QStringLiteral("syncMessage"));
    auto *barCol = new QVBoxLayout(bar);
    auto *barTitle = new QLabel(t().features.sync.channelSepError);
    barTitle->setFont(bold);
    _messageText = new QLabel;
    _messageText->setObjectName(QStringLiteral("syncMessageText"));
    _messageText->setWordWrap(true);
    _messageText->setTextFormat(Qt::PlainText);
    barCol->addWidget(barTitle);
    barCol->addWidget(_messageText);
    bar->setStyleSheet(QStringLiteral("#syncMessage { background: %1; border-radius: 4px; }")
                           .arg(veltraui::theme().dark ? QStringLiteral("#442726") : QStringLiteral("#fde7e9")));
    messageCol->addWidget(bar);
    messageCol->addStretch(1);
    _stack->addWidget(messagePage);

    auto *none = new QLabel(t().base.error.occurred);
    none->setObjectName(QStringLiteral("syncNoController"));
    _stack->addWidget(_page(none));

    auto *main = new QWidget;
    auto *mainCol = new QVBoxLayout(main);
    mainCol->setContentsMargins(0, 0, 0, 0);
    mainCol->setSpacing(0);
    _headers = new QWidget;
    _headers->setObjectName(QStringLiteral("syncChannelHeaders"));
    _headerRow = new QHBoxLayout(_headers);
    _headerRow->setContentsMargins(6, 2, 6, 2);
    mainCol->addWidget(_headers);
    mainCol->addWidget(_divider());
    auto *editorArea = new QWidget;
    _editorHost = new QVBoxLayout(editorArea);
    _editorHost->setContentsMargins(0, 0, 0, 0);
    mainCol->addWidget(editorArea, 1);
    _stack->addWidget(main);

    // The connection is kept so that the destructor can cut exactly this one.
    _tabConnection = connect(&_tab, &veltraui::ATab::changed, this, [this] { refresh(); });
    connect(&veltraui::ThemeManager::instance(), &veltraui::ThemeManager::changed, this, [this] {
        // The colours of the highlighter and the theme follow the brightness.
        _dropEditor();
        refresh();
    });
    // The tab may already have reached its state before the view existed, so the first display
    // cannot wait for a signal.
    refresh();
}

// Cut before the child widgets are destroyed, so that a late changed() cannot call refresh() on a
// half-destroyed view.
SyncTabView::~SyncTabView() { disconnect(_tabConnection); }

// Deletes the editor at once and not through the event loop, since the caller may go on to dispose
// of the controller it points to. With _shown cleared, the next refresh() that reaches the channel
// page builds everything again, even for the same controller. Without an editor the call does
// nothing.
void SyncTabView::_dropEditor() {
    if (!_editor) return;
    _editor->hide();
    if (hasFocus() || _editor->hasFocus()) setFocus();
    delete _editor;
    _editor = nullptr;
    _shown = nullptr;
    // takeAt() hands over the layout item but does not delete its widget, so both are deleted
    // here. The save buttons go with them, and so do the pane pointers their handlers hold.
    while (QLayoutItem *item = _headerRow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

// Makes one cell per pane and leaves the names empty; refresh() fills them in. Object names count
// from 1, so pane 0 gets "syncChannelName1", the name refresh() looks for.
void SyncTabView::_rebuildHeaders() {
    while (QLayoutItem *item = _headerRow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto panes = _tab.controller()->controllers();
    for (int i = 0; i < int(panes.size()); ++i) {
        auto *cell = new QWidget;
        auto *row = new QHBoxLayout(cell);
        row->setContentsMargins(0, 0, 0, 0);
        auto *name = new QLabel;
        name->setObjectName(QStringLiteral("syncChannelName%1").arg(i + 1));
        name->setTextFormat(Qt::PlainText);
        row->addStretch(1);
        row->addWidget(name);
        // Only channels cut from a single source get a save button; in multi-file mode each one is
        // a document open in its own tab.
        if (_tab.singleFile()) {
            auto *save = new QPushButton;
            save->setObjectName(QStringLiteral("syncChannelSave%1").arg(i + 1));
            save->setFlat(true);
            save->setToolTip(t().features.sync.saveChannel);
            save->setIcon(veltraui::glyphIcon(0xE74E, veltraui::theme().textPrimary));
            code_editor::Controller *pane = panes[size_t(i)];
            QPointer<SyncTabView> self(this);
            // Holds the pane and not just its number, so that saveChannelAs() can check after the
            // picker whether that pane is still there.
            connect(save, &QPushButton::clicked, this, [this, pane, i] {
                veltraui::runDetached(_tab.saveChannelAs(pane, i + 1), "saving a channel");
            });
            row->addWidget(save);
        }
        row->addStretch(1);
        _headerRow->addWidget(cell, 1);
    }
}

// Called for every change of the tab, caret moves included, so it must stay cheap: the editor is
// rebuilt only for another controller. The tests go by precedence: loading hides everything else,
// and a message hides the channels even when a controller exists.
void SyncTabView::refresh() {
    _fileName->setText(_tab.singleFile() ? _tab.sourceFileName().value_or(QString()) : QString());
    if (_tab.loading()) {
        // The editor is left in place behind the progress page, so a controller that stays the
        // same needs no rebuild afterwards.
        _stack->setCurrentIndex(0);
        return;
    }
    if (_tab.message()) {
        _dropEditor();
        _messageText->setText(*_tab.message());
        _stack->setCurrentIndex(1);
        return;
    }
    code_editor::EditorController *controller = _tab.controller();
    if (!controller) {
        // In single-file mode this is how the view lets go when the tab is deactivated: the tab
        // has already given up its controller but disposes of it only after this signal.
        _dropEditor();
        _stack->setCurrentIndex(2);
        return;
    }
    if (controller != _shown) {
        _dropEditor();
        const bool dark = veltraui::theme().dark;
        // Replaced only after _dropEditor(), because the old editor holds a bare pointer to the
        // previous highlighter.
        _highlighter = veltra_edit::FileType::gcode.createHighlighter(dark);
        code_editor::Editor::Inputs in;
        in.controller = controller;
        in.focusNode = &_tab.focusNode();
        in.theme = _tab.environment().theme ? _tab.environment().theme() : nullptr;
        in.highlighter = _highlighter.get();
        if (_tab.environment().onZoom) in.onZoom = _tab.environment().onZoom;
        in.keyboard = &code_editor::installQtEditorEnvironment();
        _editor = new code_editor::Editor(std::move(in));
        _editor->setObjectName(QStringLiteral("syncEditor"));
        _editorHost->addWidget(_editor);
        setFocusProxy(_editor);
        _shown = controller;
        _rebuildHeaders();
    }
    const auto panes = controller->controllers();
    for (int i = 0; i < int(panes.size()); ++i) {
        auto *name = _headers->findChild<QLabel *>(QStringLiteral("syncChannelName%1").arg(i + 1));
        // A pane with no label of its number is passed over.
        if (!name) continue;
        const QString channel = t().features.sync.channel(i + 1);
        const std::optional<QString> file = panes[size_t(i)]->fileName();
        // A pane with a file shows its name followed by the channel in brackets; one without shows
        // the channel alone. This runs at each refresh, so a channel saved under a new name is
        // relabelled without rebuilding the headers.
        name->setText(file ? *file + QStringLiteral(" (") + channel + u')' : channel);
    }
    _stack->setCurrentIndex(3);
    _editor->update();
}

}  // namespace veltra_edit::sync
