/*
 * Returns the first error BoundedRegex reports for a configuration's patterns, or nothing; texts
 * of modes other than regex are not looked at.
 */
#include "gtools/sync_config_check.h"

#include "gtools/bounded_regex.h"

namespace gtools {

std::optional<QString> syncPointPatternError(const gtools::SyncConfigPoint& point)
{
    if (point.syncMode != gtools::SyncConfigPoint::regexMode)
        return std::nullopt;
    return BoundedRegex::validate(point.syncValue);
}

// The split pattern goes first, then the points in order; one error ends the search.
std::optional<QString> syncConfigPatternError(const gtools::SyncConfig& config)
{
    if (config.splitMode == gtools::SplitMode::regexCode)
        if (auto error = BoundedRegex::validate(config.splitValue))
            return error;
    for (const auto& p : config.points)
        if (auto error = syncPointPatternError(p))
            return error;
    return std::nullopt;
}

}  // namespace gtools
