/*
 * Uses the same pitch factors as the EGM set, adds the triangle height h, and has its own drill
 * table keyed by the major diameter alone.
 */
#include "veltra_edit/features/tool_threading/formulas/formulas_egmf.h"

#include <cmath>
#include <map>

namespace veltra_edit::threading {

namespace {

// Tap drills keyed by the major diameter exactly as the size table writes it.
const std::map<double, double> &_threadStandarEGMF()
{
    // Different major diameters may share a drill: 21.948 and 22.598 both give 20.5. The pitch
    // does not take part in the lookup, so the key alone has to tell the sizes apart.
    static const std::map<double, double> table{
        {9.3, 8.3}, {11.3, 10.3}, {11.624, 10.4}, {13.3, 12.3}, {13.624, 12.4}, {13.948, 12.5},
        {17.948, 16.5}, {21.948, 20.5}, {22.598, 20.5}, {25.948, 24.5}, {26.598, 24.5},
    };
    return table;
}

} // namespace

double FormulasEGMF::h(double P) const
{
    return roundTo3(P * 0.8660254);
}

double FormulasEGMF::h1(double P) const
{
    return roundTo3(P * 0.433);
}

double FormulasEGMF::h3(double P) const
{
    return roundTo3(P * 0.65);
}

double FormulasEGMF::d1(double d, double P) const
{
    return roundTo3(d - (P * 0.5412659) * 2);
}

double FormulasEGMF::d2(double d, double P) const
{
    return roundTo3(d - P * 0.6495191);
}

double FormulasEGMF::r(double P) const
{
    return roundTo3(P * 0.144);
}

double FormulasEGMF::diameter(double d, double P) const
{
    (void)P;
    return lookupDrill(_threadStandarEGMF(), d);
}

} // namespace veltra_edit::threading
