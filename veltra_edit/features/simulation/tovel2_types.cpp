#include "veltra_edit/features/simulation/tovel2_types.h"

#include "veltra_edit/i18n/strings.g.h"

namespace veltra_edit::simulation {

QString toString(Tovel2DrawMode mode) {
    return mode == Tovel2DrawMode::live ? QStringLiteral("Tovel2DrawMode.live") : QStringLiteral("Tovel2DrawMode.record");
}

const std::array<FilterInfo, 6> &filterInfos() {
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
