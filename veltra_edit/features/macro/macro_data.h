#pragma once

// The macro records and their JSON form in macros.json: a macro is a named,
// coloured, ordered list of actions. Reading is all or nothing: one bad
// colour or one unknown action kind fails the whole file (the settings file
// then keeps its data, see MacroSettings). Mutable records: the macro dialog
// edits them in place. UI thread.

#include "veltra_edit/service/settings/settings_file.h"

#include <QColor>
#include <QString>

#include <memory>
#include <vector>

namespace veltra_edit::macro {

using Json = nlohmann::ordered_json;

enum class MacroActionType { open, exec, sync, compare, close };
QString macroActionTypeName(MacroActionType type);

class MacroAction {
public:
    virtual ~MacroAction() = default;
    virtual MacroActionType type() const = 0;
    // "type" first, then the fields in their order.
    virtual Json toJson() const = 0;
    // Throws veltra_edit::settings::SettingsFormatError for a missing,
    // non-text or unknown "type".
    static std::unique_ptr<MacroAction> fromJson(const Json &json);
    static std::unique_ptr<MacroAction> make(MacroActionType type);
};

struct MacroActionOpen : MacroAction {
    QString path;
    MacroActionType type() const override { return MacroActionType::open; }
    Json toJson() const override;
};

struct MacroActionExec : MacroAction {
    QString path;
    QString arguments;
    bool wait = false;
    MacroActionType type() const override { return MacroActionType::exec; }
    Json toJson() const override;
};

struct MacroActionSync : MacroAction {
    QString file;
    QString configID;
    MacroActionType type() const override { return MacroActionType::sync; }
    Json toJson() const override;
};

struct MacroActionCompare : MacroAction {
    QString leftFile;
    QString rightFile;
    MacroActionType type() const override { return MacroActionType::compare; }
    Json toJson() const override;
};

struct MacroActionClose : MacroAction {
    bool closeAll = false;
    bool askForSave = false;
    MacroActionType type() const override { return MacroActionType::close; }
    Json toJson() const override;
};

struct MacroData {
    QString name;
    QString description;
    QColor color = QColor::fromRgba(0);  // transparent for a new macro
    std::vector<std::unique_ptr<MacroAction>> actions;

    static MacroData fromJson(const Json &json);
    Json toJson() const;
    // A deep copy through the JSON form: shares nothing with this macro.
    MacroData clone() const;
};

// The payload of macros.json.
struct Data {
    std::vector<std::shared_ptr<MacroData>> macros;

    static Data fromJson(const Json &json);
    Json toJson() const;
};

// The one macros file of the process ("macros.json" in the user's own
// settings folder). A file that exists but cannot be read is copied aside
// (macros.json.unreadable, or with a number when that exists) before
// anything can write over it, and the user is told once per run through
// `onUnreadable`.
class MacroSettings : public veltra_edit::settings::SettingsFile<Data> {
public:
    static MacroSettings &instance();
    explicit MacroSettings(QString folder = {});

    // Called with the path of the copy kept aside; set by the feature.
    std::function<void(const QString &keptAs)> onUnreadable;

    // load() with the unreadable file kept aside first. Never fails.
    QCoro::Task<void> loadMacros();
    // Where the unreadable file was kept during this run, if it was.
    const std::optional<QString> &keptAs() const { return _keptAs; }

private:
    std::optional<QString> _keptAs;
};

}  // namespace veltra_edit::macro
