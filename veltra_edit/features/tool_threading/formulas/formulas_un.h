#pragma once

#include "veltra_edit/features/tool_threading/formulas/threading_formulas.h"

namespace veltra_edit::threading {

// Unified UNF threads; the triangle height is only an intermediate, its public h stays -1.
class FormulasUN final : public ThreadingFormulas {
public:
    double h1(double P) const override;
    double h3(double P) const override;
    double d1(double d, double P) const override;
    double d2(double d, double P) const override;
    double d3(double d, double P) const override;
    double diameter(double d, double P) const override;

private:
    // Height of the fundamental triangle, rounded to three decimals.
    static double _h(double P);
};

} // namespace veltra_edit::threading
