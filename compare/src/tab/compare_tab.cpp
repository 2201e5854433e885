// spdlog first: fmt calls an unqualified compare() that must not meet this
// library's namespace of the same name.
#include <spdlog/spdlog.h>

#include "compare/tab/compare_tab.h"

#include "compare/i18n/strings.g.h"
#include "compare/src/compare/file_compare.h"
#include "compare/src/tab/compare_tab_view.h"
#include "code_editor/file/file_service.h"
#include "code_editor/file/text_manager.h"
#include "veltraui/icons/icons.h"
#include "veltraui/theme/theme.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QElapsedTimer>
#include <QPalette>

#include <algorithm>
#include <chrono>

namespace compare {

using code_editor::Controller;
using code_editor::Position;
using code_editor::TextOp;
using compare::i18n::t;

namespace {

// One document's marks for one side: the left side shows deleted text.
struct SideColors {
    code_editor::Argb line;
    code_editor::Argb chars;
};
SideColors _colors(bool left) {
    return left ? SideColors{kDeletedLineColor, kDeletedCharColor} : SideColors{kInsertedLineColor, kInsertedCharColor};
}

void _markWholeLine(code_editor::TextManager &document, int index, SideColors colors) {
    document.setLineHighlight(index, colors.line);
    document.setLineDecorations(
        index, {code_editor::LineDecoration{code_editor::LineDecorationType::background, colors.chars, 0,
                                            document.lineLength(index)}});
}

// A filler is no edit: the side that only gets one, opposite a line the
// user added on the other side, has nothing new to save.
void _insertFiller(code_editor::TextManager &document, int index) {
    const bool changed = document.changed();
    document._insert(Position(index, 0), QString(), false, false, false, true);
    if (!changed) document.resetTextChange();
}

// A text-change listener on a document for as long as the watch lives.
class EditWatch {
public:
    EditWatch(std::shared_ptr<code_editor::FileService> document, code_editor::TextChangeListener listener)
        : _document(std::move(document)), _hook(_document->textManager().addTextChangeListener(std::move(listener))) {}
    ~EditWatch() { _document->textManager().removeTextChangeListener(_hook); }
    EditWatch(const EditWatch &) = delete;
    EditWatch &operator=(const EditWatch &) = delete;

private:
    std::shared_ptr<code_editor::FileService> _document;
    code_editor::ListenerHandle _hook;
};

}  // namespace

CompareTab::CompareTab(std::unique_ptr<code_editor::EditorController> editor, QString id, ThemeBuilder themeBuilder,
                       QString title, std::shared_ptr<const CompareTabEnvironment> environment)
    : ATab(std::move(id), true, std::move(title)),
      _env(std::move(environment)),
      _editor(std::move(editor)),
      _themeBuilder(std::move(themeBuilder)) {
    _paneHook = _editor->addControllerChangeListener([this] { _controllerChanged(); });
    _paneHooked = true;
    _editorHook = _editor->addListener([this] { emit changed(); });
    _controllerChanged();
}

CompareTab::~CompareTab() {
    if (!_disposed) dispose();
}

Controller *CompareTab::leftController() const {
    const auto panes = _editor->controllers();
    return panes.empty() ? nullptr : panes[0];
}

Controller *CompareTab::rightController() const {
    const auto panes = _editor->controllers();
    return panes.size() < 2 ? nullptr : panes[1];
}

Controller *CompareTab::_other(Controller *pane) const {
    return pane == leftController() ? rightController() : leftController();
}

bool CompareTab::leftHasChange() const {
    const Controller *pane = leftController();
    return pane && pane->fileService().hasChange();
}

bool CompareTab::rightHasChange() const {
    const Controller *pane = rightController();
    return pane && pane->fileService().hasChange();
}

bool CompareTab::needSave() const {
    if (_editor->controllers().size() != 2) return false;
    return leftHasChange() || rightHasChange();
}

void CompareTab::_setVisibleSections(const QList<code_editor::Section> &sections) {
    for (Controller *pane : _editor->controllers()) {
        pane->sections().assign(sections.begin(), sections.end());
        // The gutters count each side's file lines, not the aligned rows;
        // numbers already counted stay (the line count tells a stale set).
        if (!pane->fileLineNumbers()) pane->setFileLineNumbers(true);
    }
}

QCoro::Task<void> CompareTab::_internalUpdateComparison() {
    Controller *left = leftController();
    Controller *right = rightController();
    if (!left || !right) co_return;
    auto alive = _alive;
    _outdated = false;
    _cancelled = false;
    _stopRequested = false;
    _sections.clear();
    _setVisibleSections({});
    // Both documents are owned (shared) by the panes, which this tab keeps
    // until it is disposed; disposal waits for nothing, so hold them.
    auto leftDocument = left->sharedFileService();
    auto rightDocument = right->sharedFileService();
    // Either document may be edited meanwhile in another tab group over the
    // same document. A result computed from the text before that edit would
    // put the old lines back over it (the edit gone, its undo step pointing
    // nowhere): such an edit stops the comparison, which starts again from
    // the text as it is now. That is also why the documents keep notifying
    // while the worker runs.
    bool again = true;
    while (again) {
        again = false;
        auto control = std::make_shared<CompareControl>();
        _control = control;
        auto edited = std::make_shared<bool>(false);
        auto onEdit = [control, edited](TextOp op, const Position &, const Position &, const std::optional<QString> &) {
            if (op == TextOp::none) return;
            *edited = true;
            control->cancelled = true;
        };
        const EditWatch leftWatch(leftDocument, onEdit);
        const EditWatch rightWatch(rightDocument, onEdit);
        emit changed();
        try {
            FileLineNumbers numbers;
            auto compared =
                compareDocuments(leftDocument->textManager(), rightDocument->textManager(), control, &numbers);
            QList<code_editor::Section> sections = co_await compared;
            if (!*alive) co_return;
            if (!*edited) {
                left->setFileLineNumbers(std::move(numbers.left));
                right->setFileLineNumbers(std::move(numbers.right));
                _sections = std::move(sections);
                if (_displayType == DisplayType::differencesOnly) _setVisibleSections(_sections);
            }
        } catch (const CompareCancelled &) {
            if (!*alive) co_return;
            if (!*edited) {
                // The documents are as they were: the user may compare again.
                _outdated = true;
                _cancelled = true;
            }
        } catch (const std::exception &failure) {
            if (!*alive) co_return;
            _error = QString::fromUtf8(failure.what());
            spdlog::warn("comparison failed: {}", failure.what());
        }
        if (_control == control) _control.reset();
        if (*edited && !_error) {
            _editedWhileComparing = true;
            // Stopped by the user or by leaving the tab as well: no result,
            // the update is offered (and made at the next activation).
            if (_stopRequested) {
                _outdated = true;
                _cancelled = true;
            } else {
                again = true;
            }
        }
    }
    for (Controller *pane : _editor->controllers()) pane->notifyListeners();
}

void CompareTab::cancelComparison() {
    if (!_control) return;
    _stopRequested = true;
    _control->cancelled = true;
}

QCoro::Task<void> CompareTab::updateComparison() {
    auto alive = _alive;
    auto run = _internalUpdateComparison();
    co_await run;
    if (*alive) emit changed();
}

void CompareTab::setError(QString error) {
    _error = std::move(error);
    emit changed();
}

QCoro::Task<void> CompareTab::init() {
    if (_initialising) co_return;
    if (_error) {
        auto base = ATab::activate();
        co_await base;
        co_return;
    }
    auto alive = _alive;
    _initialising = true;
    emit changed();
    try {
        const bool leftChanged = leftHasChange();
        const bool rightChanged = rightHasChange();
        _editedWhileComparing = false;
        auto run = _internalUpdateComparison();
        co_await run;
        if (!*alive) co_return;
        if (!_paneHooked) {
            _paneHook = _editor->addControllerChangeListener([this] { _controllerChanged(); });
            _paneHooked = true;
        }
        _controllerChanged(false);
        // Filler lines and marks are no edit: a side that had nothing to
        // save before still has nothing to save, unless it was edited
        // meanwhile.
        if (!_editedWhileComparing) {
            if (!leftChanged && leftController()) leftController()->document().resetTextChange();
            if (!rightChanged && rightController()) rightController()->document().resetTextChange();
        }
    } catch (const std::exception &failure) {
        if (!*alive) co_return;
        _error = QString::fromUtf8(failure.what());
    }
    auto base = ATab::activate();
    co_await base;
    if (!*alive) co_return;
    _initialising = false;
    emit changed();
}

void CompareTab::_controllerChanged(bool notify) {
    if (_current && _textHook) _current->removeTextChangeListener(_textHook);
    _textHook = 0;
    _current = _editor->activeController();
    if (_current) {
        _textHook = _current->addTextChangeListener(
            [this](TextOp op, const Position &from, const Position &to, const std::optional<QString> &) {
                try {
                    _textChanged(op, from, to);
                } catch (const std::exception &failure) {
                    spdlog::error("compare tab: {}", failure.what());
                }
            });
    }
    if (notify) emit changed();
}

void CompareTab::_textChanged(TextOp op, const Position &from, const Position &to) {
    // While a comparison runs the documents are not aligned yet; the edit
    // makes that comparison start again instead.
    if (op == TextOp::none || _control) return;
    Controller *self = _current;
    Controller *other = _other(self);
    if (!self || !other) return;
    code_editor::TextManager &left = leftController()->document();
    code_editor::TextManager &right = rightController()->document();
    if (from.line() == to.line()) {
        oneLineCompare(left, right, from.line());
        // Undoing a text typed into a filler gives the filler back, which
        // may now stand opposite another.
        const int row = from.line();
        if (row < left.lineCount() && row < right.lineCount() && left.line(row).isNullLine()
            && right.line(row).isNullLine() && left.lineCount() > 1) {
            left.removeFillerLine(row);
            right.removeFillerLine(row);
            other->moveTo(std::clamp(row, 0, other->document().lineCount() - 1), 0, false);
            other->notifyListeners();
        }
        emit changed();
        return;
    }
    code_editor::TextManager &own = self->document();
    code_editor::TextManager &opposite = other->document();
    const bool selfIsLeft = self == leftController();
    if (op == TextOp::insert) {
        oneLineCompare(left, right, from.line());
        for (int i = from.line() + 1; i <= to.line(); ++i) {
            _markWholeLine(own, i, _colors(selfIsLeft));
            _insertFiller(opposite, i);
        }
        other->resetSelection();
    } else if (op == TextOp::remove) {
        oneLineCompare(left, right, from.line());
        for (int i = from.line() + 1; i <= to.line(); ++i) {
            if (i < opposite.lineCount()) _markWholeLine(opposite, i, _colors(!selfIsLeft));
            _insertFiller(own, i);
        }
    } else {
        throw std::runtime_error("Invalid operation exception, only insert or delete operation are valid");
    }
    // A row of two fillers can only stand where this edit put or met a
    // filler: the rows it touched and the one after them. Looking further
    // would read every row of a large pair at each key.
    const int scanEnd = std::min({left.lineCount(), right.lineCount(), to.line() + 2});
    // Taken out as they were put in, outside the history: an undo step of
    // their own would stand in the other side's history, which the user
    // never edited, and drop the redo of the edit that made them.
    for (int i = scanEnd - 1; i >= std::max(0, from.line() - 1); --i) {
        if (left.line(i).isNullLine() && right.line(i).isNullLine()) {
            left.removeFillerLine(i);
            right.removeFillerLine(i);
        }
    }
    if (left.lineCount() != right.lineCount() && _env->errorDialog) {
        _env->errorDialog(QStringLiteral("internal error: line count in left and right controllers are not "
                                         "identical.\n(%1 != %2)\n\nPlease report this error and the steps to "
                                         "reproduce it.")
                              .arg(left.lineCount())
                              .arg(right.lineCount()));
    }
    _outdated = true;
    const int target = std::clamp(op == TextOp::insert ? to.line() : from.line(), 0, std::max(0, opposite.lineCount() - 1));
    other->moveTo(target, 0, false);
    other->notifyListeners();
    emit changed();
}

QCoro::Task<void> CompareTab::swap() {
    auto alive = _alive;
    _swapping = true;
    QElapsedTimer started;
    started.start();
    emit changed();
    if (_paneHooked) {
        _editor->removeControllerChangeListener(_paneHook);
        _paneHooked = false;
    }
    if (_current && _textHook) _current->removeTextChangeListener(_textHook);
    _textHook = 0;
    _current = nullptr;
    const bool leftClean = !leftHasChange();
    const bool rightClean = !rightHasChange();
    Controller *formerLeft = leftController();
    Controller *formerRight = rightController();
    _editor->swapControllers();
    _controllerChanged(false);
    _editedWhileComparing = false;
    auto update = updateComparison();
    co_await update;
    if (!*alive) co_return;
    if (!_editedWhileComparing) {
        if (leftClean && formerLeft) formerLeft->document().resetTextChange();
        if (rightClean && formerRight) formerRight->document().resetTextChange();
    }
    _paneHook = _editor->addControllerChangeListener([this] { _controllerChanged(); });
    _paneHooked = true;
    const qint64 rest = 500 - started.elapsed();
    if (rest > 0) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(rest));
        if (!*alive) co_return;
    }
    _swapping = false;
    emit changed();
}

