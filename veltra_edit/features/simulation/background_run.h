#pragma once

// One interpretation of a program, on the caller's thread (short programs)
// or on a dedicated worker thread of its own (long ones) that reports its
// progress and stops at once on cancel.
//
// The worker gets its own machine and makes its own line texts (from a
// source the caller hands over, typically a frozen snapshot of the
// document) and shares nothing with the event loop; the result
// (instructions, bounding box, tool path) crosses back as one value. Cancelling asks the
// interpreter's stop token, which it polls every line, so the worker ends
// within the line in progress; the caller does not wait for that: from the
// cancel on, nothing of the run reaches it any more.
//
// Memory: a run of a long program holds a copy of its lines and millions of
// instructions. A run that supersedes another is started after it: its
// worker waits until the superseded one has let go of all of that before
// it makes its own copy, so that two runs never hold a program at once.
//
// Threading: start, cancel and both callbacks on the UI thread.

#include "gcode/vm.h"
#include "veltra_edit/features/simulation/tool_path.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <future>
#include <optional>
#include <stop_token>

namespace veltra_edit::simulation {

struct RunResult {
    ::gcode::ProgramMap instructions;
    ::gcode::BoundaryBox boundaryBox;
    std::shared_ptr<const ToolPath> path;
    // Seconds of the program up to the end of each line (a move whose
    // duration cannot be computed counts 0).
    std::vector<float> elapsed;
    // The first line whose move is fed per revolution with no spindle speed
    // known: from there on the program's time cannot be computed.
    std::optional<int> timeUnknownFrom;
};

// What a failed run reports: the failure's text and, for an error of one
// line (InstructionException), that line's 0-based index.
struct RunFailure {
    QString message;
    std::optional<int> line;
};

struct RunOutcome {
    std::shared_ptr<RunResult> result;  // set on success
    std::optional<RunFailure> failure;
    bool cancelled = false;
};

// Drops `result`; a large one is freed on a thread of its own, since
// destroying millions of instructions takes longer than a frame.
void releaseOffThread(std::shared_ptr<const RunResult> result);

// The whole run, on the calling thread: interpretation, box, tool path. Any
// failure becomes the outcome's failure; a stop gives a cancelled outcome.
RunOutcome interpret(::gcode::VM &vm, const ::gcode::Program &program, Plane plane,
                     const ::gcode::ProgressCallback &progress = {}, std::stop_token stop = {});

class BackgroundRun {
public:
    using Progress = std::function<void(double fraction)>;
    using Done = std::function<void(RunOutcome outcome)>;
    // Makes the program on the worker, before the run; may raise
    // RunCancelled on the stop token.
    using ProgramSource = std::function<::gcode::Program(std::stop_token stop)>;

    // Ready once a run's worker holds nothing of it any more (its program,
    // its instructions, its machine): a cancelled run gets there within a
    // line and the freeing of what it had made.
    using Ended = std::shared_future<void>;

    // Starts the worker at once. `progress` gets the fraction done (0 to 1)
    // at most every 100 ms; `done` gets the outcome once, unless the run was
    // cancelled first. With `after` (a superseded run's ended(), which the
    // caller cancels), the worker waits for it before it reads its source;
    // the caller never waits.
    static std::shared_ptr<BackgroundRun> start(std::unique_ptr<::gcode::VM> vm, ProgramSource source, Plane plane,
                                                Progress progress, Done done, Ended after = {});
    static std::shared_ptr<BackgroundRun> start(std::unique_ptr<::gcode::VM> vm, ::gcode::Program program, Plane plane,
                                                Progress progress, Done done, Ended after = {});
    ~BackgroundRun();

    // Stops the worker and drops whatever it still reports. Returns at once.
    void cancel();
    bool cancelled() const { return _state->dropped.load(); }
    Ended ended() const { return _ended; }

private:
    struct State {
        std::stop_source stop;
        std::atomic<bool> dropped{false};
        Progress progress;
        Done done;
    };
    BackgroundRun(std::shared_ptr<State> state, Ended ended) : _state(std::move(state)), _ended(std::move(ended)) {}
    std::shared_ptr<State> _state;
    Ended _ended;
};

}  // namespace veltra_edit::simulation
