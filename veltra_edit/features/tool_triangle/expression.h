#pragma once

#include <QString>

#include <optional>

namespace veltra_edit::triangle {

// The value of an arithmetic expression as the calculators' number inputs
// accept it: decimal numbers (point or comma), + - * /, unary signs and
// parentheses, blanks anywhere. Absent for anything else or an empty text;
// a division by zero gives the infinite (or NaN) result of the division.
std::optional<double> evaluateExpression(const QString &text);

}  // namespace veltra_edit::triangle
