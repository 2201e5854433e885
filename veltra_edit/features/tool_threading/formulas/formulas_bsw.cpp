/*
 * Computes Whitworth thread dimensions from the major diameter d and the pitch P, and takes the
 * tap drill from a fixed table. The depth enters the diameters unrounded, so each result is
 * rounded once, at the end. d3 hands over to d1, so bolt and nut share one minor diameter.
 */
#include "veltra_edit/features/tool_threading/formulas/formulas_bsw.h"

#include <cmath>
#include <map>

namespace veltra_edit::threading {

namespace {

// Tap drills keyed by the major diameter exactly as the size table writes it.
const std::map<double, double> &_bswDiameters()
{
    // 19.051 is matched as written: asking for 19.05 finds no entry and gives kNoDrill.
    static const std::map<double, double> table{
        {1.588, 1.2}, {2.381, 1.85}, {3.175, 2.5}, {3.969, 3.1}, {4.763, 3.7}, {5.556, 4.5}, {6.35, 5.1},
        {7.938, 6.5}, {9.525, 7.9}, {11.113, 9.2}, {12.7, 10.5}, {15.875, 13.5}, {19.051, 16.3},
        {22.225, 19.25}, {25.4, 22.0}, {28.575, 24.7}, {31.75, 27.8}, {34.925, 30.25}, {38.1, 33.5},
        {41.275, 35.5}, {44.45, 38.8}, {47.625, 41.25}, {50.8, 44.5}, {57.15, 50.0}, {63.5, 56.0},
        {69.85, 61.5}, {76.2, 68.0}, {82.55, 73.75}, {88.9, 80.0}, {95.25, 85.5}, {101.6, 92.0},
        {107.95, 98.0}, {114.3, 104.2}, {120.65, 110.0}, {127.0, 116.5}, {133.35, 123.0}, {139.7, 128.5},
        {146.05, 134.5}, {152.4, 141.0},
    };
    return table;
}

} // namespace

double FormulasBSW::h1(double P) const
{
    return roundTo3(P * 0.640327);
}

double FormulasBSW::h3(double P) const
{
    return roundTo3(P * 0.800409);
}

double FormulasBSW::d1(double d, double P) const
{
    return roundTo3(_d1(d, P));
}

double FormulasBSW::d2(double d, double P) const
{
    return roundTo3(d - P * 0.640327);
}

double FormulasBSW::d3(double d, double P) const
{
    return d1(d, P);
}

// For d = 20.955 and P = 1.814 this is 18.6319, which d1 rounds to 18.632; rounding the depth to
// 1.162 first would give 18.631.
double FormulasBSW::_d1(double d, double P)
{
    return d - (P * 0.640327) * 2;
}

double FormulasBSW::diameter(double d, double P) const
{
    (void)P;
    return lookupDrill(_bswDiameters(), d);
}

} // namespace veltra_edit::threading
