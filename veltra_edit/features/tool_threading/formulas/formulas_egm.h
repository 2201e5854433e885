#pragma once

#include "veltra_edit/features/tool_threading/formulas/threading_formulas.h"

namespace veltra_edit::threading {

// Tapped holes for coarse-pitch wire thread inserts; no triangle height is shown.
class FormulasEGM final : public ThreadingFormulas {
public:
    double h1(double P) const override;
    double h3(double P) const override;
    double d1(double d, double P) const override;
    double d2(double d, double P) const override;
    double r(double P) const override;
    double diameter(double d, double P) const override;
};

} // namespace veltra_edit::threading
