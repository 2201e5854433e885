#pragma once

// The option dialogs of the format feature. Each dialog builds a new model
// with the defaults every time it opens, so a choice is never remembered;
// the main button confirms with the option record of the formatter, "Cancel"
// answers nothing.

#include "gtools/gcode_formatter.h"
#include "veltraui/dialogs/dialogs.h"

#include <QCoroTask>

#include <optional>

namespace veltra_edit::format {

// The feature is built on the G-code tools; their names read unqualified here.
using namespace gtools;

enum class FormatDialogType { machine, readable, removeComment };

struct MachineFormatDialogModel {
    bool preserveSpaceBeforeComment = true;
    bool preserveSpaceInComment = true;
    bool removeLeadingZero = false;
    bool removeTrailingDot = false;
    bool removeEmptyLine = false;

    MachineFormatCfg cfg() const {
        return MachineFormatCfg{preserveSpaceInComment, preserveSpaceBeforeComment, removeTrailingDot,
                                removeLeadingZero, removeEmptyLine};
    }
};

struct ReadableFormatDialogModel {
    bool addLeadingZero = false;
    bool removeTrailingDot = false;

    HumanFormatCfg cfg() const { return HumanFormatCfg{removeTrailingDot, addLeadingZero}; }
};

struct RemoveCommentDialogModel {
    bool keepDescription = true;

    RemoveCommentFormatCfg cfg() const { return RemoveCommentFormatCfg{keepDescription}; }
};

class MachineFormatDialog : public veltraui::DialogWidget<MachineFormatCfg> {
public:
    QWidget *build(Cancel cancel, Confirm confirm) override;
};

class ReadableFormatDialog : public veltraui::DialogWidget<HumanFormatCfg> {
public:
    QWidget *build(Cancel cancel, Confirm confirm) override;
};

class RemoveCommentDialog : public veltraui::DialogWidget<RemoveCommentFormatCfg> {
public:
    QWidget *build(Cancel cancel, Confirm confirm) override;
};

// Shows the dialog and answers the confirmed options, or none.
QCoro::Task<std::optional<MachineFormatCfg>> showMachineFormatDialog();
QCoro::Task<std::optional<HumanFormatCfg>> showReadableFormatDialog();
QCoro::Task<std::optional<RemoveCommentFormatCfg>> showRemoveCommentDialog();

// A column of labelled toggle rows with the dialog's two buttons, as all the
// option dialogs of the G-code tools look; the renumber dialogs use it too.
struct ToggleRow {
    QString label;
    bool *field;  // owned by the dialog's model, which the card keeps alive
};
QWidget *makeOptionsCard(const QString &title, const QString &mainButton, std::vector<ToggleRow> rows,
                         std::shared_ptr<void> model, std::function<void()> cancel, std::function<void()> save,
                         std::vector<QWidget *> extraRows = {});

}  // namespace veltra_edit::format
