#include "veltra_edit/features/format/document_rewrite.h"

#include "code_editor/file/file_service.h"
#include "code_editor/file/line_store.h"
#include "code_editor/file/text_chunk.h"
#include "code_editor/file/text_manager.h"
#include "veltra_edit/core/services/worker.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltraui/dialogs/dialog_route.h"
#include "veltraui/dialogs/dialogs.h"

#include <QCoroFuture>
#include <QFutureInterface>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

namespace veltra_edit::format {

using code_editor::Controller;
using code_editor::FileLine;
using code_editor::FileService;
using code_editor::LineStore;

namespace {

// How long a rewrite runs before its progress shows: a quick one would
// only flash a dialog.
constexpr int _progressDelayMs = 200;

// Ends the rewrite's wait as soon as the worker is done or the user
// cancels, whichever comes first, instead of looking every few ms (which
// added up to a poll interval to every rewrite); the waiting coroutine
// resumes from the event loop either way, not inside the cancel button's
// handler. Thread-safe: the worker's end fires it on the worker.
class _Wake {
public:
    // A new wait, for the next attempt.
    QFuture<void> arm() {
        std::lock_guard lock(_mutex);
        _current = std::make_shared<QFutureInterface<void>>();
        _current->reportStarted();
        return _current->future();
    }
    void fire() {
        std::shared_ptr<QFutureInterface<void>> current;
        {
            std::lock_guard lock(_mutex);
            current = _current;
        }
        if (current) current->reportFinished();  // a second call does nothing
    }

private:
    std::mutex _mutex;
    std::shared_ptr<QFutureInterface<void>> _current;
};

// Turns the document's change notifications into a flag for as long as it
// lives, so that a rewrite can tell whether the text moved under it.
class ChangeWatch {
public:
    explicit ChangeWatch(std::shared_ptr<FileService> doc) : _doc(std::move(doc)) {
        auto changed = _changed;
        _handle = _doc->textManager().addTextChangeListener(
            [changed](code_editor::TextOp, const code_editor::Position &, const code_editor::Position &,
                      const std::optional<QString> &) { *changed = true; });
    }
    ~ChangeWatch() { _doc->textManager().removeTextChangeListener(_handle); }
    ChangeWatch(const ChangeWatch &) = delete;
    ChangeWatch &operator=(const ChangeWatch &) = delete;

