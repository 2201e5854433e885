#pragma once

// The tool path of one interpreter result, flattened for drawing and hit
// tests: straight moves as one vertex each, arcs as chords within 5 µm of
// the circle. A value built once per run (on the run's worker for long
// programs) and shared read-only between the view and its render worker.
//
// Invariants: vertex lines never decrease, so the vertices of a line range
// are one contiguous slice; a vertex with `penDown` false only moves the pen
// (the start of a move that does not continue the previous one). The first
// positional move of a program (from the interpreter's start position) is
// left out, as the drawing never shows it.
//
// Cost: 16 bytes a vertex; levels of detail are made on first use, each at
// most as large as the full path, and kept for the path's life (thread-safe).
// A long program's path is built on a few cores.

#include "gcode/vm.h"

#include <QPointF>
#include <QRectF>

#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

namespace veltra_edit::simulation {

enum class MoveKind : std::uint8_t { rapid, feed, arc };

// The plane the path is drawn in, as (horizontal, vertical) axes: XY for
// milling, ZX for a lathe (Z along the spindle, X the radius).
enum class Plane : std::uint8_t { xy, zx, yz };

struct PathVertex {
    float x = 0;
    float y = 0;
    std::int32_t line = 0;
    MoveKind kind = MoveKind::feed;
    bool penDown = true;
};

class ToolPath {
public:
    // Raises the arc geometry errors of the interpreter (InstructionException)
    // and RunCancelled when `stop` is requested.
    // Arcs are flattened in their own plane, as the interpreter computes
    // them (XY on the mill, ZX on the lathe), over their whole sweep, with
    // the third axis running linearly along them; every point is then
    // projected on `plane`.
    // A long program is cut into `parts` built side by side (0: as many as
    // the cores and the program's length make worth it); the result is the
    // same for every count.
    static std::shared_ptr<const ToolPath> build(const ::gcode::ProgramMap &map, Plane plane = Plane::xy,
                                                 std::stop_token stop = {}, int parts = 0);

    const std::vector<PathVertex> &vertices() const { return _vertices; }
    bool empty() const { return _vertices.empty(); }
    Plane plane() const { return _plane; }
    // Millimetres, vertical axis up; an empty rectangle without vertices.
    QRectF bounds() const { return _bounds; }

    // The path simplified so that no drawn point is further than `tolerance`
    // millimetres from the full path (the size of a screen pixel when
    // drawing). Below the finest level the full path itself.
    const std::vector<PathVertex> &levelOfDetail(double tolerance) const;

    // The slice [first, last) of vertices whose lines lie in [fromLine, toLine].
    std::pair<size_t, size_t> lineSlice(int fromLine, int toLine) const;

    // The lines of the moves nearest `point` (mm, Y up) within `tolerance`
    // mm. Distances are compared rounded to 1/100 mm; equal ones all count,
    // the later line first. Empty when nothing is that near.
    std::vector<int> hitTest(QPointF point, double tolerance) const;

private:
    friend class ToolPathBuilder;
    // The vertices of a run of instructions, drawn as if the pen started
    // lifted, and their extent.
    struct _Piece {
        std::vector<PathVertex> vertices;
        double minX = 0, maxX = 0, minY = 0, maxY = 0;
    };
    // `skipped`: index of the program's first positional move in the
    // span, or past its end.
    static _Piece _buildPiece(std::span<const ::gcode::Instruction *const> instructions, size_t skipped, Plane plane,
                              const std::stop_token &stop);
    // The path of the pieces of a program in order.
    static std::shared_ptr<const ToolPath> _join(std::vector<_Piece> pieces, Plane plane);

    std::vector<PathVertex> _vertices;
    QRectF _bounds;
    Plane _plane = Plane::xy;
    mutable std::mutex _levelsMutex;
    mutable std::map<int, std::unique_ptr<std::vector<PathVertex>>> _levels;
};

// The tool path of a run built while the run goes: the run hands over its
// finished instructions (VM::LinesCallback) and each slice is flattened on
// a thread of its own, a few at a time, so that when the run ends only the
// last slice and the join are left. The same path as ToolPath::build.
//
// Threading: add() on the run's thread, finish() on any one thread after
// the run; the slices must stay valid until finish() returned or the
// builder is destroyed (which waits for the slices in progress).
class ToolPathBuilder {
public:
    explicit ToolPathBuilder(Plane plane, std::stop_token stop = {});
    ~ToolPathBuilder();
    ToolPathBuilder(const ToolPathBuilder &) = delete;
    ToolPathBuilder &operator=(const ToolPathBuilder &) = delete;

    void add(std::span<const ::gcode::Instruction *const> slice);
    // The path of all slices added; raises the error of the earliest slice
    // that failed (arc geometry, RunCancelled).
    std::shared_ptr<const ToolPath> finish();

private:
    Plane _plane;
    std::stop_token _stop;
    bool _firstMoveFound = false;
    std::vector<std::future<ToolPath::_Piece>> _pieces;
    size_t _joined = 0;  // the pieces already waited for, from the front
};

// A rapid move (G0, turning G0).
bool isRapid(const ::gcode::Instruction &instruction);

// The distance of p from the segment a-b (its start when a == b).
double distancePointToLine(QPointF p, QPointF a, QPointF b);

}  // namespace veltra_edit::simulation
