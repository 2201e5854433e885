#include "veltra_edit/features/simulation/background_run.h"

#include "gcode/exceptions.h"
#include "veltra_edit/features/simulation/parallel.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <spdlog/spdlog.h>

#include <thread>

namespace veltra_edit::simulation {

namespace {

// Runs `fn` on the UI thread's event loop. The application object lives
// longer than any controller; the callbacks check that their run still
// counts before they touch anything.
template <class F>
void _post(F fn) {
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

}  // namespace

void releaseOffThread(std::shared_ptr<const RunResult> result) {
    constexpr int largeResultLines = 20000;
    if (result && result.use_count() == 1 && result->instructions.size() >= largeResultLines)
        std::thread([result = std::move(result)]() mutable { result.reset(); }).detach();
}

RunOutcome interpret(::gcode::VM &vm, const ::gcode::Program &program, Plane plane,
                     const ::gcode::ProgressCallback &progress, std::stop_token stop) {
    RunOutcome outcome;
    auto result = std::make_shared<RunResult>();
    // A long program's path is flattened slice by slice while the run goes.
    constexpr int sideBySideLines = 65536;
    const bool sideBySide = program.lines.size() >= sideBySideLines;
    try {
        // Inside the try: on any failure it is gone, having waited for its
        // slices, before the handlers below let go of their instructions.
        ToolPathBuilder builder(plane, stop);
        ::gcode::LinesCallback lines;
        if (sideBySide) lines = [&builder](std::span<const ::gcode::Instruction *const> slice) { builder.add(slice); };
        result->instructions = vm.executeProgramMap(program, progress, stop, lines);
        auto boxAndClock = [&] {
            result->boundaryBox = ::gcode::VM::boundaryBox(result->instructions, stop);
            result->elapsed.reserve(static_cast<size_t>(result->instructions.size()));
            double total = 0;
            size_t count = 0;
            for (const ::gcode::Instruction *instruction : result->instructions.instructions()) {
                if ((++count & 4095) == 0 && stop.stop_requested()) throw ::gcode::RunCancelled();
                if (const ::gcode::PositionalInstruction *move = instruction->asPositional()) {
                    try {
                        total += double(move->duration()) / 1e6;
                    } catch (const ::gcode::SpindleSpeedUnknown &e) {
                        if (!result->timeUnknownFrom) result->timeUnknownFrom = e.info().line;
                    } catch (const std::exception &) {
                        // The drawing shows the arc's error; the clock goes on.
                    }
                }
                result->elapsed.push_back(float(total));
            }
        };
        auto toolPath = [&] {
            result->path = sideBySide ? builder.finish() : ToolPath::build(result->instructions, plane, stop);
        };
        // The two read the same finished instructions and nothing of each
        // other: side by side for a long program. A box error is raised
        // before a path error, as when one ran after the other.
        if (!sideBySide) {
            boxAndClock();
            toolPath();
        } else {
            runParts(2, [&](int part) { part == 0 ? boxAndClock() : toolPath(); });
        }
        outcome.result = std::move(result);
    } catch (const ::gcode::RunCancelled &) {
        // A stop late in the run finds a complete program; the stop must not
        // wait for it to be freed.
        releaseOffThread(std::move(result));
        outcome.cancelled = true;
    } catch (const ::gcode::InstructionException &e) {
        outcome.failure = RunFailure{e.toString(), e.info().line};
    } catch (const ::gcode::VmException &e) {
        outcome.failure = RunFailure{e.toString(), std::nullopt};
    } catch (const std::bad_alloc &) {
        outcome.failure = RunFailure{QStringLiteral("Out of memory"), std::nullopt};
    } catch (const std::exception &e) {
        outcome.failure = RunFailure{QString::fromUtf8(e.what()), std::nullopt};
    }
    return outcome;
}

std::shared_ptr<BackgroundRun> BackgroundRun::start(std::unique_ptr<::gcode::VM> vm, ::gcode::Program program,
                                                    Plane plane, Progress progress, Done done, Ended after) {
    return start(
        std::move(vm), [program = std::move(program)](std::stop_token) { return program; }, plane,
        std::move(progress), std::move(done), std::move(after));
}

std::shared_ptr<BackgroundRun> BackgroundRun::start(std::unique_ptr<::gcode::VM> vm, ProgramSource source,
                                                    Plane plane, Progress progress, Done done, Ended after) {
    auto state = std::make_shared<State>();
    state->progress = std::move(progress);
    state->done = std::move(done);
    std::promise<void> ending;
    Ended ended = ending.get_future().share();
    // Detached: the UI never joins it. The thread holds the state, its
    // machine and its program until it ends, which after a cancel is within
    // one line; a result it still made is freed there, off the UI thread.
    std::thread([state, vm = std::move(vm), source = std::move(source), plane, after = std::move(after),
                 ending = std::move(ending)]() mutable {
        auto report = [state](double fraction) {
            _post([state, fraction] {
                if (!state->dropped && state->progress) state->progress(fraction);
            });
        };
        if (after.valid()) after.wait();
        after = {};
        const std::stop_token stop = state->stop.get_token();
        RunOutcome outcome;
        ::gcode::Program program;
        try {
            program = source(stop);
        } catch (const ::gcode::RunCancelled &) {
            outcome.cancelled = true;
        } catch (const std::bad_alloc &) {
            outcome.failure = RunFailure{QStringLiteral("Out of memory"), std::nullopt};
        } catch (const std::exception &e) {
            outcome.failure = RunFailure{QString::fromUtf8(e.what()), std::nullopt};
        }
        source = nullptr;  // what it read (a snapshot of the document) is not needed any more
        if (!outcome.cancelled && !outcome.failure) outcome = interpret(*vm, program, plane, report, stop);
        // Millions of line texts and instructions are freed here, not on the
        // UI thread, and before a run waiting for this one makes its copy.
        vm.reset();
        program = {};
        if (state->dropped) {
            outcome = {};
            ending.set_value();
            return;
        }
        auto shared = std::make_shared<RunOutcome>(std::move(outcome));
        // What the outcome holds is the UI's from here on.
        ending.set_value();
        _post([state, shared] {
            // Cancelled after it was posted: a complete result is still
            // freed off the UI thread.
            if (state->dropped) return releaseOffThread(std::move(shared->result));
            state->dropped = true;  // the outcome is handed over once
            if (state->done) state->done(std::move(*shared));
        });
    }).detach();
    return std::shared_ptr<BackgroundRun>(new BackgroundRun(std::move(state), std::move(ended)));
}

BackgroundRun::~BackgroundRun() { cancel(); }

void BackgroundRun::cancel() {
    _state->dropped = true;
    _state->stop.request_stop();
}

}  // namespace veltra_edit::simulation
