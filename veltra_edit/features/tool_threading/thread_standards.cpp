/*
 * Walks a table's entries in display order, copying out designations or finding one; lookup
 * matches the whole string, the first hit wins, and the returned pointer refers into the table.
 */
#include "veltra_edit/features/tool_threading/thread_standards.h"

namespace veltra_edit::threading {

QStringList ThreadTable::designations() const
{
    QStringList out;
    out.reserve(static_cast<qsizetype>(entries.size()));
    for (const auto &entry : entries) {
        out.append(entry.first);
    }
    return out;
}

const std::vector<ThreadingData> *ThreadTable::rows(const QString &designation) const
{
    for (const auto &entry : entries) {
        if (entry.first == designation) {
            return &entry.second;
        }
    }
    return nullptr;
}

} // namespace veltra_edit::threading
