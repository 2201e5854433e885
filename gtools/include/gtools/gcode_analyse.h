#pragma once

#include <QString>

#include <cstdint>
#include <cstddef>
#include <optional>
#include <vector>

namespace gtools {

// The result records of one analysis. Line conventions differ on purpose:
// program bounds and tool lines are 0-based indexes (used for navigation),
// variable references are 1-based line numbers (shown as they are).

struct MinMax {
    double min = 0;
    double max = 0;
    friend bool operator==(const MinMax&, const MinMax&) = default;
};

// Accumulates values of one address while a program is read.
struct MinMaxMut {
    std::optional<double> min;
    std::optional<double> max;

    void update(double x);
    std::optional<MinMax> toMinMax() const;
};

struct GCodeTool {
    QString name;  // "T" and its digits
    std::int64_t line = 0;  // 0-based
    friend bool operator==(const GCodeTool&, const GCodeTool&) = default;
};

struct GCodeVar {
    std::int64_t number = 0;
    std::vector<std::int64_t> lines;  // 1-based, one entry per reference
    QString name() const { return QStringLiteral("#") + QString::number(number); }
    friend bool operator==(const GCodeVar&, const GCodeVar&) = default;
};

struct GCodeAxis {
    QString letter;  // one of A B C X Y Z
    MinMax minMax;
    friend bool operator==(const GCodeAxis&, const GCodeAxis&) = default;
};

struct GCodeData {
    std::vector<GCodeAxis> axes;  // sorted by letter
    std::optional<MinMax> speed;
    std::optional<MinMax> feed;
    std::vector<GCodeTool> tools;  // in order of appearance
    std::vector<GCodeVar> vars;    // sorted by number
    friend bool operator==(const GCodeData&, const GCodeData&) = default;
};

struct GCodeProgram {
    QString number;  // "O1234" or ":1234"
    std::optional<QString> description;
    std::int64_t start = 0;      // header line index
    std::int64_t end = 0;        // exclusive
    std::int64_t lineCount = 0;  // end - start + 1 (one more than the lines)
    std::int64_t length = 0;     // UTF-16 code units, line ends included
    std::optional<GCodeData> data;

    // data is deliberately left out of equality and hash.
    friend bool operator==(const GCodeProgram& a, const GCodeProgram& b)
    {
        return a.number == b.number && a.description == b.description && a.start == b.start && a.end == b.end &&
               a.lineCount == b.lineCount && a.length == b.length;
    }
    std::size_t hash() const;
};

struct GCodeAnalyse {
    bool outdated = false;
    std::vector<GCodeProgram> programs;
};

}  // namespace gtools
