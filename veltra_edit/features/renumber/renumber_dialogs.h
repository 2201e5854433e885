#pragma once

// The option dialogs of the renumber feature: a new model with the defaults
// at each opening; the main button confirms with the renumbering's option
// record, "Cancel" answers nothing.

#include "gtools/gcode_renumber.h"
#include "veltraui/dialogs/dialogs.h"

#include <QCoroTask>

#include <cstdint>
#include <optional>

namespace veltra_edit::renumber {

// The feature is built on the G-code tools; their names read unqualified here.
using namespace gtools;

enum class RenumberDialogType { renumber, removeNumber };

struct RenumberDialogModel {
    RenumberFormatType formatType = RenumberFormatType::anc;
    std::int64_t startNumber = 10;
    std::int64_t increment = 10;
    bool numberCommentLine = true;
    bool individualPrgNumbers = false;

    // An empty choice or box (no value) gives the default.
    void updateFormatType(std::optional<RenumberFormatType> v) { formatType = v.value_or(RenumberFormatType::anc); }
    void updateStartNumber(std::optional<double> v) { startNumber = v ? std::int64_t(*v) : 10; }
    void updateIncrement(std::optional<double> v) { increment = v ? std::int64_t(*v) : 10; }

    RenumberCfg cfg() const {
        return RenumberCfg{formatType, startNumber, increment, numberCommentLine, individualPrgNumbers};
    }
};

struct RemoveNumberDialogModel {
    RenumberFormatType formatType = RenumberFormatType::anc;

    void updateFormatType(std::optional<RenumberFormatType> v) { formatType = v.value_or(RenumberFormatType::anc); }
    RemoveNumberCfg cfg() const { return RemoveNumberCfg{formatType}; }
};

class RenumberDialog : public veltraui::DialogWidget<RenumberCfg> {
public:
    QWidget *build(Cancel cancel, Confirm confirm) override;
};

class RemoveNumberDialog : public veltraui::DialogWidget<RemoveNumberCfg> {
public:
    QWidget *build(Cancel cancel, Confirm confirm) override;
};

QCoro::Task<std::optional<RenumberCfg>> showRenumberDialog();
QCoro::Task<std::optional<RemoveNumberCfg>> showRemoveNumberDialog();

}  // namespace veltra_edit::renumber
