/*
 * Finds the first regular expression of a synchronisation configuration that the bounded engine
 * refuses, trying the split pattern before the point patterns in their order.
 */
#include "veltra_edit/features/sync/sync_config_check.h"

#include "veltra_edit/features/split_program/bounded_regex.h"

namespace veltra::gtools {

std::optional<QString> syncPointPatternError(const settings::SyncConfigPoint& point)
{
    // Values in other modes are not expressions and pass unexamined.
    if (point.syncMode != settings::SyncConfigPoint::regexMode)
        return std::nullopt;
    return BoundedRegex::validate(point.syncValue);
}

std::optional<QString> syncConfigPatternError(const settings::SyncConfig& config)
{
    if (config.splitMode == settings::SplitMode::regexCode)
        if (auto error = BoundedRegex::validate(config.splitValue))
            return error;
    for (const auto& p : config.points)
        if (auto error = syncPointPatternError(p))
            return error;
    return std::nullopt;
}

}  // namespace veltra::gtools