void CompareTab::nextBlock() {
    Controller *pane = _current;
    if (!pane) return;
    const int c = pane->cursor().position().line();
    for (const code_editor::Section &s : _sections) {
        if (s.start + 2 > c) {
            pane->moveToEndLine(s.start + 2, false, true);
            return;
        }
    }
}

void CompareTab::previousBlock() {
    Controller *pane = _current;
    if (!pane) return;
    const int c = pane->cursor().position().line();
    for (auto it = _sections.rbegin(); it != _sections.rend(); ++it) {
        if (it->start + 2 < c) {
            pane->moveToEndLine(it->start + 2, false, true);
            return;
        }
    }
}

void CompareTab::showOnlyDifferences() {
    _displayType = DisplayType::differencesOnly;
    _setVisibleSections(_sections);
    for (Controller *pane : _editor->controllers()) pane->notifyListeners();
    emit changed();
}

void CompareTab::showAll() {
    _displayType = DisplayType::all;
    _setVisibleSections({});
    for (Controller *pane : _editor->controllers()) pane->notifyListeners();
    emit changed();
}

QCoro::Task<bool> CompareTab::saveController(Controller *pane) {
    if (!pane) co_return false;
    auto alive = _alive;
    const bool writable = pane->fileService().fileIO().state == code_editor::FileIOState::writable;
    const bool pickPath = !pane->hasPath() || !writable;
    const QString suggested = pane->fileName().value_or(t().editor.newTab);
    bool saved = false;
    if (_env->savePane) {
        // The pane lives as long as this tab and shows the same side.
        std::function<bool()> present = [alive] { return *alive; };
        auto writing = _env->savePane(pane, pickPath, suggested, present);
        saved = co_await writing;
        if (!*alive) co_return saved;
    } else if (pickPath) {
        std::optional<QString> chosen;
        if (_env->saveRequest) {
            auto ask = _env->saveRequest(suggested);
            chosen = co_await ask;
            if (!*alive) co_return false;
        }
        if (chosen) {
            pane->saveAs(*chosen);
            saved = true;
        }
    } else {
        pane->save();
        saved = true;
    }
    emit changed();
    co_return saved;
}

