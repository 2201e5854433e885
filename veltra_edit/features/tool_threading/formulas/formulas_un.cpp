/*
 * Computes UNF thread dimensions in a chain of rounded steps: _h rounds the triangle height, h1
 * and h3 round a fraction of it, and d1 and d3 subtract twice that rounded depth. d2 works from _h
 * directly. The drill comes from the table and does not depend on the chain.
 */
#include "veltra_edit/features/tool_threading/formulas/formulas_un.h"

#include <cmath>
#include <map>

namespace veltra_edit::threading {

namespace {

// Tap drills keyed by the major diameter exactly as the size table writes it.
const std::map<double, double> &_unfDiameters()
{
    static const std::map<double, double> table{
        {1.524, 1.25}, {1.854, 1.55}, {2.184, 1.85}, {2.515, 2.15}, {2.845, 2.4}, {3.175, 2.7}, {3.505, 2.95},
        {4.166, 3.5}, {4.826, 4.1}, {5.486, 4.6}, {6.35, 5.5}, {7.938, 6.9}, {9.525, 8.5}, {11.112, 9.9},
        {12.7, 11.5}, {14.288, 12.9}, {15.875, 14.5}, {17.462, 16.1}, {19.05, 17.5}, {22.225, 20.4},
        {25.4, 23.25}, {28.575, 26.5}, {31.75, 29.5}, {34.925, 33.76}, {38.1, 36.0},
    };
    return table;
}

} // namespace

double FormulasUN::h1(double P) const
{
    return roundTo3(_h(P) * 0.625);
}

double FormulasUN::h3(double P) const
{
    return roundTo3(_h(P) * 0.7083333333333334);
}

double FormulasUN::d1(double d, double P) const
{
    return roundTo3(d - h1(P) * 2);
}

double FormulasUN::d2(double d, double P) const
{
    return roundTo3(d - _h(P) * 0.75);
}

// Doubling the rounded h3 matters in the last digit: d = 34.925 and P = 2.117 give 34.925 - 2 *
// 1.298 = 32.329, while one rounding at the end would give 32.328.
double FormulasUN::d3(double d, double P) const
{
    return roundTo3(d - h3(P) * 2);
}

double FormulasUN::_h(double P)
{
    return roundTo3(P * 0.8660254037844386);
}

double FormulasUN::diameter(double d, double P) const
{
    (void)P;
    return lookupDrill(_unfDiameters(), d);
}

} // namespace veltra_edit::threading
