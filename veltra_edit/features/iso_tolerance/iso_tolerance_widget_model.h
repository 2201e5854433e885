#pragma once

#include "veltra_edit/features/iso_tolerance/data/iso286.h"
#include "veltra_edit/features/tool_threading/change_notifier.h"
#include "veltra_edit/features/tool_threading/text_controller.h"

#include <QString>

#include <optional>

namespace veltra_edit::iso_tolerance {

enum class ToleranceType { bore, shaft };

// "ToleranceType.bore" / "ToleranceType.shaft".
QString toString(ToleranceType type);

// The five result texts of a lookup, in millimetres without unit; label is
// always empty. The default value is the empty record.
struct ToleranceData {
    QString label;
    QString upperLimit;
    QString lowerLimit;
    QString maxDiameter;
    QString minDiameter;
    QString toleranceCenter;

    bool operator==(const ToleranceData &) const = default;
};

// Ten significant digits in fixed notation (the precision conversion of
// ECMAScript), then trailing zeros and a bare point removed. Locale-free:
// the program's number locale (fr_CH) must not turn the point into a comma.
QString formatDouble(double x);

// Model of the ISO tolerance calculator: one line such as "25H7" in the
// controller, five result texts or one message out. Event-loop only.
// After every parseInput either toleranceType() is set, toleranceData()
// holds the texts and message() is empty, or toleranceType() is absent,
// toleranceData() is the empty record and message() holds the reason.
class IsoToleranceWidgetModel : public threading::ChangeNotifier {
public:
    IsoToleranceWidgetModel();

    threading::TextController &controller() { return _controller; }
    const ToleranceData &toleranceData() const { return _toleranceData; }
    std::optional<ToleranceType> toleranceType() const { return _toleranceType; }
    const QString &message() const { return _message; }

    // Reads the controller, sets the result or the message, and notifies
    // exactly once on every path.
    void parseInput();

    // upper and lower in µm, size in mm.
    void calculateAlesageToleranceData(double upper, double lower, double size);
    void emptyToleranceData();

private:
    void _buildToleranceResult(const QString &code, const ToleranceTable &table, double size);

    threading::TextController _controller;
    ToleranceData _toleranceData;
    std::optional<ToleranceType> _toleranceType;
    QString _message;
};

} // namespace veltra_edit::iso_tolerance
