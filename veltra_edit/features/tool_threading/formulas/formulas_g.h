#pragma once

#include "veltra_edit/features/tool_threading/formulas/threading_formulas.h"

namespace veltra_edit::threading {

// Parallel pipe threads: the diameters subtract the already rounded depth.
class FormulasG final : public ThreadingFormulas {
public:
    double h1(double P) const override;
    double h3(double P) const override;
    double d1(double d, double P) const override;
    double d2(double d, double P) const override;
    double d3(double d, double P) const override;
    double diameter(double d, double P) const override;

private:
    // d minus twice the rounded nut depth, not rounded itself.
    double _d1(double d, double P) const;
};

} // namespace veltra_edit::threading
