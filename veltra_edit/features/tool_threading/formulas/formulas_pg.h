#pragma once

#include "veltra_edit/features/tool_threading/formulas/threading_formulas.h"

namespace veltra_edit::threading {

// Steel conduit threads (80 degree flanks); every result has two decimals.
class FormulasPG final : public ThreadingFormulas {
public:
    double h1(double P) const override;
    double h3(double P) const override;
    double d1(double d, double P) const override;
    double d2(double d, double P) const override;
    double d3(double d, double P) const override;
    double diameter(double d, double P) const override;
};

} // namespace veltra_edit::threading
