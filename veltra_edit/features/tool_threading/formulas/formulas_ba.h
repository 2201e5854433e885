#pragma once

#include "veltra_edit/features/tool_threading/formulas/threading_formulas.h"

namespace veltra_edit::threading {

// British Association threads; d2 keeps three decimals but d3 only two.
class FormulasBA final : public ThreadingFormulas {
public:
    double h1(double P) const override;
    double d2(double d, double P) const override;
    double d3(double d, double P) const override;
    double diameter(double d, double P) const override;
};

} // namespace veltra_edit::threading
