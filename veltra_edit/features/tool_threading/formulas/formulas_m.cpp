/*
 * Computes metric thread dimensions straight from d and P, rounding each result once and needing
 * no drill table.
 */
#include "veltra_edit/features/tool_threading/formulas/formulas_m.h"

#include <cmath>
#include <map>

namespace veltra_edit::threading {

double FormulasM::h1(double P) const
{
    return roundTo3(P * 0.541266);
}

double FormulasM::h3(double P) const
{
    return roundTo3(P * 0.613435);
}

double FormulasM::d1(double d, double P) const
{
    return roundTo3(d - P * 1.082532);
}

double FormulasM::d2(double d, double P) const
{
    return roundTo3(d - P * 0.649519);
}

double FormulasM::d3(double d, double P) const
{
    return roundTo3(d - P * 1.226869);
}

double FormulasM::r(double P) const
{
    return roundTo3(P * 0.144338);
}

// The drill is the major diameter less one pitch, to two decimals: 0.9 - 0.225 = 0.675 gives 0.68.
double FormulasM::diameter(double d, double P) const
{
    return roundTo2(d - P);
}

} // namespace veltra_edit::threading
