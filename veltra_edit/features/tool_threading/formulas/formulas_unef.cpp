/*
 * Computes UNEF thread dimensions through the rounded triangle height and the rounded depths, as
 * the UNF and UNC sets do, with a drill table of its own.
 */
#include "veltra_edit/features/tool_threading/formulas/formulas_unef.h"

#include <cmath>
#include <map>

namespace veltra_edit::threading {

namespace {

// Tap drills keyed by the major diameter exactly as the size table writes it.
const std::map<double, double> &_unefDiameters()
{
    static const std::map<double, double> table{
        {5.486, 4.7}, {6.35, 5.6}, {7.938, 7.2}, {9.525, 8.8}, {11.112, 10.2}, {12.7, 11.8}, {14.288, 13.2},
        {15.875, 14.8}, {17.462, 16.4}, {19.05, 17.8}, {20.638, 19.5}, {22.225, 21.0}, {23.812, 22.6},
        {25.4, 24.2}, {26.988, 25.6}, {28.575, 27.2}, {30.162, 28.8}, {31.75, 30.4}, {33.338, 32.0},
        {34.925, 33.5}, {36.512, 35.1}, {38.1, 36.7}, {39.688, 38.3}, {41.275, 39.9}, {42.862, 41.5},
    };
    return table;
}

} // namespace

// A pitch of 1.058 gives a height of 0.916 and then 0.5725, a half in the third decimal that has
// to go up to 0.573. d1 doubles this value, so for d = 14.288 it becomes 13.142.
double FormulasUNEF::h1(double P) const
{
    return roundTo3(_h(P) * 0.625);
}

double FormulasUNEF::h3(double P) const
{
    return roundTo3(_h(P) * 0.7083333333333334);
}

double FormulasUNEF::d1(double d, double P) const
{
    return roundTo3(d - h1(P) * 2);
}

double FormulasUNEF::d2(double d, double P) const
{
    return roundTo3(d - _h(P) * 0.75);
}

double FormulasUNEF::d3(double d, double P) const
{
    return roundTo3(d - h3(P) * 2);
}

double FormulasUNEF::_h(double P)
{
    return roundTo3(P * 0.8660254037844386);
}

double FormulasUNEF::diameter(double d, double P) const
{
    (void)P;
    return lookupDrill(_unefDiameters(), d);
}

} // namespace veltra_edit::threading