    bool changed() const { return *_changed; }
    void reset() { *_changed = false; }

private:
    std::shared_ptr<FileService> _doc;
    std::shared_ptr<bool> _changed = std::make_shared<bool>(false);
    code_editor::ListenerHandle _handle = 0;
};

int _removedAbove(const std::vector<int> &removed, int line) {
    return int(std::lower_bound(removed.begin(), removed.end(), line) - removed.begin());
}

RewriteOutcome _guarded(const RewriteFunction &rewrite, const LineStore &lines, const gtools::Slicing &how) {
    try {
        return rewrite(lines, how);
    } catch (const std::exception &e) {
        RewriteOutcome refused;
        refused.error = QString::fromUtf8(e.what());
        return refused;
    }
}

// A rewrite's result made ready to install: its lines in stores of their
// own, built where the rewrite ran.
struct Prepared {
    std::optional<QString> error;
    std::vector<int> removed;
    CursorRule cursor = CursorRule::shiftedLine;
    std::shared_ptr<LineStore> first;
    std::shared_ptr<LineStore> lines;
};

// The lines of one step as the document will hold them: the annotations as
// the rewrite gave them; every line but the last takes the document's line
// end and the last keeps that of the old last line, as an edit of the whole
// text would. The caches are folded here too, off the UI thread.
std::shared_ptr<LineStore> _store(std::vector<FileLine> lines, FileLine::OwnLineEnd lastEnd) {
    if (lines.empty()) lines.emplace_back();
    for (FileLine &l : lines) l.setOwnLineEnd(FileLine::OwnLineEnd::document);
    lines.back().setOwnLineEnd(lastEnd);
    auto store = std::make_shared<LineStore>();
    store->assign(std::move(lines));
    store->maxLineLength();
    return store;
}

std::shared_ptr<Prepared> _prepare(const RewriteFunction &rewrite, std::shared_ptr<const LineStore> source,
                                   const std::atomic<bool> *cancelled) {
    const gtools::Slicing how{.slices = 0, .cancelled = cancelled, .inBlocks = true};
    auto out = std::make_shared<Prepared>();
    const FileLine::OwnLineEnd lastEnd =
        source->empty() ? FileLine::OwnLineEnd::document : source->at(source->size() - 1).ownLineEnd();
    if (how.stopped()) return nullptr;
    // The rewrite reads the snapshot where it is: a copy of its lines would
    // be one more line table alive beside the results.
    RewriteOutcome outcome = _guarded(rewrite, *source, how);
    // The document's blocks stop being shared: its own reads copy none.
    source.reset();
    if (how.stopped()) return nullptr;
    if (outcome.error) {
        out->error = std::move(outcome.error);
        return out;
    }
    out->removed = std::move(outcome.removed);
    out->cursor = outcome.cursor;
    // Each step's lines are freed as soon as its store holds them.
    if (outcome.firstStepStore) {
        out->first = std::move(outcome.firstStepStore);
    } else if (outcome.firstStep) {
        out->first = _store(std::move(*outcome.firstStep), lastEnd);
        outcome.firstStep.reset();
    }
    out->lines = outcome.blocks.empty() ? _store(std::move(outcome.lines), lastEnd)
                                        : stepStore(std::move(outcome.blocks), lastEnd);
    if (how.stopped()) return nullptr;
    return out;
}

void _placeCursor(Controller &pane, CursorRule rule, const code_editor::Position &pos, const std::vector<int> &removed) {
    const int count = pane.lineCount();
    const int above = _removedAbove(removed, pos.line());
    const int target = rule == CursorRule::sameLine ? pos.line() : pos.line() - above;
    if (target < 0 || target >= count) {
        pane.moveToEndLine(count - 1);
        return;
    }
    const int length = pane.document().lineLength(target);
    switch (rule) {
    case CursorRule::sameLine:
    case CursorRule::shiftedLine:
        if (pos.column() > length) pane.moveToEndLine(target);
        else if (target != pos.line() || pane.cursor().position() != pos) pane.moveTo(target, pos.column(), false);
        return;
    case CursorRule::shiftedLineEnd:
        if (above > 0 || pos.column() > length) pane.moveToEndLine(target);
        else if (pane.cursor().position() != pos) pane.moveTo(target, pos.column(), false);
        return;
    }
}

void _install(Controller &pane, Prepared &prepared) {
    if (prepared.first) {
        const auto pos = pane.cursor().position();
        pane.document().replaceAll(std::move(*prepared.first));
        _placeCursor(pane, prepared.cursor, pos, {});
    }
    const auto pos = pane.cursor().position();
    pane.document().replaceAll(std::move(*prepared.lines));
    _placeCursor(pane, prepared.cursor, pos, prepared.removed);
}

// The dialog of showRewriteProgress: a turning ring and a cancel button.
class _ProgressCard : public veltraui::DialogWidget<std::monostate> {
public:
    std::function<void()> onCancel;
    std::shared_ptr<std::function<void()>> close = std::make_shared<std::function<void()>>();

