#include "veltra_edit/features/tool_threading/formulas/formulas_pg.h"

#include <cmath>
#include <map>

namespace veltra_edit::threading {

namespace {

// Tap drills keyed by the major diameter exactly as the size table writes it.
const std::map<double, double> &_pgDiameters()
{
    static const std::map<double, double> table{
        {28.3, 26.9}, {22.5, 21.2}, {20.4, 19.1}, {18.6, 17.3}, {15.2, 14.0}, {12.5, 11.4},
    };
    return table;
}

} // namespace

double FormulasPG::h1(double P) const
{
    return roundTo2((P / (std::tan(0.6981317007977318) * 2)) * 0.8);
}

double FormulasPG::h3(double P) const
{
    return roundTo2(P * 0.595875);
}

double FormulasPG::d1(double d, double P) const
{
    return d3(d, P);
}

double FormulasPG::d2(double d, double P) const
{
    return roundTo2(d - h1(P));
}

double FormulasPG::d3(double d, double P) const
{
    return roundTo2(d - h1(P) * 2);
}

double FormulasPG::diameter(double d, double P) const
{
    // The large sizes have no drill in the table: the minor diameter serves.
    if (d > 36.9) {
        return roundTo2(d3(d, P));
    }
    return lookupDrill(_pgDiameters(), d);
}

} // namespace veltra_edit::threading