QCoro::Task<bool> CompareTab::save(Controller *pane) {
    if (!pane || !pane->fileService().hasChange()) co_return true;
    auto saving = saveController(pane);
    const bool saved = co_await saving;
    co_return saved;
}

QCoro::Task<void> CompareTab::_checkFileChange() {
    auto alive = _alive;
    Controller *panes[2] = {leftController(), rightController()};
    if (!panes[0] || !panes[1]) co_return;
    code_editor::FileChanged states[2];
    for (int i = 0; i < 2; ++i) {
        try {
            states[i] = panes[i]->fileService().checkFileDiskChanged();
        } catch (const std::exception &failure) {
            spdlog::warn("compare tab: checking a file on disk: {}", failure.what());
            states[i] = code_editor::FileChanged::unchanged;
        }
    }
    bool reloaded = false;
    bool missing = false;
    for (int i = 0; i < 2; ++i) {
        Controller *pane = i == 0 ? leftController() : rightController();
        if (!pane) co_return;
        const QString name = pane->path().value_or(QStringLiteral("-"));
        if (states[i] == code_editor::FileChanged::notExistAnymore) {
            missing = true;
            auto shown = _env->notExistDialog(name);
            co_await shown;
            if (!*alive) co_return;
        } else if (states[i] == code_editor::FileChanged::changed) {
            auto asked = _env->reloadDialog(name);
            const EditorReloadAction answer = co_await asked;
            if (!*alive) co_return;
            if (answer == EditorReloadAction::reload) {
                Controller *now = i == 0 ? leftController() : rightController();
                if (!now) co_return;
                now->document().disableNotification();
                now->fileService().reloadContent();
                now->document().enableNotification();
                reloaded = true;
            }
        }
    }
    if (reloaded) {
        auto update = updateComparison();
        co_await update;
    } else if (missing) {
        emit changed();
    }
}

