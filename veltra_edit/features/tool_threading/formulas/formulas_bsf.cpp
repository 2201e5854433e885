/*
 * Computes BSF thread dimensions from the major diameter and pitch by fixed factors, and reads tap
 * drills from a table. The core diameter is worked out unrounded in _d1() and rounded once by
 * d1(), which d3() reuses.
 */
#include "veltra_edit/features/tool_threading/formulas/formulas_bsf.h"

#include <cmath>
#include <map>

namespace veltra_edit::threading {

namespace {

// Tap drills keyed by the major diameter exactly as the size table writes it.
const std::map<double, double> &_bsfDiameters()
{
    static const std::map<double, double> table{
        {4.763, 3.9}, {5.556, 4.6}, {6.35, 5.3}, {7.144, 6.1}, {7.938, 6.8}, {9.525, 8.2}, {11.113, 9.7},
        {12.7, 11.1}, {14.288, 12.6}, {15.875, 14.0}, {17.463, 15.5}, {19.05, 16.75}, {20.638, 18.4},
        {22.225, 19.75}, {25.4, 22.6}, {28.575, 25.5}, {31.75, 28.75}, {34.925, 31.5}, {38.1, 34.5},
        {41.275, 37.8}, {44.45, 40.5}, {50.8, 46.8}, {57.15, 52.5}, {63.5, 59.0}, {69.85, 65.0}, {76.2, 70.5},
        {82.55, 76.8}, {88.9, 82.5}, {95.25, 88.8}, {101.6, 98.0}, {107.95, 100.5},
    };
    return table;
}

} // namespace

double FormulasBSF::h1(double P) const
{
    return roundTo3(P * 0.640327);
}

double FormulasBSF::h3(double P) const
{
    return roundTo3(P * 0.800409);
}

double FormulasBSF::d1(double d, double P) const
{
    return roundTo3(_d1(d, P));
}

double FormulasBSF::d2(double d, double P) const
{
    return roundTo3(d - P * 0.640327);
}

double FormulasBSF::d3(double d, double P) const
{
    return d1(d, P);
}

double FormulasBSF::_d1(double d, double P)
{
    // Left unrounded, as rounding the depth first would shift the result: d 10 and P 1 give
    // 8.719346, hence 8.719, not 8.72.
    return d - (P * 0.640327) * 2;
}

double FormulasBSF::diameter(double d, double P) const
{
    (void)P;
    const double drill = lookupDrill(_bsfDiameters(), d);
    // kNoDrill is returned untouched by rounding, so that callers can still compare against it
    // exactly.
    return drill == kNoDrill ? drill : roundTo2(drill);
}

} // namespace veltra_edit::threading
