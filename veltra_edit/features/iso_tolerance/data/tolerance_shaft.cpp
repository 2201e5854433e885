/*
 * Supplies the limit deviations of shafts as one table, keyed by lower-case codes such as "h7".
 * The rows pair a letter and a span of grades with a set of size ranges, and buildTable, called
 * with hole set to false, fills in the deviations.
 */
#include "veltra_edit/features/iso_tolerance/data/tolerance_shaft.h"

namespace veltra_edit::iso_tolerance {

// Codes are matched exactly, case included: js6 is found here, JS6 in the bore table, and Js6 in
// neither.
const ToleranceTable &tolerancesShaft()
{
    using namespace iso286::keys;
    // The largest size belongs to the class, not to the letter: j5 to j7 use main500 but j8 has
    // firstOnly, so 4j8 is turned down as too large. A grade left out of the rows, such as j9, is
    // reported as an unknown code. Keep the spans of one letter apart when changing them, so that
    // each code has one set of ranges.
    static const ToleranceTable table = iso286::buildTable(
        {
            {"a", 9, 13, &split500},         {"b", 8, 13, &split500},         {"c", 8, 12, &split500},
            {"cd", 5, 10, &small},           {"d", 5, 6, &main500},           {"d", 7, 11, &main3150},
            {"d", 12, 13, &main500},         {"e", 5, 5, &main500},           {"e", 6, 10, &main3150},
            {"ef", 3, 10, &small},           {"f", 3, 3, &main50},            {"f", 4, 5, &main500},
            {"f", 6, 9, &main3150},          {"f", 10, 10, &main50},          {"fg", 3, 10, &small},
            {"g", 3, 3, &main50},            {"g", 4, 5, &main500},           {"g", 6, 8, &main3150},
            {"g", 9, 10, &main50},           {"h", 1, 16, &main3150},         {"h", 17, 18, &mainFrom6},
            {"js", 1, 16, &main3150},        {"js", 17, 18, &mainFrom6},      {"j", 5, 7, &main500},
            {"j", 8, 8, &firstOnly},         {"k", 3, 3, &main50},            {"k", 4, 5, &main500},
            {"k", 6, 13, &main3150},         {"m", 3, 3, &main50},            {"m", 4, 5, &main500},
            {"m", 6, 7, &main3150},          {"m", 8, 9, &main50},            {"n", 3, 3, &main50},
            {"n", 4, 5, &main500},           {"n", 6, 7, &main3150},          {"n", 8, 9, &main50},
            {"p", 3, 3, &main50},            {"p", 4, 5, &main500},           {"p", 6, 8, &main3150},
            {"p", 9, 10, &main50},           {"r", 3, 3, &main50},            {"r", 4, 5, &middleSplit500},
            {"r", 6, 8, &middleSplit3150},   {"r", 9, 10, &main50},           {"s", 3, 3, &main50},
            {"s", 4, 5, &middleSplit500},    {"s", 6, 8, &middleSplit3150},   {"s", 9, 9, &middleSplit500},
            {"s", 10, 10, &main50},          {"t", 5, 5, &t500},              {"t", 6, 7, &tLong},
            {"t", 8, 8, &t500},              {"u", 5, 5, &u500},              {"u", 6, 8, &u3150},
            {"u", 9, 9, &u500},              {"v", 5, 8, &vLong},             {"x", 5, 10, &xLong},
            {"y", 6, 8, &yLong},             {"y", 9, 10, &yShort},           {"z", 6, 11, &xLong},
            {"za", 6, 11, &xLong},           {"zb", 7, 11, &xLong},           {"zc", 7, 11, &xLong},
        },
        false);
    return table;
}

} // namespace veltra_edit::iso_tolerance
