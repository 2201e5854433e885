#pragma once

// The configuration dialog of one synchronisation configuration: its name,
// how the program is cut into channels, and its point rules. The model
// edits a copy (the page hands in a clone); the stored list changes only
// when the page takes a confirmed answer.
//
// Save refuses silently (the dialog stays open) on an invalid name, an empty
// rule value, an empty separation line under "\@value", and a pattern the
// expression engine refuses: an invalid pattern would make every split or
// synchronisation with this configuration fail, so its error is shown under
// the field instead.

#include "gtools/sync_config.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace veltra_edit::sync {

// The feature is built on the G-code tools; their names read unqualified here.
using namespace gtools;

using gtools::SyncConfig;
using gtools::SyncConfigPoint;
using gtools::SyncConfigPointColor;

class SyncConfigDialogModel {
public:
    // `stored`: the stored configurations, read for the name check.
    SyncConfigDialogModel(std::optional<SyncConfig> config, const std::vector<SyncConfig> *stored);

    const SyncConfig &config() const { return _config; }
    const QString &name() const { return _name; }
    const QString &splitValue() const { return _splitValue; }
    const std::vector<QString> &values() const { return _values; }
    bool canSave() const { return _canSave; }

    void setName(QString name);
    void setSplitValue(QString value);
    void setValue(int rule, QString value);
    void add();
    void remove(int rule);
    void colorChange(int rule, std::optional<SyncConfigPointColor> color);
    void setAdditional(int rule, std::optional<bool> additional);
    void syncModeChange(int rule, std::optional<QString> mode);
    // None counts as "\@fanuc".
    void splitModeChange(std::optional<QString> mode);

    bool validName() const;
    // The name field's error: "Name cannot be empty", "This name is already
    // used or is invalid", or none.
    std::optional<QString> nameError() const;
    // The engine's message for the split pattern or a rule's pattern.
    std::optional<QString> splitPatternError() const;
    std::optional<QString> rulePatternError(int rule) const;
    // The form's validation; sets canSave.
    void validate();
    // The configuration with the texts copied in, or none when refused.
    std::optional<SyncConfig> save();

    // Told after every change (the dialog redraws).
    std::function<void()> onChanged;

private:
    void _notify() const {
        if (onChanged) onChanged();
    }
    bool _ruleIndex(int rule) const { return rule >= 0 && rule < int(_config.points.size()); }

    SyncConfig _config;
    const std::vector<SyncConfig> *_stored;
    QString _name;
    QString _splitValue;
    std::vector<QString> _values;
    bool _canSave;
};

// The dialog, dismissible; answers the saved configuration or none.
QCoro::Task<std::optional<SyncConfig>> showSyncConfigDialog(std::optional<SyncConfig> config,
                                                            const std::vector<SyncConfig> *stored);

}  // namespace veltra_edit::sync
