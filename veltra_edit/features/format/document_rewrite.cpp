#include "veltra_edit/features/format/document_rewrite.h"

#include "code_editor/file/file_service.h"
#include "code_editor/file/text_manager.h"
#include "veltra_edit/core/services/worker.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QElapsedTimer>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>

namespace veltra_edit::format {

using code_editor::Controller;
using code_editor::FileLine;
using code_editor::FileService;

namespace {

// A slice of the copy stays well under a frame.
constexpr qint64 _copySliceMs = 8;
constexpr int _copyBatch = 4096;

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

RewriteOutcome _guarded(const RewriteFunction &rewrite, const std::vector<FileLine> &lines) {
    try {
        return rewrite(lines);
    } catch (const std::exception &e) {
        RewriteOutcome refused;
        refused.error = QString::fromUtf8(e.what());
        return refused;
    }
}

}  // namespace

namespace {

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

}  // namespace

void applyRewrite(Controller &pane, const RewriteOutcome &outcome) {
    if (outcome.firstStep) {
        const auto pos = pane.cursor().position();
        pane.document().setAllFileLines(*outcome.firstStep, true);
        _placeCursor(pane, outcome.cursor, pos, {});
    }
    const auto pos = pane.cursor().position();
    pane.document().setAllFileLines(outcome.lines, true);
    _placeCursor(pane, outcome.cursor, pos, outcome.removed);
}

QCoro::Task<std::optional<QString>> rewriteDocument(PaneLocator locate, RewriteFunction rewrite,
                                                    RewriteOptions options) {
    Controller *pane = locate();
    if (!pane || !pane->isWritable()) co_return std::nullopt;
    if (pane->lineCount() < options.workerThreshold) {
        std::vector<FileLine> lines;
        lines.reserve(size_t(pane->lineCount()));
        pane->document().getAllLines().forEach([&lines](int, const FileLine &l) { lines.push_back(l); });
        RewriteOutcome outcome = _guarded(rewrite, lines);
        if (outcome.error) co_return outcome.error;
        applyRewrite(*pane, outcome);
        co_return std::nullopt;
    }

    // Held so that a pane closed during the wait cannot leave the watch
    // over a freed document.
    const std::shared_ptr<FileService> doc = pane->sharedFileService();
    ChangeWatch watch(doc);
    for (int attempt = 0; attempt < options.attempts; ++attempt) {
        watch.reset();
        auto lines = std::make_shared<std::vector<FileLine>>();
        const int count = doc->textManager().lineCount();
        lines->reserve(size_t(count));
        int copied = 0;
        QElapsedTimer slice;
        slice.start();
        while (copied < count && !watch.changed()) {
            const int to = std::min(count, copied + _copyBatch);
            doc->textManager().getLines(copied, to).forEach([&lines](int, const FileLine &l) { lines->push_back(l); });
            copied = to;
            if (copied < count && slice.elapsed() >= _copySliceMs) {
                co_await QCoro::sleepFor(std::chrono::milliseconds(0));
                slice.restart();
            }
        }
        if (watch.changed()) continue;

        QFuture<RewriteOutcome> future = veltra_edit::executeWorker(
            [rewrite](std::shared_ptr<std::vector<FileLine>> copy) { return _guarded(rewrite, *copy); },
            std::move(lines));
        RewriteOutcome outcome = co_await future;
        if (watch.changed()) continue;
        if (outcome.error) co_return outcome.error;
        pane = locate();
        if (!pane || pane->sharedFileService() != doc || !pane->isWritable()) co_return std::nullopt;
        applyRewrite(*pane, outcome);
        co_return std::nullopt;
    }
    spdlog::warn("rewrite of {} dropped: the text kept changing while it ran",
                 doc->linkedPath().value_or(QStringLiteral("untitled")).toStdString());
    co_return std::nullopt;
}

}  // namespace veltra_edit::format
