#pragma once

#include "veltra_edit/features/tool_threading/formulas/threading_formulas.h"

namespace veltra_edit::threading {

// Whitworth fine: as BSW, but the tap drill is rounded to two decimals.
class FormulasBSF final : public ThreadingFormulas {
public:
    double h1(double P) const override;
    double h3(double P) const override;
    double d1(double d, double P) const override;
    double d2(double d, double P) const override;
    double d3(double d, double P) const override;
    double diameter(double d, double P) const override;

private:
    // d minus twice the unrounded nut depth, not rounded itself.
    static double _d1(double d, double P);
};

} // namespace veltra_edit::threading
