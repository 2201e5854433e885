#pragma once

// The order in which the explorer shows entries, and the readable form of a
// file size. Both decide what the user sees, so they follow fixed rules
// rather than the platform's collation.

#include "explorer/explorer_model.h"

#include <QString>

#include <vector>

namespace explorer {

// Natural order of two texts, code unit by code unit, with runs of digits
// compared as numbers ("a2" < "a10", "file10" < "file010"). Negative when a
// comes first.
int naturalCompare(const QString &a, const QString &b);

struct SortFileItem {
    // Directories first; within a kind by the natural order of the paths'
    // final segments in lower case (not by the displayed name).
    static void naturalSort(std::vector<EntityPtr> &entries);
};

struct SizeFormat {
    // "0" below one byte; otherwise in Kio (also below 1024 bytes), Mio,
    // Gio or Tio with at most one decimal, under the default number locale.
    static QString readableFileSize(qint64 size);
};

}  // namespace explorer
