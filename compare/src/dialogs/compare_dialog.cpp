/*
 * Runs a dialog in which the user picks the left and right sides of a comparison, each either an
 * open tab or a file on disk. One shared state object holds both choices; the controls write to
 * it, then the whole body is rebuilt from it and the confirm button is enabled or disabled to
 * match. Confirming turns the state into the result, and any other ending gives an empty one. Tabs
 * are held as raw pointers and read on each rebuild, so they must outlive the dialog.
 */
#include "compare/dialogs/compare_dialog.h"

#include "compare/i18n/strings.g.h"
#include "veltraui/dialogs/dialog_route.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace compare {

using compare::i18n::t;

CompareDialogState::CompareDialogState(std::optional<QString> initialPath, std::vector<veltraui::ATab *> tabs)
    : _tabs(std::move(tabs)) {
    // Preselects the first tab with this path on the left side. If no tab has it, the left side
    // stays unselected.
    if (initialPath && !initialPath->isEmpty()) {
        for (veltraui::ATab *tab : _tabs) {
            if (tab->path() == initialPath) {
                _left.tab = tab;
                break;
            }
        }
    }
}

bool CompareDialogState::designatesTab(bool left) const {
    const CompareSide &s = side(left);
    return !s.fileMode && canSelect() && s.tab;
}

bool CompareDialogState::designatesFile(bool left) const {
    const CompareSide &s = side(left);
    return (s.fileMode || !canSelect()) && !s.pathInput.isEmpty();
}

// In tab mode the result may be empty even with a tab chosen, since a tab need not have a path.
std::optional<QString> CompareDialogState::filePath(bool left) const {
    const CompareSide &s = side(left);
    if (!s.fileMode && canSelect()) return s.tab ? s.tab->path() : std::nullopt;
    if (!s.pathInput.isEmpty()) return s.pathInput;
    return std::nullopt;
}

bool CompareDialogState::canCompare() const {
    const bool leftTab = designatesTab(true), rightTab = designatesTab(false);
    const bool leftFile = designatesFile(true), rightFile = designatesFile(false);
    // Tabs are compared by identity, not by path.
    if (leftTab && rightTab) return _left.tab != _right.tab;
    if ((leftTab && rightFile) || (leftFile && rightTab)) {
        // Exactly one side is a tab here, so `leftTab` also names that side: true asks for the
        // left path, false for the right one.
        const std::optional<QString> tabPath = filePath(leftTab);
        const QString file = (leftFile ? _left : _right).pathInput;
        // A tab without a path can be compared with any file. A tab on /a.txt against the file
        // /a.txt is refused; the match is on the exact string, so another spelling of the same
        // path passes.
        return !tabPath || *tabPath != file;
    }
    if (leftFile && rightFile) return _left.pathInput != _right.pathInput;
    return false;
}

std::optional<CompareFiles> CompareDialogState::answer() const {
    if (!canCompare()) return std::nullopt;
    CompareFiles files;
    // A null tab tells the caller that this side is a file, to be found by its path alone.
    files.leftTab = designatesTab(true) ? _left.tab : nullptr;
    files.leftPath = filePath(true);
    files.rightTab = designatesTab(false) ? _right.tab : nullptr;
    files.rightPath = filePath(false);
    return files;
}

namespace {

constexpr int kMaxWidth = 600;

// The dialog's body; every change rebuilds the two side blocks.
class _Compare : public QWidget {
public:
    _Compare(std::shared_ptr<CompareDialogState> state, BrowseFunction browse, QPushButton *compareButton)
        : _state(std::move(state)), _browse(std::move(browse)), _compareButton(compareButton) {
        _column = new QVBoxLayout(this);
        _column->setContentsMargins(0, 0, 0, 0);
        rebuild();
    }

