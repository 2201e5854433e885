#pragma once

// Tovel2Controller: the state of one 2D simulation beside one editor pane.
// It interprets the pane's whole document when it starts and again one
// second after the user stops typing (or when the machine type or the tool
// list changes), keeps the result or the error of the last run, and keeps
// the view state (zoom, offset, inversions, filters, hovered and selected
// moves, playback). Listeners are told after every change and redraw.
//
// Runs: up to `inPlaceLimit` lines (5000) are interpreted at once on the UI
// thread (well under 50 ms); longer programs on a worker of their own
// (BackgroundRun) with progress, over a frozen snapshot of the document
// (the UI thread copies no line and widens none). A newer run always
// supersedes an older one, and an edit stops a background run at once (the
// interpreter's stop token): a result never describes an older text than
// the newest request. A long program is held by one run at a time: a new
// run's worker first waits for the superseded one to free its program and
// instructions before it copies; an error keeps the lines that were run as
// the snapshot the run read, not as the worker's copy.
//
// Lines and moves: the interpreter gives exactly one instruction per line,
// so a move is named by its 0-based line index (hits, selection).
//
// Ownership: the pane is not owned and must outlive the controller (the
// simulation's extra controller disposes it with the tab). UI thread only.

#include "code_editor/controllers/controller.h"
#include "code_editor/notifier/listener_list.h"
#include "gcode/milling_machine.h"
#include "veltra_edit/features/simulation/background_run.h"
#include "veltra_edit/features/simulation/tovel2_settings_section.h"
#include "veltra_edit/features/simulation/tovel2_types.h"

#include <QElapsedTimer>
#include <QPointF>
#include <QSizeF>
#include <QTimer>

#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace veltra_edit::simulation {

struct Tovel2ControllerHooks {
    // The simulation settings at the start of a run; default: the
    // section of the running settings service.
    std::function<settings::Tovel2()> settings;
    // The keyboard modifiers at a click; default: the application's.
    std::function<Qt::KeyboardModifiers()> modifiers;
    int inPlaceLimit = 5000;
    std::chrono::milliseconds typingDelay{1000};
};

class Tovel2Controller {
public:
    using Hooks = Tovel2ControllerHooks;

    Tovel2Controller(code_editor::Controller &pane, MachineType type, Hooks hooks = {});
    ~Tovel2Controller();
    Tovel2Controller(const Tovel2Controller &) = delete;
    Tovel2Controller &operator=(const Tovel2Controller &) = delete;

    code_editor::ListenerHandle addListener(std::function<void()> l) { return _listeners.add(std::move(l)); }
    void removeListener(code_editor::ListenerHandle h) { _listeners.remove(h); }

    code_editor::Controller &controller() const { return _pane; }

    // Runs
    void restartSimulation() { _run(); }
    // Starts a run unless one is going.
    void forceUpdate();
    // Also chooses the machine's plane (XY for milling, ZX for turning).
    void setMachineType(std::optional<MachineType> type);
    Plane plane() const { return _plane; }
    // Runs again with the path in that plane.
    void setPlane(Plane plane);
    const MachineSettings &machineSettings() const { return _machine; }
    const std::vector<::gcode::Tool> &tools() const { return _tools; }
    void setTools(std::vector<::gcode::Tool> tools);
    // A true request stops the background run at once: `cancelled` is set
    // and the previous result stays.
    void setCancelRequested(bool value);

    bool running() const { return _running; }
    bool cancelRequested() const { return _cancelRequested; }
    bool cancelled() const { return _cancelled; }
    std::optional<double> progress() const { return _progress; }
    const std::optional<Tovel2Error> &error() const { return _error; }
    // The last successful result; null before the first one.
    const std::shared_ptr<const RunResult> &result() const { return _result; }
    std::optional<::gcode::BoundaryBox> boundaryBox() const;
    Tovel2DrawMode drawMode() const { return _drawMode; }

    // View state
    const std::optional<QPointF> &offset() const { return _offset; }
    const std::optional<QPointF> &centerOffset() const { return _centerOffset; }
    // Also sets `centerOffset` the first time; does not notify.
    void setOffset(QPointF offset);
    double zoom() const { return _zoom; }
    bool invertX() const { return _invertX; }
    bool invertY() const { return _invertY; }
    bool onlySelection() const { return _onlySelection; }
    void setInvertX(bool value);
    void setInvertY(bool value);
    void setOnlySelection(bool value);
    const FilterMap &filters() const { return _filters; }
    bool filter(Tovel2FilterType type) const;
    void toggle(Tovel2FilterType type);

