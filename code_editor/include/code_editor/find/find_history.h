#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace code_editor {

// The recent search texts of the whole process, newest first, no two equal,
// at most 10; in memory only. UI thread only (no locking).
class FindHistory {
public:
    static constexpr int maxEntries = 10;

    static FindHistory& instance();

    QStringList history() const { return entries_; }
    std::optional<QString> lastSearch() const;
    // Ignores an empty text; moves an existing one to the front.
    void addToHistory(const QString& text);
    void deleteEntry(const QString& text);
    // For tests and the script driver, which start from a known state.
    void clear() { entries_.clear(); }

private:
    QStringList entries_;
};

} // namespace code_editor