    QWidget *build(Cancel cancel, Confirm confirm) override {
        auto *body = new QWidget;
        auto *layout = new QVBoxLayout(body);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *ring = new veltraui::ProgressRing();
        ring->setObjectName(QStringLiteral("rewriteProgress"));
        layout->addWidget(ring, 0, Qt::AlignHCenter);
        auto *button = veltraui::makeButton(i18n::t().base.buttons.cancel);
        button->setObjectName(QStringLiteral("cancelRewrite"));
        auto stop = onCancel;
        QObject::connect(button, &QPushButton::clicked, [stop, cancel] {
            stop();
            cancel();
        });
        *close = [confirm] { confirm(std::nullopt); };
        return veltraui::makeContentDialog(i18n::t().features.format.progress, body, {button}, 400);
    }
};

// Every line of the blocks takes the document's line end. A 64 MiB program
// is 1.6 M lines, 32 MB of line objects walked once (some 5 ms alone), so
// a few threads take a run of blocks each; most lines already have it and
// are only read.
void _documentEnds(gtools::LineBlocks &blocks) {
    constexpr std::size_t blocksPerThread = 4096;
    const std::size_t count = blocks.size();
    const int threads = int(std::clamp<std::size_t>(count / blocksPerThread, 1, 4));
    auto run = [&blocks, count, threads](int t) {
        const std::size_t end = count * std::size_t(t + 1) / std::size_t(threads);
        for (std::size_t b = count * std::size_t(t) / std::size_t(threads); b < end; ++b)
            for (FileLine &l : blocks[b])
                if (l.ownLineEnd() != FileLine::OwnLineEnd::document) l.setOwnLineEnd(FileLine::OwnLineEnd::document);
    };
    std::vector<std::jthread> helpers;
    for (int t = 1; t < threads; ++t) helpers.emplace_back(run, t);
    run(0);
}

}  // namespace

std::shared_ptr<LineStore> stepStore(gtools::LineBlocks blocks, FileLine::OwnLineEnd lastEnd) {
    if (blocks.empty()) blocks.emplace_back(1);
    _documentEnds(blocks);
    blocks.back().back().setOwnLineEnd(lastEnd);
    auto store = std::make_shared<LineStore>();
    store->assign(std::move(blocks));
    store->maxLineLength();
    return store;
}

std::function<void()> showRewriteProgress(std::function<void()> cancel) {
    struct State {
        bool over = false;
        std::shared_ptr<std::function<void()>> close;
    };
    auto state = std::make_shared<State>();
    QTimer::singleShot(_progressDelayMs, [state, cancel] {
        if (state->over) return;
        auto card = std::make_shared<_ProgressCard>();
        card->onCancel = cancel;
        state->close = card->close;
        auto task = [](std::shared_ptr<_ProgressCard> d) -> QCoro::Task<void> {
            auto shown = veltraui::showDialog<std::monostate>(d);
            co_await std::move(shown);
        }(card);
        veltraui::runDetached(std::move(task), "rewrite progress");
    });
    return [state] {
        state->over = true;
        if (state->close && *state->close) (*state->close)();
    };
}

void applyRewrite(Controller &pane, const RewriteOutcome &outcome) {
    const auto source = pane.document().snapshot();
    RewriteFunction given = [&outcome](gtools::LineRange, const gtools::Slicing &) { return outcome; };
    const std::shared_ptr<Prepared> prepared = _prepare(given, source, nullptr);
    if (prepared && !prepared->error) _install(pane, *prepared);
}

QCoro::Task<std::optional<QString>> rewriteDocument(PaneLocator locate, RewriteFunction rewrite,
                                                    RewriteOptions options) {
    Controller *pane = locate();
    if (!pane || !pane->isWritable()) co_return std::nullopt;
    if (pane->lineCount() < options.workerThreshold) {
        const std::shared_ptr<Prepared> prepared = _prepare(rewrite, pane->document().snapshot(), nullptr);
        if (prepared->error) co_return prepared->error;
        _install(*pane, *prepared);
        co_return std::nullopt;
    }

    // Held so that a pane closed during the wait cannot leave the watch
    // over a freed document.
    const std::shared_ptr<FileService> doc = pane->sharedFileService();
    ChangeWatch watch(doc);
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    auto wake = std::make_shared<_Wake>();
    const ProgressDisplay display = options.progress ? options.progress : ProgressDisplay(showRewriteProgress);
    std::function<void()> stop = [cancelled, wake] {
        cancelled->store(true);
        wake->fire();
    };
    const std::function<void()> closeProgress = display(stop);
    // Takes the display down on every way out of the loop below.
    struct Closer {
        std::function<void()> close;
        ~Closer() {
            if (close) close();
        }
    } closer{closeProgress};

    for (int attempt = 0; attempt < options.attempts; ++attempt) {
        watch.reset();
        struct Job {
            RewriteFunction rewrite;
            std::shared_ptr<const LineStore> source;
            std::shared_ptr<std::atomic<bool>> cancelled;
        };
        Job job{rewrite, doc->textManager().snapshot(), cancelled};
        QFuture<void> woken = wake->arm();
        QFuture<std::shared_ptr<Prepared>> future = veltra_edit::executeWorker(
            [](Job j) { return _prepare(j.rewrite, std::move(j.source), j.cancelled.get()); }, std::move(job));
        future.then([wake](const QFuture<std::shared_ptr<Prepared>> &) { wake->fire(); });
        co_await woken;
        // A cancelled rewrite ends on the worker and frees its lines there.
        if (cancelled->load()) co_return std::nullopt;
        std::shared_ptr<Prepared> prepared = future.result();
        future = {};
        if (watch.changed()) continue;
        if (!prepared) co_return std::nullopt;
        if (prepared->error) co_return prepared->error;
        pane = locate();
        if (!pane || pane->sharedFileService() != doc || !pane->isWritable()) co_return std::nullopt;
        _install(*pane, *prepared);
        co_return std::nullopt;
    }
    spdlog::warn("rewrite of {} dropped: the text kept changing while it ran",
                 doc->linkedPath().value_or(QStringLiteral("untitled")).toStdString());
    co_return std::nullopt;
}

}  // namespace veltra_edit::format
