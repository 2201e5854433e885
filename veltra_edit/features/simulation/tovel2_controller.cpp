/*
 * Interprets the pane's program and holds the outcome, along with zoom, offset, selection and
 * playback, for a view that listens for changes. Edits and changes of machine, plane or tools lead
 * to _run(), which works in place for short programs and through BackgroundRun for long ones; both
 * ways end in _finish(). The last good result stays until another run succeeds, so it may be older
 * than the text. The pane's cursor is the playback position: stepping moves it, and the tool
 * position and current instructions are read from it.
 */
#include "veltra_edit/features/simulation/tovel2_controller.h"

#include "code_editor/file/file_service.h"
#include "code_editor/file/text_manager.h"
#include "gcode/turning_machine.h"
#include "veltra_edit/features/simulation/document_program.h"

#include <QGuiApplication>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

namespace veltra_edit::simulation {

namespace {

// Screen pixels per millimetre at zoom 1; each conversion between pixels and millimetres uses this
// times _zoom.
constexpr double _pixelsPerMm = 10;
// Paths with more vertices than this take longer than a frame to paint.
constexpr size_t _liveVertexLimit = 150000;

}  // namespace

// The tool list reaches only the milling machine; for turning it is ignored.
std::unique_ptr<::gcode::VM> makeMachine(MachineType type, const std::vector<::gcode::Tool> &tools,
                                       const settings::Tovel2 &s) {
    if (type == MachineType::turning) {
        ::gcode::TurningParam param;
        param.feedRate = ::gcode::FeedRate{6000};
        param.ignoreParamNotConsumed = s.ignoreParamNotConsumed;
        param.ignoreUnknownGCode = s.ignoreUnknownGCode;
        param.ignoreUnknownMCode = s.ignoreUnknownMCode;
        return std::make_unique<::gcode::TurningMachine>(param);
    }
    ::gcode::MillingParam param;
    param.feedRate = ::gcode::FeedRate{6000};
    param.tools = tools;
    param.ignoreParamNotConsumed = s.ignoreParamNotConsumed;
    param.ignoreUnknownGCode = s.ignoreUnknownGCode;
    param.ignoreUnknownMCode = s.ignoreUnknownMCode;
    return std::make_unique<::gcode::MillingMachine>(std::move(param));
}

// The default hooks must be in place before the closing _run(), which calls _hooks.settings().
Tovel2Controller::Tovel2Controller(code_editor::Controller &pane, MachineType type, Hooks hooks)
    : _pane(pane), _hooks(std::move(hooks)) {
    _machine.machineType = type;
    _plane = type == MachineType::turning ? Plane::zx : Plane::xy;
    if (!_hooks.settings) _hooks.settings = [] { return settings::currentTovel2(); };
    if (!_hooks.modifiers) _hooks.modifiers = [] { return QGuiApplication::queryKeyboardModifiers(); };
    // One shot per step, because _playStep() starts the timer again with the duration of each
    // move.
    _playTimer.setSingleShot(true);
    QObject::connect(&_playTimer, &QTimer::timeout, [this] { _playStep(); });
    _afterChangeHook = _pane.addAfterChangeListener([this] { _run(); }, _hooks.typingDelay);
    // An edit makes a running worker's result useless: stop it now instead
    // of letting it finish a program that no longer exists.
    _textHook = _pane.addTextChangeListener(
        [this](code_editor::TextOp, const code_editor::Position &, const code_editor::Position &,
               const std::optional<QString> &) {
            // _background is set only while a worker is in use. The state is closed here because a
            // stopped run is not taken through _finish(); the after-change listener starts the
            // next run once the typing delay is over.
            if (_background) {
                _stopBackground();
                _running = false;
                _progress.reset();
                _notify();
            }
        });
    _paneHook = _pane.addListener([this] { _onPaneChanged(); });
    // Recorded before any pane notification, so that the first one is passed on only if the active
    // lines really changed.
    _lastActive = activeLine();
    _run();
}

Tovel2Controller::~Tovel2Controller() { dispose(); }

// May be called before the destructor, which then finds nothing left to do.
void Tovel2Controller::dispose() {
    if (_disposed) return;
    // Set first, so that the steps below no longer reach the listeners; the error mark is still
    // taken off the document, which belongs to the pane.
    _disposed = true;
    *_alive = false;
    _playTimer.stop();
    _stopBackground();
    _clearLineError();
    if (_afterChangeHook) _pane.removeAfterChangeListener(_afterChangeHook);
    if (_textHook) _pane.removeTextChangeListener(_textHook);
    if (_paneHook) _pane.removeListener(_paneHook);
    // Zero stands for no hook, as in the tests above.
    _afterChangeHook = _textHook = _paneHook = 0;
    _listeners = {};
    releaseOffThread(std::move(_result));
}

void Tovel2Controller::_notify() {
    if (!_disposed) _listeners.notify();
}

void Tovel2Controller::_stopBackground() {
    if (_background) _background->cancel();
    _background.reset();
}

void Tovel2Controller::_clearLineError() {
    // Lines may have been deleted since the mark was set; an index past the end is only forgotten.
    const bool marked = _errorLine && *_errorLine < _pane.lineCount();
    if (marked) _pane.document().setLineError(*_errorLine, std::nullopt);
    _errorLine.reset();
    // A line's mark is an annotation the document does not announce: the
    // pane's views repaint when the pane tells them.
    if (marked && !_disposed) _pane.notifyListeners();
}

// Does nothing while a run is in progress, so repeated calls do not restart it.
void Tovel2Controller::forceUpdate() {
    if (!_running) _run();
}

// No type means milling. The plane goes back to the default of the machine, so one chosen with
// setPlane() is lost.
void Tovel2Controller::setMachineType(std::optional<MachineType> type) {
    _machine = MachineSettings{type.value_or(MachineType::milling)};
    _plane = _machine.machineType == MachineType::turning ? Plane::zx : Plane::xy;
    _run();
    _notify();
}

void Tovel2Controller::setPlane(Plane plane) {
    if (plane == _plane) return;
    _plane = plane;
    // A full run is needed because the path is projected on the plane while it is built.
    _run();
}

void Tovel2Controller::setTools(std::vector<::gcode::Tool> tools) {
    _tools = std::move(tools);
    _notify();
    _run();
}

// With a worker running, this sets the same end state that _finish() sets for a cancelled outcome.
// Without one the request is only recorded, and the next _run() clears it.
void Tovel2Controller::setCancelRequested(bool value) {
    _cancelRequested = value;
    if (value && _background) {
        _stopBackground();
        _cancelled = true;
        _running = false;
        _progress.reset();
        _cancelRequested = false;
    }
    _notify();
}

// Any earlier worker and error mark are dropped first. A long program returns from here with
// _running still true; a short one has passed through _finish() by then.
void Tovel2Controller::_run() {
    if (_disposed) return;
    _stopBackground();
    _clearLineError();
    _error.reset();
    _running = true;
    _progress.reset();
    _cancelRequested = false;
    _cancelled = false;
    _notify();

    // Read for each run, so changed settings take effect at the next one.
    const settings::Tovel2 s = _hooks.settings();
    std::unique_ptr<::gcode::VM> vm = makeMachine(_machine.machineType, _tools, s);
    const int n = _pane.lineCount();
    // A program of exactly inPlaceLimit lines still runs in place.
    if (n > _hooks.inPlaceLimit) {
        // A pointer per block of lines; the worker makes the texts.
        std::shared_ptr<const code_editor::LineStore> lines = _pane.document().snapshot();
        // The callbacks hold this shared flag and test it before touching the controller, which
        // may be gone when they arrive.
        auto alive = _alive;
        _background = BackgroundRun::start(
            std::move(vm), [lines](std::stop_token stop) { return programOf(*lines, stop); }, _plane,
            [this, alive](double fraction) {
                if (!*alive) return;
                _progress = fraction * 100;
                _notify();
            },
            // An error's report reads the lines that were run from the
            // snapshot, not from the worker's copy, which it frees.
            [this, alive, lines](RunOutcome outcome) {
                if (!*alive) return;
                // Cleared before _finish() notifies, so that listeners do not find a worker that
                // has already ended.
                _background.reset();
                _finish(std::move(outcome), lines);
            },
            _lastEnded);
        // Kept outside _background, which is reset on cancel and at the end, so that it can be
        // handed to the next start.
        _lastEnded = _background->ended();
        return;
    }
    ::gcode::Program program;
    program.lines.reserve(n);
    _pane.document().getAllLines().forEach(
        [&](int, const code_editor::FileLine &line) { program.lines.append(lineText(line)); });
    RunOutcome outcome = interpret(*vm, program, _plane);
    // Only an error report needs the lines, so a successful run takes no snapshot.
    std::shared_ptr<const code_editor::LineStore> run = outcome.failure ? _pane.document().snapshot() : nullptr;
    _finish(std::move(outcome), std::move(run));
}

// Exactly one branch applies. Cancellation and failure leave _result alone, so the view keeps the
// path of the last run that succeeded.
void Tovel2Controller::_finish(RunOutcome outcome, std::shared_ptr<const code_editor::LineStore> lines) {
    if (outcome.cancelled) {
        _cancelled = true;
    } else if (outcome.failure) {
        _error = Tovel2Error{outcome.failure->message, std::nullopt, RunLines(std::move(lines)), outcome.failure->line};
        // A failure may have no line, or one past the present end of the document; the error is
        // then stored without marking a line.
        if (outcome.failure->line && *outcome.failure->line < _pane.lineCount()) {
            _errorLine = outcome.failure->line;
            _pane.document().setLineError(*_errorLine, outcome.failure->message);
            _pane.notifyListeners();
        }
        spdlog::info("Simulation stopped at line {}: {}", outcome.failure->line.value_or(-1) + 1,
                     outcome.failure->message.toStdString());
    } else if (outcome.result) {
        releaseOffThread(std::exchange(_result, std::move(outcome.result)));
        // A path of exactly the limit is still drawn live.
        _drawMode = _result->path->vertices().size() > _liveVertexLimit ? Tovel2DrawMode::record : Tovel2DrawMode::live;
        // Hits and a selection name lines of the old text.
        _currentHits.reset();
        _selection.reset();
    }
    _running = false;
    _progress.reset();
    _cancelRequested = false;
    _notify();
}

// The program's box, whatever plane is drawn; zooming and centring use _viewBox() instead.
std::optional<::gcode::BoundaryBox> Tovel2Controller::boundaryBox() const {
    if (!_result) return std::nullopt;
    return _result->boundaryBox;
}

std::optional<::gcode::BoundaryBox> Tovel2Controller::_viewBox() const {
    if (!_result) return std::nullopt;
    // The drawn plane's extent; in XY that is the program's box (the path
    // leaves out the first move as the box does).
    if (_result->path->empty()) return _result->boundaryBox.normalize();
    const QRectF r = _result->path->bounds();
    ::gcode::BoundaryBox b;
    b.left = r.left();
    b.right = r.right();
    // The path's rectangle holds the smallest Y as its top. With Y from -5 to 20, r.top() is -5
    // and becomes the bottom of the box.
    b.bottom = r.top();
    b.top = r.bottom();
    return b;
}

void Tovel2Controller::setOffset(QPointF offset) {
    // The first offset ever set is remembered as the home position that the moveToCenter methods
    // return to. Listeners are not told here; the zoom methods notify on their own.
    if (!_centerOffset) _centerOffset = offset;
    _offset = offset;
}

void Tovel2Controller::setInvertX(bool value) {
    _invertX = value;
    _notify();
}

void Tovel2Controller::setInvertY(bool value) {
    _invertY = value;
    _notify();
}

void Tovel2Controller::setOnlySelection(bool value) {
    _onlySelection = value;
    _notify();
}

bool Tovel2Controller::filter(Tovel2FilterType type) const {
    auto it = _filters.find(type);
    return it != _filters.end() && it->second;
}

// A filter without an entry counts as off, so its first toggle turns it on.
void Tovel2Controller::toggle(Tovel2FilterType type) {
    _filters[type] = !filter(type);
    _notify();
}

// Changes the zoom while keeping the model point under `focal` in place. Without a result or an
// offset there is nothing to hold on to, and the call is ignored.
void Tovel2Controller::updateZoom(QSizeF maximum, QPointF focal, double requested) {
    const auto box = _viewBox();
    if (!box || !_offset) return;
    const ::gcode::BoundaryBox b = box->normalize();
    // The smallest zoom allowed, where the box fills a third of the view in its tighter direction:
    // 900 pixels for a 30 mm box give 900 / (30 * 10 * 3) = 1, so zooms from 1 to 20 are accepted.
    const double fit = std::min(maximum.width() / ((b.right - b.left) * _pixelsPerMm * 3),
                                maximum.height() / ((b.top - b.bottom) * _pixelsPerMm * 3));
    const double zoom = std::clamp(requested, fit, 20 * fit);
    // A box without width and height makes the limits infinite; the zoom then stays as it was.
    if (!std::isfinite(zoom) || zoom <= 0) return;
    // Must use the old zoom. With focal 300, offset 100 and zoom going from 1 to 2, p is 200 and
    // the new offset -100, which puts the point back at -100 + 200 * 2 = 300.
    const QPointF p = (focal - *_offset) / _zoom;
    _zoom = zoom;
    setOffset(focal - p * zoom);
    _notify();
}

void Tovel2Controller::fit(QSizeF view) {
    const auto box = _viewBox();
    if (!box || view.isEmpty()) return;
    const ::gcode::BoundaryBox b = box->normalize();
    // A path that is flat in one direction would otherwise divide by zero.
    const double w = std::max(b.right - b.left, 1e-3), h = std::max(b.top - b.bottom, 1e-3);
    // Leaves a tenth of the view free in the tighter direction. A 30 x 40 mm box in 900 x 600
    // pixels gives min(3, 1.5) * 0.9 = 1.35.
    const double zoom = 0.9 * std::min(view.width() / (w * _pixelsPerMm), view.height() / (h * _pixelsPerMm));
    if (!std::isfinite(zoom) || zoom <= 0) return;
    _zoom = zoom;
    const QPointF centre((b.left + b.right) / 2, (b.top + b.bottom) / 2);
    // Gives the centre's distance in pixels from the model origin. toScreen() reads _zoom, so the
    // new zoom has to be stored before this.
    const QPointF onScreen = toScreen(centre) - _offset.value_or(QPointF());
    setOffset(QPointF(view.width() / 2, view.height() / 2) - onScreen);
    _notify();
}

void Tovel2Controller::moveToCenterOrigin(bool notify) {
    if (!_centerOffset) _centerOffset = QPointF(0, 0);
    _offset = _centerOffset;
    if (notify) _notify();
}

// Keeps the zoom and moves only the offset. Without a box or a home position it falls back to the
// origin.
void Tovel2Controller::moveToCenterBoundaryBox(bool notify) {
    const auto box = _viewBox();
    if (!box || !_centerOffset) {
        moveToCenterOrigin(notify);
        return;
    }
    const ::gcode::BoundaryBox b = box->normalize();
    const double cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
    const double sx = _invertX ? -1 : 1, sy = _invertY ? -1 : 1;
    // Solves toScreen() for the offset that puts the box centre on the home position; the signs
    // must change together with those in toScreen().
    _offset = QPointF(_centerOffset->x() - sx * cx * _pixelsPerMm * _zoom,
                      _centerOffset->y() + sy * cy * _pixelsPerMm * _zoom);
    if (notify) _notify();
}

// Y is subtracted because screen Y grows downwards. At zoom 2 with offset (100,100), the model
// point (3,4) lands on (160,20).
QPointF Tovel2Controller::toScreen(QPointF model) const {
    const QPointF o = _offset.value_or(QPointF());
    const double k = _pixelsPerMm * _zoom;
    return {o.x() + (_invertX ? -1 : 1) * k * model.x(), o.y() - (_invertY ? -1 : 1) * k * model.y()};
}

// The exact inverse of toScreen(): (160,20) gives (3,4) again under the same zoom and offset.
// Change both together.
QPointF Tovel2Controller::toModel(QPointF screen) const {
    const QPointF o = _offset.value_or(QPointF());
    const double k = _pixelsPerMm * _zoom;
    return {(_invertX ? -1 : 1) * (screen.x() - o.x()) / k, -(_invertY ? -1 : 1) * (screen.y() - o.y()) / k};
}

void Tovel2Controller::setCurrentHits(std::optional<std::vector<int>> hits) {
    _currentHits = std::move(hits);
    _notify();
}

// Takes a point in model millimetres, as toModel() returns it. The tolerance is 5 pixels over 10 *
// zoom pixels a millimetre, so 0.25 mm at zoom 2.
void Tovel2Controller::updateHit(QPointF point) {
    if (!_result) return;
    // 5 screen pixels at any zoom.
    std::vector<int> hits = _result->path->hitTest(point, 0.5 / _zoom);
    if (!hits.empty()) {
        setCurrentHits(std::move(hits));
    } else if (_currentHits) {
        // Reached only when hits were shown before, so a pointer moving over empty space does not
        // notify each time.
        setCurrentHits(std::nullopt);
    }
}

// Control toggles each hit, Shift adds those not yet selected, and a plain call replaces the
// selection. With {4, 7} selected and hits {7, 9}, Control leaves {4, 9}. While there is no
// selection both keys act like a plain call.
void Tovel2Controller::selectHit() {
    const Qt::KeyboardModifiers mods = _hooks.modifiers();
    if ((mods & Qt::ControlModifier) && _selection) {
        for (int line : _currentHits.value_or(std::vector<int>{})) {
            auto it = std::find(_selection->begin(), _selection->end(), line);
            if (it != _selection->end()) _selection->erase(it);
            else _selection->push_back(line);
        }
    } else if ((mods & Qt::ShiftModifier) && _selection) {
        for (int line : _currentHits.value_or(std::vector<int>{}))
            if (std::find(_selection->begin(), _selection->end(), line) == _selection->end())
                _selection->push_back(line);
    } else {
        // Without hits this clears the selection.
        _selection = _currentHits;
        if (_currentHits && !_currentHits->empty()) {
            // Hits start with the latest line, so of several moves equally near the last one in
            // the program is shown.
            showLine(_currentHits->front());
            return;  // the pane's notification tells the listeners
        }
    }
    _notify();
}

void Tovel2Controller::goToLine(int line) {
    // The inner max keeps the upper bound at 0 or more; std::clamp is undefined when its bounds
    // are reversed.
    _pane.moveToEndLine(std::clamp(line, 0, std::max(0, _pane.lineCount() - 1)));
}

void Tovel2Controller::showLine(int line) {
    _pane.moveTo(std::clamp(line, 0, std::max(0, _pane.lineCount() - 1)), 0, std::nullopt, true);
    _notify();
}

// Both ends belong to the range; without a selection it is the cursor's line alone.
Tovel2Range Tovel2Controller::activeLine() const {
    const auto &selection = _pane.selection();
    if (selection.hasSelection()) {
        const auto start = selection.start(), end = selection.end();
        if (start && end) return {start->line(), end->line()};
    }
    const int line = _pane.cursor().position().line();
    return {line, line};
}

// The pointers lead into _result, so they must not be kept beyond the next run that replaces it.
std::vector<const ::gcode::Instruction *> Tovel2Controller::currentInstruction(size_t limit) const {
    std::vector<const ::gcode::Instruction *> out;
    if (!_result) return out;
    const Tovel2Range range = activeLine();
    // The text may have more lines than the result, which can come from an earlier state of the
    // document.
    const int last = std::min(range.end, _result->instructions.size() - 1);
    for (int line = std::max(0, range.start); line <= last && out.size() < limit; ++line)
        out.push_back(&_result->instructions.at(line));
    return out;
}

std::optional<QPointF> Tovel2Controller::toolPosition() const {
    if (!_result || _result->path->empty()) return std::nullopt;
    // Everything up to the end of the active range: the last vertex in it is where the tool
    // stands, so a line without a move shows the end of the move before it.
    const auto [first, last] = _result->path->lineSlice(0, activeLine().end);
    Q_UNUSED(first);
    if (last == 0) return std::nullopt;
    const PathVertex &v = _result->path->vertices()[last - 1];
    return QPointF(v.x, v.y);
}

std::optional<double> Tovel2Controller::toolDiameter() const {
    if (!_result || _machine.machineType != MachineType::milling) return std::nullopt;
    // Below the last interpreted line the tool of that last line still counts.
    const int line = std::min(activeLine().end, _result->instructions.size() - 1);
    if (line < 0) return std::nullopt;
    const auto *milling = dynamic_cast<const ::gcode::MillingInstruction *>(&_result->instructions.at(line));
    if (!milling || !milling->context().modal->tool) return std::nullopt;
    return milling->context().modal->tool->diameter;
}

void Tovel2Controller::_onPaneChanged() {
    const Tovel2Range active = activeLine();
    // Changes that leave the active lines as they were, such as the repaint asked for by
    // _clearLineError(), stop here.
    if (active == _lastActive) return;
    _lastActive = active;
    _notify();
}

std::optional<int> Tovel2Controller::nextMoveLine(int direction) const {
    if (!_result || _result->path->empty()) return std::nullopt;
    const auto &vertices = _result->path->vertices();
    const int cursor = _pane.cursor().position().line();
    if (direction > 0) {
        const auto [first, last] = _result->path->lineSlice(cursor + 1, std::numeric_limits<int>::max());
        Q_UNUSED(last);
        if (first >= vertices.size()) return std::nullopt;
        return vertices[first].line;
    }
    const auto [first, last] = _result->path->lineSlice(0, cursor - 1);
    Q_UNUSED(first);
    if (last == 0) return std::nullopt;
    return vertices[last - 1].line;
}

bool Tovel2Controller::step(int direction) {
    const std::optional<int> line = nextMoveLine(direction);
    if (!line) return false;
    showLine(*line);
    return true;
}

double Tovel2Controller::moveSeconds(int line) const {
    if (!_result || line < 0 || line >= int(_result->elapsed.size())) return 0;
    return _result->elapsed[line] - (line > 0 ? _result->elapsed[line - 1] : 0.0f);
}

// Lines past the end report the total time of the program.
double Tovel2Controller::elapsedSeconds(int line) const {
    if (!_result || _result->elapsed.empty() || line < 0) return 0;
    return _result->elapsed[std::min<size_t>(line, _result->elapsed.size() - 1)];
}

// Times count as known before the line in timeUnknownFrom and unknown from that line on; without a
// result nothing is reported as unknown.
bool Tovel2Controller::timeKnown(int line) const {
    return !_result || !_result->timeUnknownFrom || line < *_result->timeUnknownFrom;
}

void Tovel2Controller::play() {
    if (_playing) return;
    _playing = true;
    // Sent before the first step, because that step may find no further move and pause again at
    // once.
    _notify();
    _playStep();
}

void Tovel2Controller::pause() {
    if (!_playing) return;
    _playing = false;
    _playTimer.stop();
    _notify();
}

// Moves to the next line with a move and then waits for as long as that move takes; without a next
// move playback ends by itself.
void Tovel2Controller::_playStep() {
    if (!_playing || _disposed) return;
    if (!step(+1)) {
        pause();
        return;
    }
    // The move's own duration, within what keeps playback watchable: a
    // CAM program's 0.1 ms moves would otherwise show nothing, and a slow
    // approach would stall it.
    const double ms = moveSeconds(_pane.cursor().position().line()) * 1000;
    // A move of 0.1 ms is shown for 15 ms and one of 3 s for 1.5 s. A line with no time of its own
    // also gets 15 ms, so playback goes on.
    _playTimer.start(int(std::clamp(ms, 15.0, 1500.0)));
}

}  // namespace veltra_edit::simulation
