#pragma once

#include <array>
#include <map>
#include <optional>
#include <vector>

#include <QString>

namespace veltra_edit::iso_tolerance {

// Limit deviations of one size range in micrometres: upper first, lower second.
using ToleranceCell = std::array<double, 2>;
// Upper limit (mm, inclusive) of a nominal-size range -> its cell.
using SizeRangeMap = std::map<int, ToleranceCell>;
// Class code ("H7", "js6") -> its ranges.
using ToleranceTable = std::map<QString, SizeRangeMap>;

// The ISO 286-1 system from which both tables are built: the standard
// tolerance grades IT1-IT18 and the fundamental deviations of shafts. Hole
// deviations are derived from the shaft ones by the standard's general and
// special rules. All values are micrometres; a size range is named by its
// upper limit in millimetres, the key of the tables.
namespace iso286 {

// IT value of grade (1..18) for the main size step that holds the range
// ending at key (intermediate steps share their main step's value).
double standardTolerance(int grade, int key);

// Fundamental deviation of a shaft letter ("a".."zc", lower case) for the
// range ending at key: es for a..h, ei for j..zc. For j and k the value
// depends on the grade. Absent where the standard gives none.
std::optional<double> shaftDeviation(const QString &letter, int grade, int key);

// Limit deviations of shaft and hole classes; absent outside the standard.
std::optional<ToleranceCell> shaftCell(const QString &letter, int grade, int key);
std::optional<ToleranceCell> holeCell(const QString &letter, int grade, int key);

// One run of codes that share a key set: letters with grades from..to.
struct CodeRun {
    const char *letter;
    int from;
    int to;
    const std::vector<int> *keys;
};

ToleranceTable buildTable(const std::vector<CodeRun> &runs, bool hole);

namespace keys {
extern const std::vector<int> main3150;
extern const std::vector<int> mainFrom6;
extern const std::vector<int> main500;
extern const std::vector<int> main50;
extern const std::vector<int> small;
extern const std::vector<int> firstOnly;
extern const std::vector<int> split500;
extern const std::vector<int> middleSplit500;
extern const std::vector<int> middleSplit3150;
extern const std::vector<int> tShort;
extern const std::vector<int> t500;
extern const std::vector<int> tLong;
extern const std::vector<int> uShort;
extern const std::vector<int> u500;
extern const std::vector<int> u3150;
extern const std::vector<int> vShort;
extern const std::vector<int> vLong;
extern const std::vector<int> xShort;
extern const std::vector<int> xLong;
extern const std::vector<int> yShort;
extern const std::vector<int> yLong;
} // namespace keys

} // namespace iso286
} // namespace veltra_edit::iso_tolerance
