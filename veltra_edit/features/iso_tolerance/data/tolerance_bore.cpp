/*
 * Supplies the limit deviations of holes as one table, keyed by codes such as "H7". The rows only
 * state which grades and size ranges exist for each letter; the deviations come from buildTable,
 * called with hole set to true. A letter takes several rows where its set of size ranges changes
 * with the grade, and no code is covered by two rows.
 */
#include "veltra_edit/features/iso_tolerance/data/tolerance_bore.h"

namespace veltra_edit::iso_tolerance {

const ToleranceTable &tolerancesBore()
{
    using namespace iso286::keys;
    // Built inside the function, on the first call, because the key sets are extern vectors from
    // another source file: a table at namespace scope could be initialised before they are. Later
    // calls return the same object, so references into it stay good. As an example of the rows,
    // {"T", 5, 5, &tShort} stands for T5 alone and {"T", 6, 8, &tLong} for T6, T7 and T8.
    static const ToleranceTable table = iso286::buildTable(
        {
            {"A", 9, 13, &split500},        {"B", 8, 13, &split500},      {"C", 8, 13, &split500},
            {"CD", 6, 10, &small},          {"D", 6, 13, &main3150},      {"E", 5, 5, &main500},
            {"E", 6, 10, &main3150},        {"EF", 3, 10, &small},        {"F", 3, 4, &main50},
            {"F", 5, 5, &main500},          {"F", 6, 9, &main3150},       {"F", 10, 10, &main50},
            {"FG", 3, 10, &small},          {"G", 3, 4, &main50},         {"G", 5, 5, &main500},
            {"G", 6, 8, &main3150},         {"G", 9, 10, &main50},        {"H", 1, 16, &main3150},
            {"H", 17, 18, &mainFrom6},      {"JS", 1, 16, &main3150},     {"JS", 17, 18, &mainFrom6},
            {"J", 6, 8, &main500},          {"J", 9, 9, &main3150},       {"K", 3, 4, &main50},
            {"K", 5, 5, &main500},          {"K", 6, 8, &main3150},       {"K", 9, 10, &firstOnly},
            {"M", 3, 4, &main50},           {"M", 5, 5, &main500},        {"M", 6, 8, &main3150},
            {"M", 9, 10, &main50},          {"N", 3, 4, &main50},         {"N", 5, 5, &main500},
            {"N", 6, 9, &main3150},         {"N", 10, 11, &main500},      {"P", 3, 4, &main50},
            {"P", 5, 5, &main500},          {"P", 6, 9, &main3150},       {"P", 10, 10, &main50},
            {"R", 3, 4, &main50},           {"R", 5, 5, &middleSplit500}, {"R", 6, 8, &middleSplit3150},
            {"R", 9, 10, &main50},          {"S", 3, 4, &main50},         {"S", 5, 5, &middleSplit500},
            {"S", 6, 8, &middleSplit3150},  {"S", 9, 9, &middleSplit500}, {"S", 10, 10, &main50},
            {"T", 5, 5, &tShort},           {"T", 6, 8, &tLong},          {"U", 5, 5, &uShort},
            {"U", 6, 8, &u3150},            {"U", 9, 10, &u500},          {"V", 5, 5, &vShort},
            {"V", 6, 8, &vLong},            {"X", 5, 5, &xShort},         {"X", 6, 9, &xLong},
            {"X", 10, 10, &xShort},         {"Y", 6, 8, &yLong},          {"Y", 9, 10, &yShort},
            {"Z", 6, 6, &xShort},           {"Z", 7, 11, &xLong},         {"ZA", 6, 6, &xShort},
            {"ZA", 7, 11, &xLong},          {"ZB", 7, 11, &xLong},        {"ZC", 7, 11, &xLong},
        },
        true);
    return table;
}

} // namespace veltra_edit::iso_tolerance
