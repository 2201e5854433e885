#pragma once

#include <QString>

namespace veltra_edit::threading {

// The shortest decimal text that reads back as the same double, locale-free,
// with ".0" for whole numbers ("8.5", "9.026", "20.0", "-2.0"); "NaN",
// "Infinity" and "-Infinity" for the non-finite values.
QString shortestDecimal(double value);

} // namespace veltra_edit::threading
