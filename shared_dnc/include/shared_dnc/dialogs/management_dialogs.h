#pragma once

// The small dialogs through which the machine-management services and
// screens ask the user: a new machine's name, legacy machine files to
// import, unsaved changes on leaving a configuration, the preset of a new
// filter, and writing a received program back over its source file. Their
// texts are French and fixed. None of them calls the server; each hands its
// answer back and keeps no state once closed.
//
// Each dialog is a kit DialogWidget; the show functions display it in the
// root frame and await the answer. The widgets are public so that tests can
// build them and press their buttons.

#include "veltraui/dialogs/dialogs.h"

#include <QCoroTask>
#include <QStringList>

#include <functional>
#include <optional>

namespace shared_dnc {

struct ImportLegacyMachineData {
    QStringList files;
    bool allowInvalidProtocol = true;
};

enum class CancelResponse { cancel, forceClose, closeAndSave };
enum class FilterType { standard, heidenhain, eip700, empty };
QString toString(CancelResponse value);
QString toString(FilterType value);

struct InputQueueReplaceResponse {
    bool deleteAfterReplace = false;
};

class CreateMachineDialog final : public veltraui::DialogWidget<QString> {
public:
    QWidget *build(Cancel cancel, Confirm confirm) override;
};

class ImportLegacyMachineDialog final : public veltraui::DialogWidget<ImportLegacyMachineData> {
public:
    // Asks the platform for several ".mch" files; empty when cancelled.
    using Picker = std::function<QCoro::Task<QStringList>()>;
    explicit ImportLegacyMachineDialog(Picker picker) : _picker(std::move(picker)) {}
    QWidget *build(Cancel cancel, Confirm confirm) override;

private:
    Picker _picker;
};

class CancelChangesDialog final : public veltraui::DialogWidget<CancelResponse> {
public:
    QWidget *build(Cancel cancel, Confirm confirm) override;
};

class CreateFilterDialog final : public veltraui::DialogWidget<FilterType> {
public:
    QWidget *build(Cancel cancel, Confirm confirm) override;
};

class InputQueueReplaceDialog final : public veltraui::DialogWidget<InputQueueReplaceResponse> {
public:
    InputQueueReplaceDialog(QString source, QString received, bool removalAllowed)
        : _source(std::move(source)), _received(std::move(received)), _removalAllowed(removalAllowed) {}
    QWidget *build(Cancel cancel, Confirm confirm) override;

private:
    QString _source, _received;
    bool _removalAllowed;
};

QCoro::Task<veltraui::DialogResponse<QString>> showCreateMachineDialog();
// Without a picker: the platform's file dialog, opened without blocking.
QCoro::Task<veltraui::DialogResponse<ImportLegacyMachineData>> showImportLegacyMachineDialog(ImportLegacyMachineDialog::Picker picker = {});
QCoro::Task<CancelResponse> showCancelChangesDialog();
QCoro::Task<std::optional<FilterType>> showCreateFilterDialog();
QCoro::Task<veltraui::DialogResponse<InputQueueReplaceResponse>> showInputQueueReplaceDialog(QString source, QString received,
                                                                                           bool removalAllowed);

}  // namespace shared_dnc
