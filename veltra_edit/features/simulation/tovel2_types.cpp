/*
 * Gives access to the lines of a run's program and describes the six display filters. One static
 * table, in the order of Tovel2FilterType, supplies a filter's default and the conditions under
 * which it can be used, while the labels come from the current translation.
 */
#include "veltra_edit/features/simulation/tovel2_types.h"

#include "code_editor/file/line_store.h"
#include "veltra_edit/features/simulation/document_program.h"
#include "veltra_edit/i18n/strings.g.h"

#include <stdexcept>

namespace veltra_edit::simulation {

RunLines::RunLines(std::shared_ptr<const code_editor::LineStore> lines) : _lines(std::move(lines)) {}

int RunLines::size() const { return _lines ? _lines->size() : 0; }

QString RunLines::at(int line) const {
    // Without a store size() is 0, so this check rejects every line before _lines is dereferenced.
    if (line < 0 || line >= size()) throw std::out_of_range("RunLines::at: no such line");
    return lineText(_lines->at(line));
}

QString toString(Tovel2DrawMode mode) {
    return mode == Tovel2DrawMode::live ? QStringLiteral("Tovel2DrawMode.live") : QStringLiteral("Tovel2DrawMode.record");
}

const std::array<FilterInfo, 6> &filterInfos() {
    // The flags are, in order: on by default, usable while only the selection shows, usable in
    // record mode. The boundaryBox filter, for instance, starts off and cannot be used in record
    // mode.
    static const std::array<FilterInfo, 6> infos{{
        {Tovel2FilterType::origins, "features.tovel2.filters.origins", true, true, true},
        {Tovel2FilterType::axis, "features.tovel2.filters.axis", true, true, true},
        {Tovel2FilterType::boundaryBox, "features.tovel2.filters.boundaryBox", false, true, false},
        {Tovel2FilterType::fast, "features.tovel2.filters.fast", true, false, true},
        {Tovel2FilterType::mill, "features.tovel2.filters.mill", true, false, true},
        {Tovel2FilterType::selection, "features.tovel2.filters.selection", true, false, false},
    }};
    return infos;
}

// The type's value is the index, so a new filter needs the same position in the enum and in the
// table.
const FilterInfo &filterInfo(Tovel2FilterType type) { return filterInfos()[static_cast<size_t>(type)]; }

QString filterLabel(Tovel2FilterType type) {
    const auto &f = i18n::t().features.tovel2.filters;
    switch (type) {
    case Tovel2FilterType::origins: return f.origins;
    case Tovel2FilterType::axis: return f.axis;
    case Tovel2FilterType::boundaryBox: return f.boundaryBox;
    case Tovel2FilterType::fast: return f.fast;
    case Tovel2FilterType::mill: return f.mill;
    case Tovel2FilterType::selection: return f.selection;
    }
    return {};
}

FilterMap defaultFilters() {
    FilterMap map;
    for (const FilterInfo &f : filterInfos()) map[f.type] = f.defaultOn;
    return map;
}

}  // namespace veltra_edit::simulation