    void rebuild() {
        // takeAt() hands over the item but not its widget, so both are disposed of separately. The
        // widget goes through deleteLater() because a rebuild can start from a signal of a control
        // inside it.
        while (QLayoutItem *item = _column->takeAt(0)) {
            if (QWidget *w = item->widget()) w->deleteLater();
            delete item;
        }
        _column->addWidget(_side(true));
        _column->addSpacing(15);
        _column->addWidget(_side(false));
        _compareButton->setEnabled(_state->canCompare());
    }

private:
    QWidget *_side(bool left) {
        auto *block = new QWidget;
        auto *col = new QVBoxLayout(block);
        col->setContentsMargins(0, 0, 0, 0);
        col->addWidget(new QLabel(left ? t().leftFile : t().rightFile));
        auto *row = new QHBoxLayout;
        CompareSide &side = _state->side(left);
        const bool fileShown = side.fileMode || !_state->canSelect();
        auto *notOpen = new QCheckBox(t().selectNotOpen);
        notOpen->setObjectName(left ? QStringLiteral("compareLeftNotOpen") : QStringLiteral("compareRightNotOpen"));
        // Set before the signal is connected: otherwise checking the box here would queue a
        // rebuild, which would check a new box and queue another, without end.
        notOpen->setChecked(fileShown);
        notOpen->setEnabled(_state->canSelect());
        connect(notOpen, &QCheckBox::stateChanged, this, [this, left](int state) {
            _state->side(left).fileMode = state == Qt::Checked;
            // Queued so that the handler returns before its checkbox is replaced; the call is
            // dropped if the body is destroyed first.
            QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
        });
        row->addWidget(notOpen);
        row->addStretch();
        if (!fileShown) {
            auto *tabs = new QComboBox;
            tabs->setObjectName(left ? QStringLiteral("compareLeftTabs") : QStringLiteral("compareRightTabs"));
            // The blank entry at index 0 stands for no tab and shifts the rest by one: index 2
            // selects all[1], index 0 clears the choice.
            tabs->addItem(QString());
            for (veltraui::ATab *tab : _state->tabs()) {
                tabs->addItem(tab->title());
                if (tab == side.tab) tabs->setCurrentIndex(tabs->count() - 1);
            }
            // activated fires only on a user's choice, so the setCurrentIndex() above does not
            // trigger it.
            connect(tabs, &QComboBox::activated, this, [this, left](int index) {
                const auto &all = _state->tabs();
                _state->side(left).tab = index >= 1 && size_t(index - 1) < all.size() ? all[size_t(index - 1)] : nullptr;
                QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
            });
            row->addWidget(tabs);
        } else {
            auto *browse = veltraui::makeButton(t().base.buttons.browse);
            browse->setObjectName(left ? QStringLiteral("compareLeftBrowse") : QStringLiteral("compareRightBrowse"));
            connect(browse, &QPushButton::clicked, this, [this, left] {
                veltraui::runDetached(_pick(QPointer<_Compare>(this), _state, _browse, left), "choosing a file");
            });
            row->addWidget(browse);
        }
        col->addLayout(row);
        if (fileShown) {
            auto *file = new QLabel(t().file(side.pathInput));
            // Keeps a path containing markup characters from being rendered as rich text.
            file->setTextFormat(Qt::PlainText);
            file->setWordWrap(true);
            col->addWidget(file);
        }
        return block;
    }

    // Static, with everything passed by value, so the coroutine's frame keeps the state alive even
    // if the widget is destroyed while the user is choosing.
    static QCoro::Task<void> _pick(QPointer<_Compare> self, std::shared_ptr<CompareDialogState> state,
                                   BrowseFunction browse, bool left) {
        if (!browse) co_return;
        auto picking = browse();
        const std::optional<QString> chosen = co_await picking;
        // `self` must be tested after the wait, as the dialog may have closed meanwhile.
        // Cancelling the choice keeps the earlier path.
        if (!chosen || !self) co_return;
        state->side(left).pathInput = *chosen;
        self->rebuild();
    }

    std::shared_ptr<CompareDialogState> _state;
    BrowseFunction _browse;
    QPushButton *_compareButton;
    QVBoxLayout *_column;
};

class _CompareDialog : public veltraui::DialogWidget<CompareFiles> {
public:
    _CompareDialog(std::shared_ptr<CompareDialogState> state, BrowseFunction browse)
        : _state(std::move(state)), _browse(std::move(browse)) {}

    QWidget *build(Cancel cancel, Confirm confirm) override {
        auto *cancelButton = veltraui::makeButton(t().base.buttons.cancel);
        QObject::connect(cancelButton, &QPushButton::clicked, cancelButton, [cancel] { cancel(); });
        auto *compareButton = veltraui::makeButton(t().compare, QStringLiteral("filled"));
        compareButton->setObjectName(QStringLiteral("compareConfirm"));
        auto state = _state;
        // Captures the state rather than `this`, and answer() checks the choice again, so an
        // invalid pair never confirms.
        QObject::connect(compareButton, &QPushButton::clicked, compareButton, [state, confirm] {
            if (auto files = state->answer()) confirm(std::move(*files));
        });
        // The button must exist by now: the body's constructor already sets its enabled state.
        auto *body = new _Compare(_state, _browse, compareButton);
        return veltraui::makeContentDialog(t().title, body, {cancelButton, compareButton}, kMaxWidth);
    }

private:
    std::shared_ptr<CompareDialogState> _state;
    BrowseFunction _browse;
};

}  // namespace

QCoro::Task<std::optional<CompareFiles>> showCompareDialog(std::optional<QString> initialPath, BrowseFunction browse,
                                                           std::vector<veltraui::ATab *> tabs) {
    auto state = std::make_shared<CompareDialogState>(std::move(initialPath), std::move(tabs));
    auto dialog = std::make_shared<_CompareDialog>(state, std::move(browse));
    veltraui::DialogOptions options;
    options.dismissible = true;
    auto shown = veltraui::showDialog<CompareFiles>(dialog, options);
    auto response = co_await shown;
    // Dismissing or cancelling the dialog falls through to the empty result.
    if (response.confirmed && response.data) co_return std::move(*response.data);
    co_return std::nullopt;
}

}  // namespace compare