QCoro::Task<void> CompareTab::requestFocus() {
    _focus.requestFocus();
    co_return;
}

QCoro::Task<void> CompareTab::activate() {
    auto alive = _alive;
    auto base = ATab::activate();
    co_await base;
    if (!*alive) co_return;
    _focus.requestFocus();
    auto first = init();
    co_await first;
    if (!*alive) co_return;
    auto check = _checkFileChange();
    co_await check;
}

QCoro::Task<void> CompareTab::gotFocus() {
    auto alive = _alive;
    _focus.requestFocus();
    auto check = _checkFileChange();
    co_await check;
    if (!*alive) co_return;
    auto base = ATab::gotFocus();
    co_await base;
}

void CompareTab::_detach() {
    for (Controller *pane : _editor->controllers()) {
        pane->document().cleanLines();
        pane->sections().clear();
    }
    if (_paneHooked) {
        _editor->removeControllerChangeListener(_paneHook);
        _paneHooked = false;
    }
    if (_current && _textHook) _current->removeTextChangeListener(_textHook);
    _textHook = 0;
    _current = nullptr;
}

QCoro::Task<void> CompareTab::_leaveDocuments() {
    auto alive = _alive;
    // A document edited in the tab has its rows walked to be cleaned, tenths
    // of a second over millions of them: the walk runs on workers while the
    // window turns. The cleaned lines are then put in place together, with
    // the rest of the leaving in the same stretch, so that no paint meets
    // one side cleaned and the other not. A side edited meanwhile is left
    // to _detach's own cleaning.
    struct Aside {
        std::shared_ptr<code_editor::FileService> document;
        code_editor::TextManager::Cleaning begun;
        QFuture<std::shared_ptr<code_editor::LineStore>> cleaned;
        std::shared_ptr<code_editor::LineStore> result;
    };
    std::vector<Aside> sides;
    // Every view is taken before any worker starts: taking one touches each
    // block of the lines, which goes slower beside workers that read them.
    // A side of millions of rows has hundreds of thousands of blocks, apart
    // in memory (a pointer copy each, some 100-250 ns): its view is taken
    // some at a time, the loop turning between.
    constexpr int kBlocksPerTurn = 16384;
    bool complete = true;
    for (Controller *pane : _editor->controllers()) {
        std::optional<code_editor::TextManager::Cleaning> begun = pane->document().beginCleaning(kBlocksPerTurn);
        if (!begun) continue;
        complete = complete && begun->lines;
        sides.push_back(Aside{pane->sharedFileService(), std::move(*begun), {}, {}});
    }
    while (!complete) {
        auto turn = QCoro::sleepFor(std::chrono::milliseconds(0));
        co_await turn;
        complete = true;
        // A side changed meanwhile is left to _detach's own cleaning, as is
        // every side once the tab went (its own cleaning changed them):
        // their views are let go of on a worker.
        std::erase_if(sides, [&](Aside &side) {
            return !side.document->textManager().continueCleaning(side.begun, kBlocksPerTurn);
        });
        for (const Aside &side : sides) complete = complete && side.begun.lines;
    }
    for (Aside &side : sides) {
        // The result comes back behind a pointer (awaiting a future copies
        // its value); a failure comes back as none. The worker holds the
        // view alone: the last holder of the lines may be the one to free
        // them.
        side.cleaned = QtConcurrent::run(
            [](std::shared_ptr<const code_editor::LineStore> lines) {
                auto out = std::make_shared<code_editor::LineStore>();
                try {
                    lines->cleanInto(*out);
                } catch (const std::exception &failure) {
                    spdlog::warn("compare tab: cleaning a document aside: {}", failure.what());
                    out.reset();
                }
                return out;
            },
            std::move(side.begun.lines));
    }
    for (Aside &side : sides) {
        std::shared_ptr<code_editor::LineStore> result = co_await side.cleaned;
        side.result = std::move(result);
    }
    // Also when the tab went meanwhile: its own cleaning changed the lines,
    // so the result is refused, and freed aside.
    for (Aside &side : sides) {
        if (side.result) side.document->textManager().finishCleaning(side.begun, *side.result);
    }
    if (!*alive) co_return;
    // The tab stayed on screen meanwhile: a comparison asked for there
    // (Update) must not put its marks into documents other tabs now show.
    cancelComparison();
    _detach();
}

