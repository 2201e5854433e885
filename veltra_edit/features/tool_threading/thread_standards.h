#pragma once

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace veltra_edit::threading {

// One offered pitch of a thread size. Millimetres; tpi is 0 for the metric
// and BA tables.
struct ThreadingData {
    double diameter = 0;
    double pitch = 0;
    double tpi = 0;
};

// A standard's sizes in display order: designation -> its rows (one per
// pitch; all rows of a designation share the diameter).
struct ThreadTable {
    std::vector<std::pair<QString, std::vector<ThreadingData>>> entries;

    QStringList designations() const;
    // nullptr for a designation the table does not hold.
    const std::vector<ThreadingData> *rows(const QString &designation) const;
};

// Process-wide constants, built on first use and never changed.
const ThreadTable &threadStandardM();
const ThreadTable &threadStandardMF();
const ThreadTable &threadStandardEGM();
const ThreadTable &threadStandardEGMF();
const ThreadTable &threadStandardUNC();
const ThreadTable &threadStandardUNF();
const ThreadTable &threadStandardUNEF();
const ThreadTable &threadStandardG();
const ThreadTable &threadStandardBSF();
const ThreadTable &threadStandardBSW();
const ThreadTable &threadStandardPG();
const ThreadTable &threadStandardBA();

} // namespace veltra_edit::threading
