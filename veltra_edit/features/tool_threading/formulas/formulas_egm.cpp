/*
 * Derives the dimensions of the tapped hole for a wire thread insert by scaling the pitch, and
 * looks the tap drill up by the hole's major diameter, ignoring the pitch.
 */
#include "veltra_edit/features/tool_threading/formulas/formulas_egm.h"

#include <cmath>
#include <map>

namespace veltra_edit::threading {

namespace {

// Tap drills keyed by the major diameter exactly as the size table writes it.
const std::map<double, double> &_threadStandardEGM()
{
    static const std::map<double, double> table{
        {2.52, 2.1}, {3.084, 2.65}, {3.65, 3.15}, {4.91, 4.2}, {6.04, 5.25}, {7.3, 6.3}, {9.624, 8.4},
        {11.948, 10.5}, {14.274, 12.5}, {18.598, 16.5}, {23.248, 20.75}, {27.897, 24.75}, {34.546, 31.0},
        {41.196, 37.0},
    };
    return table;
}

} // namespace

double FormulasEGM::h1(double P) const
{
    return roundTo3(P * 0.433);
}

double FormulasEGM::h3(double P) const
{
    return roundTo3(P * 0.65);
}

// The factor per side is 0.5412659, not the 0.433 of h1, so d1 cannot be rebuilt from h1: d =
// 11.948 and P = 1.5 give 11.948 - 1.6238 = 10.324.
double FormulasEGM::d1(double d, double P) const
{
    return roundTo3(d - (P * 0.5412659) * 2);
}

double FormulasEGM::d2(double d, double P) const
{
    return roundTo3(d - P * 0.6495191);
}

double FormulasEGM::r(double P) const
{
    return roundTo3(P * 0.144);
}

double FormulasEGM::diameter(double d, double P) const
{
    (void)P;
    return lookupDrill(_threadStandardEGM(), d);
}

} // namespace veltra_edit::threading