QCoro::Task<void> CompareTab::deactivate() {
    auto alive = _alive;
    // A comparison still running must not write its marks into documents
    // that other tabs show from now on.
    cancelComparison();
    auto base = ATab::deactivate();
    co_await base;
    if (!*alive) co_return;
    auto leaving = _leaveDocuments();
    co_await leaving;
}

QCoro::Task<void> CompareTab::closing() {
    cancelComparison();
    auto leaving = _leaveDocuments();
    co_await leaving;
}

QCoro::Task<veltraui::CloseActions> CompareTab::onClose(bool several, veltraui::CloseActions action) {
    using veltraui::CloseActions;
    if (!needSave()) co_return action;
    auto alive = _alive;
    // A save that fails or is refused keeps the tab open (its dialog said
    // why): closing it would lose the changes the user asked to keep.
    if (action == CloseActions::saveAll) {
        auto first = save(leftController());
        const bool leftSaved = co_await first;
        if (!*alive) co_return CloseActions::cancel;
        if (!leftSaved) co_return CloseActions::cancel;
        auto second = save(rightController());
        const bool rightSaved = co_await second;
        co_return rightSaved ? action : CloseActions::cancel;
    }
    if (action == CloseActions::saveNone) co_return action;
    std::vector<Controller *> listed;
    QStringList labels;
    for (Controller *pane : {leftController(), rightController()}) {
        if (!pane || !pane->fileService().hasChange()) continue;
        labels << pane->fileName().value_or(QStringLiteral("Nouveau (%1)").arg(listed.size()));
        listed.push_back(pane);
    }
    auto asked = _env->saveDialog(labels, several);
    const std::optional<EditorSaveActions> answers = co_await asked;
    if (!*alive) co_return CloseActions::cancel;
    if (!answers) co_return CloseActions::cancel;
    if (std::find(answers->begin(), answers->end(), EditorSaveAction::dontSaveAll) != answers->end())
        co_return CloseActions::saveNone;
    for (size_t i = 0; i < listed.size() && i < answers->size(); ++i) {
        if ((*answers)[i] != EditorSaveAction::save) continue;
        auto saving = save(listed[i]);
        const bool saved = co_await saving;
        if (!*alive) co_return CloseActions::cancel;
        if (!saved) co_return CloseActions::cancel;
    }
    co_return action;
}

