/*
 * Computes UNC thread dimensions with the same chain of rounded steps as the UNF set, from the
 * triangle height through the depths to the minor diameters. Only the drill table differs, so a
 * change to a factor or a rounding step here makes the two sets disagree.
 */
#include "veltra_edit/features/tool_threading/formulas/formulas_unc.h"

#include <cmath>
#include <map>

namespace veltra_edit::threading {

namespace {

// Tap drills keyed by the major diameter exactly as the size table writes it.
const std::map<double, double> &_uncDiameters()
{
    static const std::map<double, double> table{
        {1.854, 1.55}, {2.184, 1.85}, {2.515, 2.1}, {2.845, 2.35}, {3.175, 2.65}, {3.505, 2.85}, {4.166, 3.5},
        {4.826, 3.9}, {5.486, 4.5}, {6.35, 5.1}, {7.938, 6.6}, {9.525, 8.0}, {11.112, 9.4}, {12.7, 10.8},
        {14.288, 12.2}, {15.875, 13.5}, {19.05, 16.5}, {22.225, 19.5}, {25.4, 22.25}, {28.575, 25.0},
        {31.75, 28.0}, {34.925, 30.75}, {38.1, 34.0}, {44.45, 39.5}, {50.8, 45.0}, {57.15, 51.5},
        {63.5, 57.0}, {69.85, 63.5}, {76.2, 69.75}, {82.55, 76.25}, {88.9, 82.5}, {95.25, 89.0},
        {101.6, 95.25},
    };
    return table;
}

} // namespace

double FormulasUNC::h1(double P) const
{
    return roundTo3(_h(P) * 0.625);
}

double FormulasUNC::h3(double P) const
{
    return roundTo3(_h(P) * 0.7083333333333334);
}

// For d = 6.35 and P = 1.27 the height is 1.1, h1 is 0.688 and d1 is 6.35 - 1.376 = 4.974; a
// single rounding at the end would give 4.975.
double FormulasUNC::d1(double d, double P) const
{
    return roundTo3(d - h1(P) * 2);
}

double FormulasUNC::d2(double d, double P) const
{
    return roundTo3(d - _h(P) * 0.75);
}

double FormulasUNC::d3(double d, double P) const
{
    return roundTo3(d - h3(P) * 2);
}

double FormulasUNC::_h(double P)
{
    return roundTo3(P * 0.8660254037844386);
}

double FormulasUNC::diameter(double d, double P) const
{
    (void)P;
    return lookupDrill(_uncDiameters(), d);
}

} // namespace veltra_edit::threading
