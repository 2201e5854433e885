/*
 * Derives British Association thread dimensions from the major diameter d and pitch P, and takes
 * tap drills from a fixed table.
 */
#include "veltra_edit/features/tool_threading/formulas/formulas_ba.h"

#include <cmath>
#include <map>

namespace veltra_edit::threading {

namespace {

// Tap drills keyed by the major diameter exactly as the size table writes it.
const std::map<double, double> &_baDiameters()
{
    static const std::map<double, double> table{
        {6.0, 5.0}, {5.3, 4.4}, {4.7, 3.9}, {4.1, 3.4}, {3.6, 2.95}, {3.2, 2.6}, {2.8, 2.3}, {2.5, 2.0},
        {2.2, 1.8}, {1.9, 1.5}, {1.7, 1.35}, {1.5, 1.2}, {1.3, 1.0}, {1.2, 0.95}, {1.0, 0.75},
    };
    return table;
}

} // namespace

double FormulasBA::h1(double P) const
{
    return roundTo3(P * 0.6);
}

double FormulasBA::d2(double d, double P) const
{
    return roundTo3(d - P * 0.6);
}

double FormulasBA::d3(double d, double P) const
{
    // Twice the depth comes off the diameter: d 6.0 with P 1.0 gives 4.8, where d2 gives 5.4.
    return roundTo2(d - (P * 0.6) * 2);
}

double FormulasBA::diameter(double d, double P) const
{
    (void)P;
    // The drill depends on d alone.
    return lookupDrill(_baDiameters(), d);
}

} // namespace veltra_edit::threading