void CompareTab::dispose() {
    if (_disposed) return;
    _disposed = true;
    *_alive = false;
    cancelComparison();
    _detach();
    _editor->removeListener(_editorHook);
    delete _body.data();
    _editor->dispose();
    ATab::dispose();
}

QWidget *CompareTab::build() {
    if (!_body) _body = new CompareTabView(*this);
    return _body.data();
}

std::optional<QIcon> CompareTab::icon() const {
    return veltraui::glyphIcon(veltraui::glyph::copy, QPalette().color(QPalette::WindowText));
}

char16_t CompareTab::closeIcon() const { return needSave() ? veltraui::glyph::unsaved : veltraui::glyph::close; }

std::optional<QString> CompareTab::status() const {
    if (_error) return *_error;
    // Without a result, "no difference" would be a claim nothing checked:
    // while a comparison runs there is nothing to report yet.
    if (_initialising || comparing()) return std::nullopt;
    if (_cancelled) return t().updateAvailable;
    if (_sections.isEmpty()) return t().noDiff;
    return t().diff(int(_sections.size()));
}

std::optional<QColor> CompareTab::backgroundColor() const {
    return QColor::fromRgba(veltraui::theme().dark ? 0xFF005504u : 0xFF82B56Eu);
}

}  // namespace compare
