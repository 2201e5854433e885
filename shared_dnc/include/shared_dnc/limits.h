#pragma once

// Bounds on what a list of the server may hold before it is refused, far
// above what any shop runs (a few hundred machines, a few thousand programs
// per folder). A server that answers beyond them is broken or hostile: the
// list says so instead of trying to show it.

#include <QString>

#include <cstddef>
#include <stdexcept>

namespace shared_dnc {

inline constexpr std::size_t maxMachines = 10'000;
inline constexpr std::size_t maxFolderEntries = 200'000;
inline constexpr std::size_t maxQueueElements = 100'000;

// A list refused for its size; what() is the user's message (UTF-8).
class TooLarge : public std::runtime_error {
public:
    explicit TooLarge(const QString &message) : std::runtime_error(message.toStdString()), _message(message) {}
    const QString &message() const { return _message; }

private:
    QString _message;
};

QString tooManyMachinesText(std::size_t count);
QString tooManyEntriesText(std::size_t count);
QString tooManyElementsText(std::size_t count);

}  // namespace shared_dnc
