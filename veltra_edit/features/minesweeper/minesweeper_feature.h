#pragma once

// The hidden minesweeper: no menu entry; opening a file named exactly
// "_minesweeper_.veltras" (in any folder) opens the game's tab instead, and
// the file is never read.

#include "veltra_edit/features/feature/feature.h"

namespace veltra_edit::minesweeper {

inline constexpr char triggerFileName[] = "_minesweeper_.veltras";

// Whether the last component of `path` (behind the last "/" or "\") is
// `name`, compared case-sensitively as a whole.
bool isTriggerFile(const QString &path, const QString &name);

class MinesweeperFeature : public Feature {
public:
    QCoro::Task<std::optional<OnOpenResult>> onOpen(QString path) override;
};

}  // namespace veltra_edit::minesweeper
