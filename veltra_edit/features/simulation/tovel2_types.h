#pragma once

// The small values the simulation's controller, drawing and view share.

#include <QString>
#include <QStringList>

#include <array>
#include <map>
#include <memory>
#include <optional>

namespace code_editor {
class LineStore;
}

namespace veltra_edit::simulation {

enum class MachineType { milling, turning };

struct MachineSettings {
    MachineType machineType = MachineType::milling;
};

// How the tool path reaches the screen: painted from the path in each
// render (live), or, for paths too large to paint within a frame, from an
// image rendered on a worker and scaled meanwhile (record).
enum class Tovel2DrawMode { live, record };
// "Tovel2DrawMode.live" / "Tovel2DrawMode.record".
QString toString(Tovel2DrawMode mode);

enum class Tovel2ErrorType { interpreter, drawer };

// The lines of a program as it was run, read from the frozen snapshot of
// the document that the run read (a pointer per block, its lines shared
// with the document): an error keeps them for its report until the next
// run, and a copy of every line of a long program would outweigh the
// document itself. UI thread only.
class RunLines {
public:
    explicit RunLines(std::shared_ptr<const code_editor::LineStore> lines);
    int size() const;
    // Raises std::out_of_range outside [0, size()).
    QString at(int line) const;

private:
    std::shared_ptr<const code_editor::LineStore> _lines;
};

struct Tovel2Error {
    QString message;
    std::optional<QString> stackTrace;
    std::optional<RunLines> lines;  // the program as it was run
    std::optional<int> line;           // 0-based
};

// The active line range of the editor, both ends inclusive, 0-based.
struct Tovel2Range {
    int start = 0;
    int end = 0;
    friend bool operator==(const Tovel2Range &, const Tovel2Range &) = default;
};

// The six display filters, in their fixed order.
enum class Tovel2FilterType { origins, axis, boundaryBox, fast, mill, selection };

struct FilterInfo {
    Tovel2FilterType type;
    const char *labelKey;
    bool defaultOn;
    bool enabledWithOnlySelection;
    bool enabledInRecordMode;
};

const std::array<FilterInfo, 6> &filterInfos();
const FilterInfo &filterInfo(Tovel2FilterType type);
// The label in the current language.
QString filterLabel(Tovel2FilterType type);

using FilterMap = std::map<Tovel2FilterType, bool>;
FilterMap defaultFilters();

}  // namespace veltra_edit::simulation
