// Generated once from the size lists; the numbers are exact decimal literals,
// never converted from inches, so that they equal the drill tables' keys.
#include "veltra_edit/features/tool_threading/thread_standards.h"

namespace veltra_edit::threading {

// Built on the first call as a function-local static: the language guarantees a single
// initialisation even when threads race, and the initialiser of a global in another source file
// can call this without depending on link order. Each size has one row, and the number in its
// designation is the diameter. Pitch does not rise steadily with diameter (2.2 has 0.45, 2.3 has
// 0.4, 2.5 has 0.45 again), so it has to be looked up rather than interpolated.
const ThreadTable &threadStandardM()
{
    // The outer braces initialise the ThreadTable and the next pair its entries vector. An entry
    // is a designation plus a braced list of rows, and a row is filled by position as diameter,
    // pitch, tpi, so two swapped numbers would still compile. {8, 1.25, 0} is an 8 mm diameter
    // with a 1.25 mm pitch. The asterisk in "*1" to "*1.4" belongs to the key: rows("*1.2") finds
    // the 1.2 mm size, while rows("1.2") returns nullptr.
    static const ThreadTable table{{
        {QString::fromUtf16(u"0.3"), {{0.3, 0.08, 0}}},
        {QString::fromUtf16(u"0.35"), {{0.35, 0.09, 0}}},
        {QString::fromUtf16(u"0.4"), {{0.4, 0.1, 0}}},
        {QString::fromUtf16(u"0.5"), {{0.5, 0.125, 0}}},
        {QString::fromUtf16(u"0.6"), {{0.6, 0.15, 0}}},
        {QString::fromUtf16(u"0.7"), {{0.7, 0.175, 0}}},
        {QString::fromUtf16(u"0.8"), {{0.8, 0.2, 0}}},
        {QString::fromUtf16(u"0.9"), {{0.9, 0.225, 0}}},
        {QString::fromUtf16(u"*1"), {{1, 0.25, 0}}},
        {QString::fromUtf16(u"*1.1"), {{1.1, 0.25, 0}}},
        {QString::fromUtf16(u"*1.2"), {{1.2, 0.25, 0}}},
        {QString::fromUtf16(u"*1.4"), {{1.4, 0.3, 0}}},
        {QString::fromUtf16(u"1.6"), {{1.6, 0.35, 0}}},
        {QString::fromUtf16(u"1.7"), {{1.7, 0.35, 0}}},
        {QString::fromUtf16(u"1.8"), {{1.8, 0.35, 0}}},
        {QString::fromUtf16(u"2"), {{2, 0.4, 0}}},
        {QString::fromUtf16(u"2.2"), {{2.2, 0.45, 0}}},
        {QString::fromUtf16(u"2.3"), {{2.3, 0.4, 0}}},
        {QString::fromUtf16(u"2.5"), {{2.5, 0.45, 0}}},
        {QString::fromUtf16(u"2.6"), {{2.6, 0.45, 0}}},
        {QString::fromUtf16(u"3"), {{3, 0.5, 0}}},
        {QString::fromUtf16(u"3.5"), {{3.5, 0.6, 0}}},
        {QString::fromUtf16(u"4"), {{4, 0.7, 0}}},
        {QString::fromUtf16(u"4.5"), {{4.5, 0.75, 0}}},
        {QString::fromUtf16(u"5"), {{5, 0.8, 0}}},
        {QString::fromUtf16(u"6"), {{6, 1, 0}}},
        {QString::fromUtf16(u"7"), {{7, 1, 0}}},
        {QString::fromUtf16(u"8"), {{8, 1.25, 0}}},
        {QString::fromUtf16(u"9"), {{9, 1.25, 0}}},
        {QString::fromUtf16(u"10"), {{10, 1.5, 0}}},
        {QString::fromUtf16(u"11"), {{11, 1.5, 0}}},
        {QString::fromUtf16(u"12"), {{12, 1.75, 0}}},
        {QString::fromUtf16(u"14"), {{14, 2, 0}}},
        {QString::fromUtf16(u"16"), {{16, 2, 0}}},
        {QString::fromUtf16(u"18"), {{18, 2.5, 0}}},
        {QString::fromUtf16(u"20"), {{20, 2.5, 0}}},
        {QString::fromUtf16(u"22"), {{22, 2.5, 0}}},
        {QString::fromUtf16(u"24"), {{24, 3, 0}}},
        {QString::fromUtf16(u"27"), {{27, 3, 0}}},
        {QString::fromUtf16(u"30"), {{30, 3.5, 0}}},
        {QString::fromUtf16(u"33"), {{33, 3.5, 0}}},
        {QString::fromUtf16(u"36"), {{36, 4, 0}}},
        {QString::fromUtf16(u"39"), {{39, 4, 0}}},
        {QString::fromUtf16(u"42"), {{42, 4.5, 0}}},
        {QString::fromUtf16(u"45"), {{45, 4.5, 0}}},
        {QString::fromUtf16(u"48"), {{48, 5, 0}}},
        {QString::fromUtf16(u"52"), {{52, 5, 0}}},
        {QString::fromUtf16(u"56"), {{56, 5.5, 0}}},
        {QString::fromUtf16(u"60"), {{60, 5.5, 0}}},
        {QString::fromUtf16(u"64"), {{64, 6, 0}}},
        {QString::fromUtf16(u"68"), {{68, 6, 0}}},
    }};
    // Callers share this one object, so pointers that rows() hands out stay valid until static
    // objects are destroyed at program exit. Calling rows() on a copy of the table would tie the
    // pointer to the lifetime of that copy instead.
    return table;
}

// Here a designation can offer several pitches, so the row list matters and not just its first
// element. Within a designation the pitches ascend: "10" gives 0.75, 1 and 1.25, which makes the
// first row the finest. The diameter is repeated in each of those rows, and a pitch added to a
// size must repeat it too.
const ThreadTable &threadStandardMF()
{
    // "*2.5" and "2.5" are two separate entries with the same 2.5 mm diameter: the first holds
    // pitches 0.2 and 0.25, the second 0.35. Dropping the asterisk would give two equal keys, and
    // since rows() stops at the first match, the 0.35 pitch could no longer be reached. Keys also
    // differ from the threadStandardM() table, where the 1.6 mm size is "1.6" and not "*1.6", so a
    // selection cannot be carried across by its string.
    static const ThreadTable table{{
        {QString::fromUtf16(u"*1.4"), {{1.4, 0.2, 0}}},
        {QString::fromUtf16(u"*1.6"), {{1.6, 0.2, 0}}},
        {QString::fromUtf16(u"*1.8"), {{1.8, 0.2, 0}}},
        {QString::fromUtf16(u"*2"), {{2, 0.2, 0}, {2, 0.25, 0}}},
        {QString::fromUtf16(u"*2.2"), {{2.2, 0.2, 0}, {2.2, 0.25, 0}}},
        {QString::fromUtf16(u"*2.3"), {{2.3, 0.2, 0}, {2.3, 0.25, 0}}},
        {QString::fromUtf16(u"*2.5"), {{2.5, 0.2, 0}, {2.5, 0.25, 0}}},
        {QString::fromUtf16(u"2.5"), {{2.5, 0.35, 0}}},
        {QString::fromUtf16(u"2.6"), {{2.6, 0.35, 0}}},
        {QString::fromUtf16(u"3"), {{3, 0.35, 0}}},
        {QString::fromUtf16(u"3.5"), {{3.5, 0.35, 0}}},
        {QString::fromUtf16(u"4"), {{4, 0.5, 0}}},
        {QString::fromUtf16(u"4.5"), {{4.5, 0.5, 0}}},
        {QString::fromUtf16(u"5"), {{5, 0.5, 0}}},
        {QString::fromUtf16(u"5.5"), {{5.5, 0.5, 0}}},
        {QString::fromUtf16(u"6"), {{6, 0.75, 0}}},
        {QString::fromUtf16(u"7"), {{7, 0.75, 0}}},
        {QString::fromUtf16(u"8"), {{8, 0.75, 0}, {8, 1, 0}}},
        {QString::fromUtf16(u"9"), {{9, 0.75, 0}, {9, 1, 0}}},
        {QString::fromUtf16(u"10"), {{10, 0.75, 0}, {10, 1, 0}, {10, 1.25, 0}}},
        {QString::fromUtf16(u"11"), {{11, 0.75, 0}, {11, 1, 0}}},
        {QString::fromUtf16(u"12"), {{12, 1, 0}, {12, 1.25, 0}, {12, 1.5, 0}}},
        {QString::fromUtf16(u"14"), {{14, 1, 0}, {14, 1.25, 0}, {14, 1.5, 0}}},
        {QString::fromUtf16(u"15"), {{15, 1, 0}, {15, 1.5, 0}}},
        {QString::fromUtf16(u"16"), {{16, 1, 0}, {16, 1.5, 0}}},
        {QString::fromUtf16(u"17"), {{17, 1, 0}, {17, 1.5, 0}}},
        {QString::fromUtf16(u"18"), {{18, 1, 0}, {18, 1.5, 0}, {18, 2, 0}}},
        {QString::fromUtf16(u"20"), {{20, 1, 0}, {20, 1.5, 0}, {20, 2, 0}}},
        {QString::fromUtf16(u"22"), {{22, 1, 0}, {22, 1.5, 0}, {22, 2, 0}}},
        {QString::fromUtf16(u"24"), {{24, 1, 0}, {24, 1.5, 0}, {24, 2, 0}}},
        {QString::fromUtf16(u"25"), {{25, 1, 0}, {25, 1.5, 0}, {25, 2, 0}}},
        {QString::fromUtf16(u"27"), {{27, 1.5, 0}, {27, 2, 0}}},
        {QString::fromUtf16(u"28"), {{28, 1, 0}, {28, 1.5, 0}, {28, 2, 0}}},
        {QString::fromUtf16(u"30"), {{30, 1, 0}, {30, 1.5, 0}, {30, 2, 0}}},
        {QString::fromUtf16(u"32"), {{32, 1.5, 0}, {32, 2, 0}}},
        {QString::fromUtf16(u"33"), {{33, 1.5, 0}, {33, 2, 0}}},
        {QString::fromUtf16(u"35"), {{35, 1.5, 0}}},
        {QString::fromUtf16(u"36"), {{36, 1.5, 0}, {36, 2, 0}, {36, 3, 0}}},
        {QString::fromUtf16(u"39"), {{39, 1.5, 0}, {39, 2, 0}, {39, 3, 0}}},
        {QString::fromUtf16(u"40"), {{40, 1.5, 0}, {40, 2, 0}, {40, 3, 0}}},
        {QString::fromUtf16(u"42"), {{42, 1.5, 0}, {42, 2, 0}, {42, 3, 0}}},
        {QString::fromUtf16(u"45"), {{45, 1.5, 0}, {45, 2, 0}, {45, 3, 0}}},
        {QString::fromUtf16(u"48"), {{48, 1.5, 0}, {48, 2, 0}, {48, 3, 0}}},
        {QString::fromUtf16(u"50"), {{50, 1.5, 0}, {50, 2, 0}, {50, 3, 0}}},
        {QString::fromUtf16(u"52"), {{52, 1.5, 0}, {52, 2, 0}, {52, 3, 0}}},
        {QString::fromUtf16(u"55"), {{55, 2, 0}}},
        {QString::fromUtf16(u"60"), {{60, 2, 0}}},
        {QString::fromUtf16(u"63"), {{63, 1.5, 0}}},
    }};
    // A reference into the shared table avoids copying the nested vectors on each call; a caller
    // that writes plain auto instead of const auto & makes such a copy.
    return table;
}

// The designation is not the diameter in this table. "10" has a diameter of 11.948 mm, so parsing
// the label would give a size almost 2 mm too small. The pitches are those threadStandardM() lists
// for the same designation, such as 1.5 for "10".
const ThreadTable &threadStandardEGM()
{
    // The diameters exceed the designation by about 1.3 times the pitch: for "6" with pitch 1 that
    // is 7.3, and for "20" with pitch 2.5 it is 20 + 3.25, stored as 23.248. The factor is good
    // for a plausibility check on a new row but not for computing one, because the stored values
    // carry three decimals and have to match exactly wherever they serve as keys.
    static const ThreadTable table{{
        {QString::fromUtf16(u"2"), {{2.52, 0.4, 0}}},
        {QString::fromUtf16(u"2.5"), {{3.084, 0.45, 0}}},
        {QString::fromUtf16(u"3"), {{3.65, 0.5, 0}}},
        {QString::fromUtf16(u"4"), {{4.91, 0.7, 0}}},
        {QString::fromUtf16(u"5"), {{6.04, 0.8, 0}}},
        {QString::fromUtf16(u"6"), {{7.3, 1, 0}}},
        {QString::fromUtf16(u"8"), {{9.624, 1.25, 0}}},
        {QString::fromUtf16(u"10"), {{11.948, 1.5, 0}}},
        {QString::fromUtf16(u"12"), {{14.274, 1.75, 0}}},
        {QString::fromUtf16(u"16"), {{18.598, 2, 0}}},
        {QString::fromUtf16(u"20"), {{23.248, 2.5, 0}}},
        {QString::fromUtf16(u"24"), {{27.897, 3, 0}}},
        {QString::fromUtf16(u"30"), {{34.546, 3.5, 0}}},
        {QString::fromUtf16(u"36"), {{41.196, 4, 0}}},
    }};
    return table;
}

// The pitch is part of the designation here, unlike in threadStandardMF(), where one size lists
// several rows. The diameter depends on the pitch, with "12x1" at 13.3, "12x1.25" at 13.624 and
// "12x1.5" at 13.948, so grouping them under "12" would break the rule that all rows of a
// designation share a diameter.
const ThreadTable &threadStandardEGMF()
{
    // The separator is the plain letter x, without spaces, and a lookup with a multiplication sign
    // would find nothing. The number after it repeats the pitch field of the row, so both must be
    // changed together: "20x2" goes with {22.598, 2, 0}.
    static const ThreadTable table{{
        {QString::fromUtf16(u"8x1"), {{9.3, 1, 0}}},
        {QString::fromUtf16(u"10x1"), {{11.3, 1, 0}}},
        {QString::fromUtf16(u"10x1.25"), {{11.624, 1.25, 0}}},
        {QString::fromUtf16(u"12x1"), {{13.3, 1, 0}}},
        {QString::fromUtf16(u"12x1.25"), {{13.624, 1.25, 0}}},
        {QString::fromUtf16(u"12x1.5"), {{13.948, 1.5, 0}}},
        {QString::fromUtf16(u"16x1.5"), {{17.948, 1.5, 0}}},
        {QString::fromUtf16(u"20x1.5"), {{21.948, 1.5, 0}}},
        {QString::fromUtf16(u"20x2"), {{22.598, 2, 0}}},
        {QString::fromUtf16(u"24x1.5"), {{25.948, 1.5, 0}}},
        {QString::fromUtf16(u"24x2"), {{26.598, 2, 0}}},
    }};
    return table;
}

// Inch sizes with the diameter and pitch already in millimetres and the thread count in tpi. Pitch
// and tpi describe the same thing twice, as pitch is 25.4 / tpi to three decimals: 13 threads give
// 1.9538, stored as 1.954. The tpi field is a double because some sizes have fractional counts,
// such as 4.5 for the 2 inch size.
const ThreadTable &threadStandardUNC()
{
    static const ThreadTable table{{
        {QString::fromUtf16(u"No 1\u201364"), {{1.854, 0.397, 64}}},
        {QString::fromUtf16(u"No 2\u201356"), {{2.184, 0.454, 56}}},
        {QString::fromUtf16(u"No 3\u201348"), {{2.515, 0.529, 48}}},
        {QString::fromUtf16(u"No 4\u201340"), {{2.845, 0.635, 40}}},
        {QString::fromUtf16(u"No 5\u201340"), {{3.175, 0.635, 40}}},
        {QString::fromUtf16(u"No 6\u201332"), {{3.505, 0.794, 32}}},
        {QString::fromUtf16(u"No 8\u201332"), {{4.166, 0.794, 32}}},
        {QString::fromUtf16(u"No 10\u201324"), {{4.826, 1.058, 24}}},
        {QString::fromUtf16(u"No 12\u201324"), {{5.486, 1.058, 24}}},
        {QString::fromUtf16(u"1/4\u2033\u201320"), {{6.35, 1.27, 20}}},
        {QString::fromUtf16(u"5/16\u2033\u201318"), {{7.938, 1.411, 18}}},
        {QString::fromUtf16(u"3/8\u2033\u201316"), {{9.525, 1.588, 16}}},
        {QString::fromUtf16(u"7/16\u2033\u201314"), {{11.112, 1.814, 14}}},
        {QString::fromUtf16(u"1/2\u2033\u201313"), {{12.7, 1.954, 13}}},
        {QString::fromUtf16(u"9/16\u2033\u201312"), {{14.288, 2.117, 12}}},
        {QString::fromUtf16(u"5/8\u2033\u201311"), {{15.875, 2.309, 11}}},
        {QString::fromUtf16(u"3/4\u2033\u201310"), {{19.05, 2.54, 10}}},
        {QString::fromUtf16(u"7/8\u2033\u20139"), {{22.225, 2.822, 9}}},
        {QString::fromUtf16(u"1\u2033\u20138"), {{25.4, 3.175, 8}}},
        {QString::fromUtf16(u"1-1/8\u2033\u20137"), {{28.575, 3.629, 7}}},
        {QString::fromUtf16(u"1-1/4\u2033\u20137"), {{31.75, 3.629, 7}}},
        {QString::fromUtf16(u"1-3/8\u2033\u20136"), {{34.925, 4.233, 6}}},
        {QString::fromUtf16(u"1-1/2\u2033\u20136"), {{38.1, 4.233, 6}}},
        {QString::fromUtf16(u"1-3/4\u2033\u20135"), {{44.45, 5.08, 5}}},
        {QString::fromUtf16(u"2\u2033\u20134.5"), {{50.8, 5.644, 4.5}}},
        {QString::fromUtf16(u"2-1/4\u2033\u20134.5"), {{57.15, 5.644, 4.5}}},
        {QString::fromUtf16(u"2-1/2\u2033\u20134"), {{63.5, 6.35, 4}}},
        {QString::fromUtf16(u"2-3/4\u2033\u20134"), {{69.85, 6.35, 4}}},
        {QString::fromUtf16(u"3\u2033\u20134"), {{76.2, 6.35, 4}}},
        {QString::fromUtf16(u"3-1/4\u2033\u20134"), {{82.55, 6.35, 4}}},
        {QString::fromUtf16(u"3-1/2\u2033\u20134"), {{88.9, 6.35, 4}}},
        {QString::fromUtf16(u"3-3/4\u2033\u20134"), {{95.25, 6.35, 4}}},
        {QString::fromUtf16(u"4\u2033\u20134"), {{101.6, 6.35, 4}}},
    }};
    // The entries stay in the order written above, and designations() passes that order on, so a
    // new size belongs at its place by diameter and not at the end.
    return table;
}

const ThreadTable &threadStandardUNF()
{
    // The numbered sizes grow by 0.3302 mm per number from 1.524 mm at No 0, so No 10 is 1.524 +
    // 3.302 = 4.826. From 1 inch upwards the count stays at 12, which is why the last rows share
    // the pitch 2.117 and differ in diameter alone.
    static const ThreadTable table{{
        {QString::fromUtf16(u"No 0\u201380"), {{1.524, 0.317, 80}}},
        {QString::fromUtf16(u"No 1\u201372"), {{1.854, 0.353, 72}}},
        {QString::fromUtf16(u"No 2\u201364"), {{2.184, 0.397, 64}}},
        {QString::fromUtf16(u"No 3\u201356"), {{2.515, 0.454, 56}}},
        {QString::fromUtf16(u"No 4\u201348"), {{2.845, 0.529, 48}}},
        {QString::fromUtf16(u"No 5\u201344"), {{3.175, 0.577, 44}}},
        {QString::fromUtf16(u"No 6\u201340"), {{3.505, 0.635, 40}}},
        {QString::fromUtf16(u"No 8\u201336"), {{4.166, 0.706, 36}}},
        {QString::fromUtf16(u"No 10\u201332"), {{4.826, 0.794, 32}}},
        {QString::fromUtf16(u"No 12\u201328"), {{5.486, 0.907, 28}}},
        {QString::fromUtf16(u"1/4\u2033\u201328"), {{6.35, 0.907, 28}}},
        {QString::fromUtf16(u"5/16\u2033\u201324"), {{7.938, 1.058, 24}}},
        {QString::fromUtf16(u"3/8\u2033\u201324"), {{9.525, 1.058, 24}}},
        {QString::fromUtf16(u"7/16\u2033\u201320"), {{11.112, 1.27, 20}}},
        {QString::fromUtf16(u"1/2\u2033\u201320"), {{12.7, 1.27, 20}}},
        {QString::fromUtf16(u"9/16\u2033\u201318"), {{14.288, 1.411, 18}}},
        {QString::fromUtf16(u"5/8\u2033\u201318"), {{15.875, 1.411, 18}}},
        {QString::fromUtf16(u"11/16\u2033\u201318"), {{17.462, 1.411, 18}}},
        {QString::fromUtf16(u"3/4\u2033\u201316"), {{19.05, 1.588, 16}}},
        {QString::fromUtf16(u"7/8\u2033\u201314"), {{22.225, 1.814, 14}}},
        {QString::fromUtf16(u"1\u2033\u201312"), {{25.4, 2.117, 12}}},
        {QString::fromUtf16(u"1-1/8\u2033\u201312"), {{28.575, 2.117, 12}}},
        {QString::fromUtf16(u"1-1/4\u2033\u201312"), {{31.75, 2.117, 12}}},
        {QString::fromUtf16(u"1-3/8\u2033\u201312"), {{34.925, 2.117, 12}}},
        {QString::fromUtf16(u"1-1/2\u2033\u201312"), {{38.1, 2.117, 12}}},
    }};
    return table;
}

// The sizes run from No 12 to 1-11/16 inch, so a numbered size below 12 that the other two tables
// of this family hold has no counterpart here. From 1-1/16 inch on, the count is 18 throughout and
// the pitch 1.411.
const ThreadTable &threadStandardUNEF()
{
    // Diameters that fall exactly between two thousandths are rounded to the even digit: 15/16
    // inch is 23.8125 mm and is stored as 23.812, while 13/16 inch is 20.6375 and is stored as
    // 20.638. A new sixteenth size should follow the same pattern, since rounding halves upwards
    // would give 23.813 for the first and a value that no longer compares equal.
    static const ThreadTable table{{
        {QString::fromUtf16(u"No 12\u201332"), {{5.486, 0.794, 32}}},
        {QString::fromUtf16(u"1/4\u2033\u201332"), {{6.35, 0.794, 32}}},
        {QString::fromUtf16(u"5/16\u2033\u201332"), {{7.938, 0.794, 32}}},
        {QString::fromUtf16(u"3/8\u2033\u201332"), {{9.525, 0.794, 32}}},
        {QString::fromUtf16(u"7/16\u2033\u201328"), {{11.112, 0.907, 28}}},
        {QString::fromUtf16(u"1/2\u2033\u201328"), {{12.7, 0.907, 28}}},
        {QString::fromUtf16(u"9/16\u2033\u201324"), {{14.288, 1.058, 24}}},
        {QString::fromUtf16(u"5/8\u2033\u201324"), {{15.875, 1.058, 24}}},
        {QString::fromUtf16(u"11/16\u2033\u201324"), {{17.462, 1.058, 24}}},
        {QString::fromUtf16(u"3/4\u2033\u201320"), {{19.05, 1.27, 20}}},
        {QString::fromUtf16(u"13/16\u2033\u201320"), {{20.638, 1.27, 20}}},
        {QString::fromUtf16(u"7/8\u2033\u201320"), {{22.225, 1.27, 20}}},
        {QString::fromUtf16(u"15/16\u2033\u201320"), {{23.812, 1.27, 20}}},
        {QString::fromUtf16(u"1\u2033\u201320"), {{25.4, 1.27, 20}}},
        {QString::fromUtf16(u"1-1/16\u2033\u201318"), {{26.988, 1.411, 18}}},
        {QString::fromUtf16(u"1-1/8\u2033\u201318"), {{28.575, 1.411, 18}}},
        {QString::fromUtf16(u"1-3/16\u2033\u201318"), {{30.162, 1.411, 18}}},
        {QString::fromUtf16(u"1-1/4\u2033\u201318"), {{31.75, 1.411, 18}}},
        {QString::fromUtf16(u"1-5/16\u2033\u201318"), {{33.338, 1.411, 18}}},
        {QString::fromUtf16(u"1-3/8\u2033\u201318"), {{34.925, 1.411, 18}}},
        {QString::fromUtf16(u"1-7/16\u2033\u201318"), {{36.512, 1.411, 18}}},
        {QString::fromUtf16(u"1-1/2\u2033\u201318"), {{38.1, 1.411, 18}}},
        {QString::fromUtf16(u"1-9/16\u2033\u201318"), {{39.688, 1.411, 18}}},
        {QString::fromUtf16(u"1-5/8\u2033\u201318"), {{41.275, 1.411, 18}}},
        {QString::fromUtf16(u"1-11/16\u2033\u201318"), {{42.862, 1.411, 18}}},
    }};
    return table;
}

const ThreadTable &threadStandardG()
{
    // The inch mark is written as two right single quotation marks (U+2019), not as the double
    // prime of the UNC, UNF and UNEF tables, and whole number and fraction are separated by a
    // space, as in "1 1/4". Four thread counts occur: 28, 19, 14 and, from 1 inch upwards, 11.
    // With 19 threads the pitch is 25.4 / 19 = 1.3368, stored as 1.337.
    static const ThreadTable table{{
        {QString::fromUtf16(u"1/16\u2019\u2019"), {{7.723, 0.907, 28}}},
        {QString::fromUtf16(u"1/8\u2019\u2019"), {{9.728, 0.907, 28}}},
        {QString::fromUtf16(u"1/4\u2019\u2019"), {{13.157, 1.337, 19}}},
        {QString::fromUtf16(u"3/8\u2019\u2019"), {{16.662, 1.337, 19}}},
        {QString::fromUtf16(u"1/2\u2019\u2019"), {{20.955, 1.814, 14}}},
        {QString::fromUtf16(u"5/8\u2019\u2019"), {{22.911, 1.814, 14}}},
        {QString::fromUtf16(u"3/4\u2019\u2019"), {{26.441, 1.814, 14}}},
        {QString::fromUtf16(u"7/8\u2019\u2019"), {{30.201, 1.814, 14}}},
        {QString::fromUtf16(u"1\u2019\u2019"), {{33.249, 2.309, 11}}},
        {QString::fromUtf16(u"1 1/8\u2019\u2019"), {{37.897, 2.309, 11}}},
        {QString::fromUtf16(u"1 1/4\u2019\u2019"), {{41.91, 2.309, 11}}},
        {QString::fromUtf16(u"1 3/8\u2019\u2019"), {{44.323, 2.309, 11}}},
        {QString::fromUtf16(u"1 1/2\u2019\u2019"), {{47.803, 2.309, 11}}},
        {QString::fromUtf16(u"1 3/4\u2019\u2019"), {{53.746, 2.309, 11}}},
        {QString::fromUtf16(u"2\u2019\u2019"), {{59.614, 2.309, 11}}},
        {QString::fromUtf16(u"2 1/4\u2019\u2019"), {{65.71, 2.309, 11}}},
        {QString::fromUtf16(u"2 1/2\u2019\u2019"), {{75.184, 2.309, 11}}},
        {QString::fromUtf16(u"3\u2019\u2019"), {{87.884, 2.309, 11}}},
        {QString::fromUtf16(u"3 1/4\u2019\u2019"), {{93.98, 2.309, 11}}},
        {QString::fromUtf16(u"3 1/2\u2019\u2019"), {{100.33, 2.309, 11}}},
        {QString::fromUtf16(u"4\u2019\u2019"), {{113.03, 2.309, 11}}},
        {QString::fromUtf16(u"4 1/2\u2019\u2019"), {{125.73, 2.309, 11}}},
        {QString::fromUtf16(u"5\u2019\u2019"), {{138.43, 2.309, 11}}},
        {QString::fromUtf16(u"5 1/2\u2019\u2019"), {{151.13, 2.309, 11}}},
        {QString::fromUtf16(u"6\u2019\u2019"), {{163.83, 2.309, 11}}},
    }};
    return table;
}

// Half-way diameters are rounded upwards in this table: 7/16 inch is 11.1125 mm and appears as
// 11.113, where threadStandardUNC() has 11.112. Comparing diameters between tables for exact
// equality therefore misses sizes that are nominally the same.
const ThreadTable &threadStandardBSF()
{
    // The inch mark is an ordinary quotation mark, escaped for the literal. Sizes between 1 and 2
    // inches join whole number and fraction with a dot, while larger ones use a space. "1.1/4"
    // means one and a quarter, 1.25 × 25.4 = 31.75 mm, and not 1.1 divided by 4, so a label must
    // not be parsed as a decimal number. Lookups need the exact spelling, dot or space included.
    static const ThreadTable table{{
        {QString::fromUtf16(u"3/16\""), {{4.763, 0.794, 32}}},
        {QString::fromUtf16(u"7/32\""), {{5.556, 0.907, 28}}},
        {QString::fromUtf16(u"1/4\""), {{6.35, 0.977, 26}}},
        {QString::fromUtf16(u"9/32\""), {{7.144, 0.977, 26}}},
        {QString::fromUtf16(u"5/16\""), {{7.938, 1.155, 22}}},
        {QString::fromUtf16(u"3/8\""), {{9.525, 1.27, 20}}},
        {QString::fromUtf16(u"7/16\""), {{11.113, 1.411, 18}}},
        {QString::fromUtf16(u"1/2\""), {{12.7, 1.587, 16}}},
        {QString::fromUtf16(u"9/16\""), {{14.288, 1.588, 16}}},
        {QString::fromUtf16(u"5/8\""), {{15.875, 1.814, 14}}},
        {QString::fromUtf16(u"11/16\""), {{17.463, 1.814, 14}}},
        {QString::fromUtf16(u"3/4\""), {{19.05, 2.117, 12}}},
        {QString::fromUtf16(u"13/16\""), {{20.638, 2.117, 12}}},
        {QString::fromUtf16(u"7/8\""), {{22.225, 2.309, 11}}},
        {QString::fromUtf16(u"1\""), {{25.4, 2.54, 10}}},
        {QString::fromUtf16(u"1.1/8\""), {{28.575, 2.822, 9}}},
        {QString::fromUtf16(u"1.1/4\""), {{31.75, 2.822, 9}}},
        {QString::fromUtf16(u"1.3/8\""), {{34.925, 3.175, 8}}},
        {QString::fromUtf16(u"1.1/2\""), {{38.1, 3.175, 8}}},
        {QString::fromUtf16(u"1.5/8\""), {{41.275, 3.175, 8}}},
        {QString::fromUtf16(u"1.3/4\""), {{44.45, 3.629, 7}}},
        {QString::fromUtf16(u"2\""), {{50.8, 3.629, 7}}},
        {QString::fromUtf16(u"2 1/4\""), {{57.15, 4.233, 6}}},
        {QString::fromUtf16(u"2 1/2\""), {{63.5, 4.233, 6}}},
        {QString::fromUtf16(u"2 3/4\""), {{69.85, 4.233, 6}}},
        {QString::fromUtf16(u"3\""), {{76.2, 5.08, 5}}},
        {QString::fromUtf16(u"3 1/4\""), {{82.55, 5.08, 5}}},
        {QString::fromUtf16(u"3 3/4\""), {{95.25, 5.644, 4.5}}},
        {QString::fromUtf16(u"4\""), {{101.6, 5.644, 4.5}}},
        {QString::fromUtf16(u"4 1/4\""), {{107.95, 6.35, 4}}},
    }};
    return table;
}

// Some designations also occur in threadStandardG(), with different meaning: "1/8" with its two
// quotation marks is 3.175 mm and 40 threads here, but 9.728 mm and 28 threads there. A stored
// designation is thus meaningful just together with the table it came from.
const ThreadTable &threadStandardBSW()
{
    // The parentheses around four of the small sizes, such as 1/16 and 7/32, are part of the key,
    // so a lookup without them returns nullptr. Thread counts fall below 4 and become fractional
    // for large sizes: 2.875 threads give 25.4 / 2.875 = 8.8348, stored as 8.835. Holding tpi in
    // an integer would turn that 2.875 into 2.
    static const ThreadTable table{{
        {QString::fromUtf16(u"(1/16\u2019\u2019)"), {{1.588, 0.423, 60}}},
        {QString::fromUtf16(u"(3/32\u2019\u2019)"), {{2.381, 0.529, 48}}},
        {QString::fromUtf16(u"1/8\u2019\u2019"), {{3.175, 0.635, 40}}},
        {QString::fromUtf16(u"(5/32\u2019\u2019)"), {{3.969, 0.794, 32}}},
        {QString::fromUtf16(u"3/16\u2019\u2019"), {{4.763, 1.058, 24}}},
        {QString::fromUtf16(u"(7/32\u2019\u2019)"), {{5.556, 1.058, 24}}},
        {QString::fromUtf16(u"1/4\u2019\u2019"), {{6.35, 1.27, 20}}},
        {QString::fromUtf16(u"5/16\u2019\u2019"), {{7.938, 1.411, 18}}},
        {QString::fromUtf16(u"3/8\u2019\u2019"), {{9.525, 1.588, 16}}},
        {QString::fromUtf16(u"7/16\u2019\u2019"), {{11.113, 1.814, 14}}},
        {QString::fromUtf16(u"1/2\u2019\u2019"), {{12.7, 2.117, 12}}},
        {QString::fromUtf16(u"5/8\u2019\u2019"), {{15.875, 2.309, 11}}},
        {QString::fromUtf16(u"3/4\u2019\u2019"), {{19.051, 2.54, 10}}},
        {QString::fromUtf16(u"7/8\u2019\u2019"), {{22.225, 2.822, 9}}},
        {QString::fromUtf16(u"1\u2019\u2019"), {{25.4, 3.175, 8}}},
        {QString::fromUtf16(u"1-1/8\u2019\u2019"), {{28.575, 3.629, 7}}},
        {QString::fromUtf16(u"1-1/4\u2019\u2019"), {{31.75, 3.629, 7}}},
        {QString::fromUtf16(u"1-3/8\u2019\u2019"), {{34.925, 4.233, 6}}},
        {QString::fromUtf16(u"1-1/2\u2019\u2019"), {{38.1, 4.233, 6}}},
        {QString::fromUtf16(u"1-5/8\u2019\u2019"), {{41.275, 5.08, 5}}},
        {QString::fromUtf16(u"1-3/4\u2019\u2019"), {{44.45, 5.08, 5}}},
        {QString::fromUtf16(u"1-7/8\u2019\u2019"), {{47.625, 5.644, 4.5}}},
        {QString::fromUtf16(u"2\u2019\u2019"), {{50.8, 5.644, 4.5}}},
        {QString::fromUtf16(u"2-1/4\u2019\u2019"), {{57.15, 6.35, 4}}},
        {QString::fromUtf16(u"2-1/2\u2019\u2019"), {{63.5, 6.35, 4}}},
        {QString::fromUtf16(u"2-3/4\u2019\u2019"), {{69.85, 7.257, 3.5}}},
        {QString::fromUtf16(u"3\u2019\u2019"), {{76.2, 7.257, 3.5}}},
        {QString::fromUtf16(u"3-1/4\u2019\u2019"), {{82.55, 7.815, 3.25}}},
        {QString::fromUtf16(u"3-1/2\u2019\u2019"), {{88.9, 7.815, 3.25}}},
        {QString::fromUtf16(u"3-3/4\u2019\u2019"), {{95.25, 8.467, 3}}},
        {QString::fromUtf16(u"4\u2019\u2019"), {{101.6, 8.467, 3}}},
        {QString::fromUtf16(u"4-1/4\u2019\u2019"), {{107.95, 8.835, 2.875}}},
        {QString::fromUtf16(u"4-1/2\u2019\u2019"), {{114.3, 8.835, 2.875}}},
        {QString::fromUtf16(u"4-3/4\u2019\u2019"), {{120.65, 9.236, 2.75}}},
        {QString::fromUtf16(u"5\u2019\u2019"), {{127, 9.236, 2.75}}},
        {QString::fromUtf16(u"5-1/4\u2019\u2019"), {{133.35, 9.676, 2.625}}},
        {QString::fromUtf16(u"5-1/2\u2019\u2019"), {{139.7, 9.676, 2.625}}},
        {QString::fromUtf16(u"5-3/4\u2019\u2019"), {{146.05, 10.16, 2.5}}},
        {QString::fromUtf16(u"6\u2019\u2019"), {{152.4, 10.16, 2.5}}},
    }};
    return table;
}

// The designation is a bare number that is neither the diameter nor an inch size: "16" has a
// diameter of 22.5 mm, whereas "16" in threadStandardM() is 16 mm. Although the labels carry no
// inch mark, tpi is filled in.
const ThreadTable &threadStandardPG()
{
    // Whether a table counts threads per inch has to be read from tpi being non-zero, not from the
    // look of the label. Three counts occur, 20, 18 and 16, with pitches 1.27, 1.411 and 1.588.
    static const ThreadTable table{{
        {QString::fromUtf16(u"7"), {{12.5, 1.27, 20}}},
        {QString::fromUtf16(u"9"), {{15.2, 1.411, 18}}},
        {QString::fromUtf16(u"11"), {{18.6, 1.411, 18}}},
        {QString::fromUtf16(u"13.5"), {{20.4, 1.411, 18}}},
        {QString::fromUtf16(u"16"), {{22.5, 1.411, 18}}},
        {QString::fromUtf16(u"21"), {{28.3, 1.588, 16}}},
        {QString::fromUtf16(u"29"), {{37, 1.588, 16}}},
        {QString::fromUtf16(u"36"), {{47, 1.588, 16}}},
        {QString::fromUtf16(u"42"), {{54, 1.588, 16}}},
        {QString::fromUtf16(u"48"), {{59.3, 1.588, 16}}},
    }};
    return table;
}

// The numbering runs backwards: "0" is the largest size at 6 mm and "14" the smallest at 1 mm, so
// the entries descend in diameter. Code that expects ascending sizes, for instance a binary search
// by diameter, would fail on this table.
const ThreadTable &threadStandardBA()
{
    // The pitch shrinks by roughly a tenth from one number to the next: 1, 0.9, 0.81, 0.73. Sizes
    // are in millimetres and tpi is 0, so the pitch must be taken from its own field; deriving it
    // as 25.4 / tpi would divide by zero and yield infinity.
    static const ThreadTable table{{
        {QString::fromUtf16(u"0"), {{6, 1, 0}}},
        {QString::fromUtf16(u"1"), {{5.3, 0.9, 0}}},
        {QString::fromUtf16(u"2"), {{4.7, 0.81, 0}}},
        {QString::fromUtf16(u"3"), {{4.1, 0.73, 0}}},
        {QString::fromUtf16(u"4"), {{3.6, 0.66, 0}}},
        {QString::fromUtf16(u"5"), {{3.2, 0.59, 0}}},
        {QString::fromUtf16(u"6"), {{2.8, 0.53, 0}}},
        {QString::fromUtf16(u"7"), {{2.5, 0.48, 0}}},
        {QString::fromUtf16(u"8"), {{2.2, 0.43, 0}}},
        {QString::fromUtf16(u"9"), {{1.9, 0.39, 0}}},
        {QString::fromUtf16(u"10"), {{1.7, 0.35, 0}}},
        {QString::fromUtf16(u"11"), {{1.5, 0.31, 0}}},
        {QString::fromUtf16(u"12"), {{1.3, 0.279, 0}}},
        {QString::fromUtf16(u"13"), {{1.2, 0.249, 0}}},
        {QString::fromUtf16(u"14"), {{1, 0.231, 0}}},
    }};
    // As with the other tables, the first call pays for building the strings and vectors, and
    // later calls merely return the reference.
    return table;
}

} // namespace veltra_edit::threading
