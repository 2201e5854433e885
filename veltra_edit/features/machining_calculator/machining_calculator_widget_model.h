#pragma once

#include "veltra_edit/features/tool_threading/change_notifier.h"
#include "veltra_edit/features/tool_threading/text_controller.h"

#include <QString>

#include <optional>

namespace veltra_edit::machining {

// Reads a decimal number as the calculator's D, Vc and fz inputs accept it:
// "," counts as ".", blanks around it are ignored, optional sign and
// exponent. Absent for anything else, including a value beyond the double
// range (never a silent 0 or infinity).
std::optional<double> parseDecimal(const QString &text);
// Reads the number of teeth: a whole number with optional sign, blanks
// around it ignored; no decimal comma. Absent otherwise or out of range.
std::optional<long long> parseWhole(const QString &text);

// Cutting data for milling: n (rev/min) and vf (mm/min) from D (mm),
// Vc (m/min), z and fz (mm/tooth), recomputed on every change of an input.
// Event-loop only.
class MachiningCalculatorWidgetModel : public threading::ChangeNotifier {
public:
    MachiningCalculatorWidgetModel();

    threading::TextController &diameterText() { return _diameterText; }
    threading::TextController &cuttingSpeedText() { return _cuttingSpeedText; }
    threading::TextController &teethText() { return _teethText; }
    threading::TextController &feedPerToothText() { return _feedPerToothText; }

    std::optional<double> n() const { return _n; }
    std::optional<double> vf() const { return _vf; }

    // Subscribes to the four inputs and computes once.
    void init();

    // "—" without a result; n without decimals, vf with one.
    QString nLabel() const;
    QString vfLabel() const;

private:
    void _recalculate();

    threading::TextController _diameterText{QStringLiteral("10")};
    threading::TextController _cuttingSpeedText{QStringLiteral("150")};
    threading::TextController _teethText{QStringLiteral("4")};
    threading::TextController _feedPerToothText{QStringLiteral("0.1")};
    std::optional<double> _n;
    std::optional<double> _vf;
    bool _initialised = false;
};

} // namespace veltra_edit::machining