    // The zoom clamped between the fit zoom (the box spans a third of the
    // view) and 20 times it, keeping the point under `focal` in place.
    void updateZoom(QSizeF maximum, QPointF focal, double requested);
    // Zoom and offset that show the whole box in `view` (the Fit button).
    void fit(QSizeF view);
    void moveToCenterOrigin(bool notify = true);
    void moveToCenterBoundaryBox(bool notify = true);

    // Screen (pixels) to model (mm, Y up) under the current view, and back.
    QPointF toModel(QPointF screen) const;
    QPointF toScreen(QPointF model) const;

    // Hits: `point` in model millimetres.
    const std::optional<std::vector<int>> &currentHits() const { return _currentHits; }
    void setCurrentHits(std::optional<std::vector<int>> hits);
    void updateHit(QPointF point);
    // Ctrl toggles, Shift adds, otherwise the hits replace the selection.
    // Without modifiers the editor goes to the nearest hit's line.
    void selectHit();
    const std::optional<std::vector<int>> &selection() const { return _selection; }

    // The editor's cursor to the end of `line` (clamped).
    void goToLine(int line);
    // The editor's cursor to the start of `line`, scrolled into the middle.
    void showLine(int line);
    Tovel2Range activeLine() const;
    // The instructions of the active lines, in line order; the first
    // `limit` of them (a selection may span millions of lines).
    std::vector<const ::gcode::Instruction *> currentInstruction(
        size_t limit = std::numeric_limits<size_t>::max()) const;
    // Where the tool stands after the active range: the end of the last
    // drawn move at or before its last line; none before the first move.
    std::optional<QPointF> toolPosition() const;
    // The diameter of the tool at that point (milling), else none.
    std::optional<double> toolDiameter() const;

    // Playback: the next (+1) or previous (-1) line with a drawn move,
    // from the cursor; none at the end.
    std::optional<int> nextMoveLine(int direction) const;
    bool step(int direction);
    bool playing() const { return _playing; }
    void play();
    void pause();
    // Seconds of the move on the cursor line and of the program up to it.
    double moveSeconds(int line) const;
    double elapsedSeconds(int line) const;
    // Whether the program's time up to the end of `line` can be computed (a
    // move fed per revolution needs a spindle speed).
    bool timeKnown(int line) const;
    // The simulation settings as they stand (the hooks' source): the run's
    // flags and the wheel's zoom direction.
    settings::Tovel2 simulationSettings() const { return _hooks.settings(); }

    // Removes the document hooks and stops every run; afterwards the
    // controller starts no run and notifies nobody.
    void dispose();

private:
    std::optional<::gcode::BoundaryBox> _viewBox() const;
    void _notify();
    void _run();
    void _finish(RunOutcome outcome, std::shared_ptr<const code_editor::LineStore> lines);
    void _stopBackground();
    void _clearLineError();
    void _onPaneChanged();
    void _playStep();

    code_editor::Controller &_pane;
    Hooks _hooks;
    code_editor::ListenerList<> _listeners;
    code_editor::ListenerHandle _afterChangeHook = 0;
    code_editor::ListenerHandle _textHook = 0;
    code_editor::ListenerHandle _paneHook = 0;

    MachineSettings _machine;
    Plane _plane = Plane::xy;
    std::vector<::gcode::Tool> _tools;
    bool _running = false;
    bool _cancelRequested = false;
    bool _cancelled = false;
    std::optional<double> _progress;
    std::shared_ptr<const RunResult> _result;
    std::optional<Tovel2Error> _error;
    std::optional<int> _errorLine;  // the line that carries the error marker
    Tovel2DrawMode _drawMode = Tovel2DrawMode::live;
    std::shared_ptr<BackgroundRun> _background;
    // The last background run started, also once stopped: the next one
    // makes its copy of the program only after this one has let go of its.
    BackgroundRun::Ended _lastEnded;

    std::optional<QPointF> _centerOffset;
    std::optional<QPointF> _offset;
    double _zoom = 1;
    bool _invertX = false;
    bool _invertY = false;
    bool _onlySelection = false;
    FilterMap _filters = defaultFilters();
    std::optional<std::vector<int>> _currentHits;
    std::optional<std::vector<int>> _selection;
    Tovel2Range _lastActive;

    bool _playing = false;
    QTimer _playTimer;
    bool _disposed = false;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The interpreter of a run for the machine type with the settings' flags.
std::unique_ptr<::gcode::VM> makeMachine(MachineType type, const std::vector<::gcode::Tool> &tools,
                                       const settings::Tovel2 &settings);

}  // namespace veltra_edit::simulation
