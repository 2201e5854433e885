/*
 * Computes pipe thread dimensions in which the depth from h1, already rounded to three decimals,
 * is the base of the diameters d1, d2 and d3. A change to the rounding in h1 therefore shifts
 * those three as well. The tap drill is independent of them and comes from the table.
 */
#include "veltra_edit/features/tool_threading/formulas/formulas_g.h"

#include <cmath>
#include <map>

namespace veltra_edit::threading {

namespace {

// Tap drills keyed by the major diameter exactly as the size table writes it.
const std::map<double, double> &_gDiameters()
{
    static const std::map<double, double> table{
        {7.723, 6.8}, {9.728, 8.8}, {13.157, 11.8}, {16.662, 15.25}, {20.955, 19.0}, {22.911, 21.0},
        {26.441, 24.5}, {30.201, 28.25}, {33.249, 30.75}, {37.897, 35.5}, {41.91, 39.5}, {44.323, 41.5},
        {47.803, 45.25}, {53.746, 51.0}, {59.614, 57.0}, {65.71, 63.0}, {75.184, 72.5}, {81.534, 79.0},
        {87.884, 85.2}, {93.98, 91.0}, {100.33, 97.7}, {113.03, 110.5}, {125.73, 123.0}, {138.43, 135.8},
        {151.13, 148.5}, {163.83, 161.2},
    };
    return table;
}

} // namespace

double FormulasG::h1(double P) const
{
    return roundTo3(P * 0.640327);
}

double FormulasG::h3(double P) const
{
    return roundTo3(P * 0.800409);
}

double FormulasG::d1(double d, double P) const
{
    return roundTo3(_d1(d, P));
}

double FormulasG::d2(double d, double P) const
{
    return roundTo3(d - h1(P));
}

double FormulasG::d3(double d, double P) const
{
    return d1(d, P);
}

// For d = 20.955 and P = 1.814, h1 is 1.162 and the result 20.955 - 2.324 = 18.631; the unrounded
// depth would lead to 18.632.
double FormulasG::_d1(double d, double P) const
{
    return d - h1(P) * 2;
}

double FormulasG::diameter(double d, double P) const
{
    (void)P;
    return lookupDrill(_gDiameters(), d);
}

} // namespace veltra_edit::threading
