#pragma once

// MacroFeature: the "Macros" pane of the right panel, which lists the
// macros and runs one on a click, and the "Macros" settings page, which adds,
// edits and deletes them through the macro dialog. Both read
// MacroSettings::instance(); neither keeps a copy of the list. At most one
// macro runs at a time: the pane's rows are disabled while one runs.
//
// Threading: UI thread.

#include "veltra_edit/features/feature/feature.h"
#include "veltra_edit/features/macro/macro_data.h"
#include "veltraui/settings/settings.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace veltra_edit::macro {

class MacroRightPanel : public QWidget {
    Q_OBJECT
public:
    using OnRunningChanged = std::function<void(std::optional<QString>)>;
    MacroRightPanel(OnRunningChanged onRunningChanged, QWidget *parent = nullptr);
    ~MacroRightPanel() override;

    void setRunningMacro(std::optional<QString> name);
    void rebuild();

private:
    QCoro::Task<void> _run(std::shared_ptr<MacroData> macro);

    OnRunningChanged _onRunningChanged;
    std::optional<QString> _running;
    int _listener = 0;
    QVBoxLayout *_col;
};

class MacroSettingsPage : public veltraui::SettingsPage {
    Q_OBJECT
public:
    explicit MacroSettingsPage(QWidget *parent = nullptr);
    ~MacroSettingsPage() override;
    QString title() const override { return QStringLiteral("Macros"); }
    QIcon icon() const override;
    // The page draws its own heading, with the add button.
    bool showTitle() const override { return false; }

protected:
    void buildContent(QVBoxLayout *column) override;

private:
    QCoro::Task<void> _add();
    QCoro::Task<void> _edit(std::shared_ptr<MacroData> macro);
    int _listener = 0;
};

class MacroFeature : public veltra_edit::Feature {
public:
    MacroFeature();
    ~MacroFeature() override;

    void init() override;
    void dispose() override;
    std::vector<veltra_edit::Pane> rightPanel() const override;
    veltraui::SettingsPage *settingsPage() const override { return new MacroSettingsPage(); }

    const std::optional<QString> &runningMacro() const { return _runningMacro; }

private:
    QString _paneKey;
    std::optional<QString> _runningMacro;
    mutable QPointer<MacroRightPanel> _panel;
};

// The macro glyph.
char16_t macroGlyph();

}  // namespace veltra_edit::macro
