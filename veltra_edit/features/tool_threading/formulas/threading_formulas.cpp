/*
 * Supplies the defaults for quantities a thread set does not override, and the rounding and table
 * lookup that the sets share.
 */
#include "veltra_edit/features/tool_threading/formulas/threading_formulas.h"

#include <cmath>

namespace veltra_edit::threading {

double ThreadingFormulas::h(double) const { return kNotApplicable; }
double ThreadingFormulas::h1(double) const { return kNotApplicable; }
double ThreadingFormulas::h3(double) const { return kNotApplicable; }
double ThreadingFormulas::d1(double, double) const { return kNotApplicable; }
double ThreadingFormulas::d2(double, double) const { return kNotApplicable; }
double ThreadingFormulas::d3(double, double) const { return kNotApplicable; }
double ThreadingFormulas::r(double) const { return kNotApplicable; }

// Dividing the whole number by 1000.0 gives the double nearest to the decimal, so results can be
// compared exactly with literals; multiplying by 0.001 could miss it by a bit.
double ThreadingFormulas::roundTo3(double x)
{
    return std::round(x * 1000.0) / 1000.0;
}

double ThreadingFormulas::roundTo2(double x)
{
    return std::round(x * 100.0) / 100.0;
}

double ThreadingFormulas::lookupDrill(const std::map<double, double> &table, double d)
{
    const auto it = table.find(d);
    return it == table.end() ? kNoDrill : it->second;
}

} // namespace veltra_edit::threading
