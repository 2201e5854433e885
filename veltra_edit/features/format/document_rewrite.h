#pragma once

// The one path by which the G-code tools rewrite an open document: all its
// lines go through a pure rewrite and come back as one whole-text
// replacement, one undo step, with each line's error, highlight and
// decorations kept.
//
// Documents of `workerThreshold` lines or more are rewritten on the worker
// pool, from a snapshot of the document (a pointer per block of lines): the
// worker runs the rewrite and builds its lines into a store of their own,
// which the UI thread installs whole (TextManager::replaceAll): nothing of a
// 64 MiB program is copied, joined or freed on the UI thread. Meanwhile a
// progress display with a cancel button is up; cancelling leaves the
// document as it was. When the text changed meanwhile the result would undo
// the user's typing, so it is dropped and the rewrite runs again over the
// new text.
//
// Threading: the entry is called on the UI thread; the rewrite function runs
// on the UI thread or on a worker, so it must be pure (values in, values out).
// It reads the snapshot's lines in place, and hands `how` on to the gtools
// rewrites, which then run in slices on a few threads and stop at a cancel.

#include "code_editor/controllers/controller.h"
#include "code_editor/file/file_line.h"
#include "code_editor/file/line_store.h"
#include "gtools/line_range.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace veltra_edit::format {

// Where the cursor goes once a rewrite is in, each operation by its own
// rule. "Shifted line" is the cursor's line less the lines removed above it;
// when no such line is left the cursor goes to the end of the last line.
enum class CursorRule {
    // The shifted line at the same column, at most at the line's end. Also
    // "not moved" for rewrites that keep the line count.
    shiftedLine,
    // Formatting: the same line index (lines dropped below or above do not
    // move it), at most at the line's end.
    sameLine,
    // Comment removal: the end of the shifted line when lines above went or
    // the column lies beyond the line; otherwise the cursor stays.
    shiftedLineEnd,
};

// What a rewrite makes of the lines: the new lines, or a refusal (then the
// document stays as it is).
struct RewriteOutcome {
    std::vector<code_editor::FileLine> lines;
    // The lines in blocks instead, when the rewrite was asked for them
    // (how.inBlocks): they become the new text's blocks, no line moved.
    gtools::LineBlocks blocks;
    // Source indexes of the lines left out, ascending: the cursor keeps its
    // line among those that stay.
    std::vector<int> removed;
    std::optional<QString> error;
    CursorRule cursor = CursorRule::shiftedLine;
    // A rewrite made of two (readable formatting runs machine formatting
    // first): the text after the first, applied as a history step of its
    // own before `lines`, so that undo goes back one rewrite at a time.
    // Both steps keep the line count.
    std::optional<std::vector<code_editor::FileLine>> firstStep;
    // The first step already as the document will hold it (stepStore),
    // instead of firstStep: for a rewrite that reads its first step's
    // lines again. Taken by the install.
    std::shared_ptr<code_editor::LineStore> firstStepStore;
};

// The lines of one step as the document will hold them: every line but the
// last takes the document's line end and the last `lastEnd`, that of the
// old last line, as an edit of the whole text would; the store's caches
// are folded here, off the UI thread.
std::shared_ptr<code_editor::LineStore> stepStore(gtools::LineBlocks blocks, code_editor::FileLine::OwnLineEnd lastEnd);

// The document's lines (its snapshot, read in place: valid only during the
// call) and how to run: in slices, and until `how.cancelled` is set, after
// which the answer is dropped.
using RewriteFunction = std::function<RewriteOutcome(gtools::LineRange lines, const gtools::Slicing &how)>;

// Shows the progress of a rewrite on the worker; `cancel` stops the rewrite.
// Answers the function that takes the display down (called once, when the
// rewrite is over either way).
using ProgressDisplay = std::function<std::function<void()>(std::function<void()> cancel)>;

struct RewriteOptions {
    int workerThreshold = 10000;
    // How many times a rewrite overtaken by typing starts again before it
    // gives up (then the document keeps the user's text and nothing else).
    int attempts = 3;
    // Default: the cancellable progress dialog of showRewriteProgress.
    ProgressDisplay progress = {};
};

// A progress dialog with a cancel button, shown only once the rewrite has
// run for a moment (a quick one shows nothing); the default ProgressDisplay.
std::function<void()> showRewriteProgress(std::function<void()> cancel);

// Finds the pane again after a wait (the tab may have changed its panes or
// gone); null stops the rewrite.
using PaneLocator = std::function<code_editor::Controller *()>;

// Answers the refusal of the rewrite, if any; none when the document was
// replaced, or was left alone because it is not writable or kept changing.
QCoro::Task<std::optional<QString>> rewriteDocument(PaneLocator pane, RewriteFunction rewrite,
                                                    RewriteOptions options = {});

// Replaces the pane's document by `outcome.lines` in one undo step (two
// with a first step) and places the cursor by the outcome's rule.
void applyRewrite(code_editor::Controller &pane, const RewriteOutcome &outcome);

}  // namespace veltra_edit::format
