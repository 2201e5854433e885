/*
 * Lays out a compare tab as three stacked pages, one visible at a time: progress, error text, and
 * the comparison itself. User actions go from a button, combo box or shortcut to a call on the
 * tab; the outcome comes back through the tab's changed signal, which runs refresh() to pick the
 * page and update names, save buttons, banner and swap ring. Saving, updating and swapping are
 * coroutines started through _run, so a click handler doesn't await their end. The tab is held by
 * reference and must outlive the view.
 */
#include "compare/src/tab/compare_tab_view.h"

#include "compare/i18n/strings.g.h"
#include "compare/tab/compare_tab.h"
#include "compare/tab/comparison_progress.h"
#include "code_editor/input/qt_environment.h"
#include "code_editor/view/editor.h"
#include "veltraui/dialogs/dialogs.h"
#include "veltraui/icons/icons.h"
#include "veltraui/inputs/inputs.h"
#include "veltraui/theme/theme.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <type_traits>

namespace compare {

using compare::i18n::t;

namespace {

// The line has no parent at first; the layout it is added to hands it to that layout's widget,
// which then owns it.
QFrame *_divider(QFrame::Shape shape) {
    auto *line = new QFrame;
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// A missing pane gives an empty label, and a pane without a file name falls back to the new-tab
// title. With unsaved changes, "a.txt" becomes "a.txt *".
QString _sideName(code_editor::Controller *pane, bool changed) {
    if (!pane) return QString();
    QString name = pane->fileName().value_or(t().editor.newTab);
    if (changed) name += QStringLiteral(" *");
    return name;
}

// Runs a tab coroutine from a button; failures are logged and shown by the
// kit, never thrown into the event loop.
QCoro::Task<void> _ignoreResult(QCoro::Task<bool> task) { co_await std::move(task); }

// Calls make at once and picks the branch at compile time from the task type it returns; a
// Task<bool> is wrapped first to drop its result. The callable dies when this function returns, so
// it should be a plain lambda that returns a task. A lambda that is itself a coroutine would lose
// its captures at its first suspension.
template <class Make>
void _run(Make make, const char *what) {
    auto task = make();
    if constexpr (std::is_same_v<decltype(task), QCoro::Task<bool>>)
        veltraui::runDetached(_ignoreResult(std::move(task)), what);
    else
        veltraui::runDetached(std::move(task), what);
}

}  // namespace

// Pages must be added in this order, because refresh() selects them by number: 0 progress, 1
// error, 2 comparison.
CompareTabView::CompareTabView(CompareTab &tab, QWidget *parent) : QWidget(parent), _tab(tab) {
    _stack = new QStackedLayout(this);
    _stack->setContentsMargins(0, 0, 0, 0);

    _waiting = new ComparisonProgress(_tab);
    _stack->addWidget(_waiting);

    _errorBar = new QWidget;
    auto *errorLayout = new QVBoxLayout(_errorBar);
    auto *errorTitle = new QLabel(t().errors.title);
    QFont bold = errorTitle->font();
    bold.setBold(true);
    errorTitle->setFont(bold);
    _errorText = new QLabel;
    _errorText->setObjectName(QStringLiteral("compareError"));
    _errorText->setWordWrap(true);
    // Keeps Qt from reading markup in the message, so a "<" in it is shown as typed.
    _errorText->setTextFormat(Qt::PlainText);
    errorLayout->addStretch();
    errorLayout->addWidget(errorTitle, 0, Qt::AlignHCenter);
    errorLayout->addWidget(_errorText, 0, Qt::AlignHCenter);
    errorLayout->addStretch();
    _stack->addWidget(_errorBar);

    _main = new QWidget;
    auto *column = new QVBoxLayout(_main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_buildToolBar());
    column->addWidget(_divider(QFrame::HLine));
    column->addWidget(_buildHeader());
    column->addWidget(_divider(QFrame::HLine));

    auto *editorArea = new QWidget;
    auto *overlay = new QGridLayout(editorArea);
    overlay->setContentsMargins(0, 0, 0, 0);
    code_editor::Editor::Inputs in;
    in.controller = &_tab.editorController();
    in.focusNode = &_tab.focusNode();
    // The theme builder may be empty; the editor then starts with a null theme.
    in.theme = _tab.themeBuilder() ? _tab.themeBuilder()() : nullptr;
    in.highlighter = &_plain;
    in.keyboard = &code_editor::installQtEditorEnvironment();
    _editor = new code_editor::Editor(std::move(in), editorArea);
    overlay->addWidget(_editor, 0, 0);
    _swapOverlay = new QFrame;
    _swapOverlay->setObjectName(QStringLiteral("compareSwapping"));
    _swapOverlay->setFixedSize(80, 80);
    auto *swapRing = new QVBoxLayout(_swapOverlay);
    swapRing->addWidget(new veltraui::ProgressRing, 0, Qt::AlignCenter);
    // Shares cell 0,0 with the editor and is added after it, so the ring is drawn on top instead
    // of taking space beside it.
    overlay->addWidget(_swapOverlay, 0, 0, Qt::AlignCenter);
    column->addWidget(editorArea, 1);
    _stack->addWidget(_main);
    // Focus given to the view lands in the editor, so typing works straight away.
    setFocusProxy(_editor);

    auto *saveKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
    // Limits the key to times when focus is inside this view, so other views in the same window
    // can have their own Ctrl+S.
    saveKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(saveKey, &QShortcut::activated, this, [this] {
        _run([this] { return _tab.saveController(_tab.editorController().activeController()); }, "saving a side");
    });

    _tabConnection = connect(&_tab, &veltraui::ATab::changed, this, [this] { refresh(); });
    connect(&veltraui::ThemeManager::instance(), &veltraui::ThemeManager::changed, this, [this] {
        if (_tab.themeBuilder()) _editor->setTheme(_tab.themeBuilder()());
    });
    // Sets the starting page and labels without waiting for a first signal. It has to come last,
    // since refresh() uses the widgets built above without null checks.
    refresh();
}

// Qt would drop this connection only in the QObject destructor, after this class's members are
// gone. Cutting it here keeps a late signal from running refresh() on a half-destroyed view.
CompareTabView::~CompareTabView() { disconnect(_tabConnection); }

QWidget *CompareTabView::_buildToolBar() {
    auto *bar = new QWidget;
    bar->setFixedHeight(40);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(10, 0, 10, 0);
    row->addWidget(new QLabel(t().title));
    row->addWidget(_divider(QFrame::VLine));

    auto *display = new QComboBox;
    display->setObjectName(QStringLiteral("compareDisplay"));
    display->addItem(t().displayAll);
    display->addItem(t().displayOnlyDiff);
    display->setToolTip(t().display);
    // activated fires for a user's choice but not for setCurrentIndex, so the sync below can't
    // loop back into the tab.
    connect(display, &QComboBox::activated, this, [this](int index) {
        if (index == 1) _tab.showOnlyDifferences();
        else _tab.showAll();
    });
    connect(&_tab, &veltraui::ATab::changed, display, [this, display] {
        display->setCurrentIndex(_tab.displayType() == DisplayType::differencesOnly ? 1 : 0);
    });
    row->addWidget(new QLabel(t().display));
    row->addWidget(display);
    row->addWidget(_divider(QFrame::VLine));

    row->addWidget(new QLabel(t().sections));
    auto *previous = new QPushButton(QStringLiteral("\u25B2"));
    previous->setObjectName(QStringLiteral("comparePrevious"));
    previous->setFlat(true);
    connect(previous, &QPushButton::clicked, this, [this] { _tab.previousBlock(); });
    auto *next = new QPushButton(QStringLiteral("\u25BC"));
    next->setObjectName(QStringLiteral("compareNext"));
    next->setFlat(true);
    connect(next, &QPushButton::clicked, this, [this] { _tab.nextBlock(); });
    row->addWidget(previous);
    row->addWidget(next);
    row->addWidget(_divider(QFrame::VLine));
    // Takes up the spare width, which pushes the banner and the menu to the right edge.
    row->addStretch();

    _banner = new QFrame;
    _banner->setObjectName(QStringLiteral("compareUpdateBanner"));
    auto *bannerRow = new QHBoxLayout(_banner);
    bannerRow->setContentsMargins(8, 2, 8, 2);
    auto *infoIcon = new QLabel;
    infoIcon->setPixmap(veltraui::glyphPixmap(veltraui::glyph::info, palette().color(QPalette::WindowText), 16));
    bannerRow->addWidget(infoIcon);
    bannerRow->addWidget(new QLabel(t().updateAvailable));
    auto *update = veltraui::makeButton(t().base.buttons.update);
    connect(update, &QPushButton::clicked, this,
            [this] { _run([this] { return _tab.updateComparison(); }, "updating the comparison"); });
    bannerRow->addWidget(update);
    row->addWidget(_banner);

    auto *more = new veltraui::MoreMenu([this](std::function<void()> close) {
        auto *swap = new QPushButton(t().switchFiles);
        swap->setFlat(true);
        // The button is its own context object, so the connection ends when the button is deleted.
        connect(swap, &QPushButton::clicked, swap, [this, close] {
            close();
            _run([this] { return _tab.swap(); }, "switching the files");
        });
        return QList<QWidget *>{swap};
    });
    more->setObjectName(QStringLiteral("compareMore"));
    row->addWidget(more);
    return bar;
}

QWidget *CompareTabView::_buildHeader() {
    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(6, 2, 6, 2);
    // Side 0 is left and 1 is right; refresh() fills both arrays by the same numbering.
    for (int side = 0; side < 2; ++side) {
        auto *half = new QWidget;
        auto *halfRow = new QHBoxLayout(half);
        halfRow->setContentsMargins(0, 0, 0, 0);
        _names[side] = new QLabel;
        _names[side]->setObjectName(side == 0 ? QStringLiteral("compareLeftName") : QStringLiteral("compareRightName"));
        _names[side]->setTextFormat(Qt::PlainText);
        QFont f = _names[side]->font();
        f.setPointSize(12);
        f.setWeight(QFont::Medium);
        _names[side]->setFont(f);
        halfRow->addWidget(_names[side], 1, Qt::AlignCenter);
        _saves[side] = new QPushButton;
        _saves[side]->setObjectName(side == 0 ? QStringLiteral("compareLeftSave") : QStringLiteral("compareRightSave"));
        _saves[side]->setFlat(true);
        _saves[side]->setIcon(veltraui::glyphIcon(veltraui::glyph::save, palette().color(QPalette::WindowText)));
        // side is captured by value because the loop variable is gone by the time of a click. The
        // controller is looked up on each click, so the save goes to the pane the tab reports on
        // that side at that moment.
        connect(_saves[side], &QPushButton::clicked, this, [this, side] {
            _run([this, side] { return _tab.saveController(side == 0 ? _tab.leftController() : _tab.rightController()); },
                 "saving a side");
        });
        halfRow->addWidget(_saves[side]);
        row->addWidget(half, 1);
    }
    return header;
}

void CompareTabView::refresh() {
    // A comparison that runs as part of a swap doesn't count as waiting: with comparing and
    // swapping both true, the main page stays up and shows the ring. The early return leaves the
    // hidden pages stale until a later refresh reaches them.
    if (_tab.initialising() || (_tab.comparing() && !_tab.swapping())) {
        _stack->setCurrentIndex(0);
        _waiting->refresh();
        return;
    }
    // Tested after the waiting state, so an error still held during a new comparison doesn't cover
    // the progress page.
    if (_tab.error()) {
        _errorText->setText(*_tab.error());
        _stack->setCurrentIndex(1);
        return;
    }
    _stack->setCurrentIndex(2);
    _banner->setVisible(_tab.outdated());
    const bool changed[2] = {_tab.leftHasChange(), _tab.rightHasChange()};
    code_editor::Controller *panes[2] = {_tab.leftController(), _tab.rightController()};
    for (int side = 0; side < 2; ++side) {
        _names[side]->setText(_sideName(panes[side], changed[side]));
        _saves[side]->setEnabled(changed[side]);
    }
    _swapOverlay->setVisible(_tab.swapping());
    _editor->update();
}

}  // namespace compare
