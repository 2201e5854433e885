#pragma once

// The simulation's dialogs: the machine chosen before a simulation starts,
// the simulation settings, and the list of milling tools. Each is a view
// over a small model that answers through the dialog's callbacks; the
// models are plain values so that their rules test without a window.

#include "gcode/milling_machine.h"
#include "veltra_edit/features/simulation/tovel2_types.h"
#include "veltraui/dialogs/dialogs.h"
#include "veltraui/settings/settings.h"

#include <QCoroTask>
#include <QLocale>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace veltra_edit::simulation {

enum class Tovel2DialogType { selectMachine, settings, tools };

class SelectMachineDialogModel {
public:
    MachineType machineType() const { return _type; }
    void setMachineType(std::optional<MachineType> type) { _type = type.value_or(MachineType::milling); }

private:
    MachineType _type = MachineType::milling;
};

// One row of the tools dialog: the name without its leading "T".
struct Tovel2Tool {
    QString name;
    double diameter = 10;
    // "T" + name, the row's diameter, angle 0, height 50.
    ::gcode::Tool toTool() const { return ::gcode::Tool{QStringLiteral("T") + name, diameter, 0, 50}; }
};

class ToolsDialogModel {
public:
    explicit ToolsDialogModel(const std::vector<::gcode::Tool> &tools);
    const std::vector<Tovel2Tool> &rows() const { return _rows; }
    void add();
    void remove(size_t row);
    void updateName(size_t row, const QString &text);
    // The text of a row's diameter box, read with "." or the locale's
    // decimal separator; an empty box counts as 10. A text that does not
    // read leaves the diameter as it was and is kept as the row's error
    // until the box reads again. Returns whether the text read.
    bool updateDiameter(size_t row, const QString &text, const QLocale &locale = QLocale());
    // The text of the row's box when it does not read as a number.
    std::optional<QString> unreadableDiameter(size_t row) const;
    // No row holds a diameter that does not read: only then is there
    // anything to save.
    bool savable() const;
    std::vector<::gcode::Tool> tools() const;

private:
    std::vector<Tovel2Tool> _rows;
    std::vector<std::optional<QString>> _unreadable;  // one per row
};

// The settings page of the section "tovel2": four toggles, each saved at
// once.
class Tovel2Settings : public veltraui::SettingsPage {
    Q_OBJECT
public:
    explicit Tovel2Settings(QWidget *parent = nullptr) : SettingsPage(parent) {}
    QString title() const override;
    QIcon icon() const override;

protected:
    void buildContent(QVBoxLayout *column) override;
};

class SelectMachineDialog : public veltraui::DialogWidget<MachineType> {
public:
    QWidget *build(Cancel cancel, Confirm confirm) override;
};

class SettingsDialog : public veltraui::DialogWidget<std::monostate> {
public:
    QWidget *build(Cancel cancel, Confirm confirm) override;
};

class ToolsDialog : public veltraui::DialogWidget<std::vector<::gcode::Tool>> {
public:
    explicit ToolsDialog(std::vector<::gcode::Tool> tools) : _model(std::make_shared<ToolsDialogModel>(tools)) {}
    QWidget *build(Cancel cancel, Confirm confirm) override;

private:
    std::shared_ptr<ToolsDialogModel> _model;
};

// The icon of the menu entry and of the settings page.
QIcon tovel2Icon();

}  // namespace veltra_edit::simulation
