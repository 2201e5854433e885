#pragma once

#include <map>

namespace veltra_edit::threading {

// Result of a quantity that the standard does not define.
inline constexpr double kNotApplicable = -1.0;
// Result of a tap-drill lookup whose diameter is not in the table.
inline constexpr double kNoDrill = -2.0;

// One thread standard's formula set. All lengths are millimetres: P is the
// pitch, d the major diameter. The objects are stateless and immutable; the
// quantities a standard does not define keep the default kNotApplicable, which
// is what the calculator probes (with d = P = 1) to leave a line out.
class ThreadingFormulas {
public:
    virtual ~ThreadingFormulas() = default;

    virtual double h(double P) const;
    virtual double h1(double P) const;
    virtual double h3(double P) const;
    virtual double d1(double d, double P) const;
    virtual double d2(double d, double P) const;
    virtual double d3(double d, double P) const;
    virtual double r(double P) const;
    // Tap-drill diameter; kNoDrill when the set's table has no entry for d.
    virtual double diameter(double d, double P) const = 0;

    // Halves go away from zero (std::round), never to the even neighbour:
    // 0.5725 must give 0.573.
    static double roundTo3(double x);
    static double roundTo2(double x);

protected:
    // Exact-key lookup: no tolerance, no nearest entry.
    static double lookupDrill(const std::map<double, double> &table, double d);
};

} // namespace veltra_edit::threading
