#pragma once

#include <QHashFunctions>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>

namespace code_editor {

// A place in a document: 0-based line and column, columns counting UTF-16
// code units. The column equal to the line's length is the place after its
// last character. `expectedColumn` is what vertical cursor moves try to come
// back to; it never takes part in ordering, equality or hashing.
// Immutable by convention: every change goes through copyWith/clone.
class Position {
public:
    constexpr Position() = default;
    constexpr Position(int line, int column) : line_(line), column_(column) {}

    constexpr int line() const { return line_; }
    constexpr int column() const { return column_; }
    constexpr const std::optional<int>& expectedColumn() const { return expectedColumn_; }

    // A copy that always carries an expected column: the source's, else its column.
    Position clone() const;

    // Line and column are the given ones or this one's. The expected column is
    // absent when resetExpectedColumn is set; otherwise the given one, else
    // this one's, else this one's (old) column.
    Position copyWith(std::optional<int> line = std::nullopt,
                      std::optional<int> column = std::nullopt,
                      std::optional<int> expectedColumn = std::nullopt,
                      bool resetExpectedColumn = false) const;

    QString toString() const;

    friend constexpr bool operator==(const Position& a, const Position& b)
    {
        return a.line_ == b.line_ && a.column_ == b.column_;
    }
    friend constexpr bool operator<(const Position& a, const Position& b)
    {
        return a.line_ < b.line_ || (a.line_ == b.line_ && a.column_ < b.column_);
    }
    friend constexpr bool operator>(const Position& a, const Position& b) { return b < a; }
    friend constexpr bool operator<=(const Position& a, const Position& b) { return !(b < a); }
    friend constexpr bool operator>=(const Position& a, const Position& b) { return !(a < b); }

private:
    int line_ = 0;
    int column_ = 0;
    std::optional<int> expectedColumn_;
};

inline std::size_t qHash(const Position& p, std::size_t seed = 0) noexcept
{
    return qHashMulti(seed, p.line(), p.column());
}

} // namespace code_editor

template <>
struct std::hash<code_editor::Position> {
    std::size_t operator()(const code_editor::Position& p) const noexcept { return code_editor::qHash(p); }
};
