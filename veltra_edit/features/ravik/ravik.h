#pragma once

// RavikFeature ("Ravik"): the local DNC server in the shell: the Local DNC
// pane (the Ravik panel), the "RAVIK" settings page, the start and stop
// actions, and the DNC client's error callback through which every failed
// server call reaches the user as one error toast.
//
// The bearer token goes from the native library to the client only: it is
// never logged, shown or written to the settings.
//
// Threading: UI thread.

#include "veltra_edit/features/feature/feature.h"
#include "veltra_edit/features/ravik/right_panel/ravik.h"
#include "veltra_edit/service/settings/ravik.h"
#include "veltraui/settings/settings.h"

#include "code_editor/notifier/listener_list.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace dncsdk {
class BaseSdk;
class GrpcException;
}

namespace veltra_edit {

class RavikService;

// The toast text of a failed DNC call; none for a connection that the
// client itself cancelled, and none for a cancelled call.
std::optional<QString> ravikErrorToastText(const dncsdk::GrpcException &error);

// The DNC client's error callback: one toast per failure. A server that goes
// away fails every call in flight and the connection stream at once, each
// in its own order; the user is told of the loss once, and again only after
// a new connection (rearm) or a call the server answered since (a deadline
// passed once while the server lived is no lasting loss).
class RavikErrorReports {
public:
    explicit RavikErrorReports(std::function<void(QString)> toast);
    // Takes the client's error and answer callbacks for as long as this
    // object lives.
    static void follow(const std::shared_ptr<RavikErrorReports> &reports, dncsdk::BaseSdk &sdk);
    void report(const dncsdk::GrpcException &error);
    void answered() { _lossShown = false; }
    void rearm() { _lossShown = false; }

private:
    std::function<void(QString)> _toast;
    bool _lossShown = false;
};

// The "ravik" section as the settings hold it; defaults when it does not read.
veltra_edit::settings::Ravik ravikSettings();

class RavikSettings : public veltraui::SettingsPage {
    Q_OBJECT
public:
    explicit RavikSettings(QWidget *parent = nullptr);
    ~RavikSettings() override;
    QString title() const override;
    QIcon icon() const override;

    void updateRavikAutoStart(bool value);
    QCoro::Task<void> removeAllData();

protected:
    void buildContent(QVBoxLayout *column) override;

private:
    code_editor::ListenerHandle _listener = 0;
};

class RavikFeature : public Feature {
public:
    explicit RavikFeature(RavikService *service = nullptr);
    ~RavikFeature() override;

    void init() override;
    void dispose() override;
    std::vector<Pane> rightPanel() const override;
    veltraui::SettingsPage *settingsPage() const override { return new RavikSettings(); }

    bool isStarted() const;
    QCoro::Task<void> startRavik();
    QCoro::Task<void> stopRavik();

    // Shows the machine configuration dialog with the given stop action and
    // completes when it has closed; unset: ravik_panel::showConfigDialog.
    std::function<QCoro::Task<void>(std::function<void()> stop)> configDialog;

    ravik_panel::Ravik *panel() const { return _panel.data(); }

private:
    QCoro::Task<void> _openSettings();
    RavikService &_service() const;

    RavikService *_serviceOverride;
    QString _paneKey;
    std::unique_ptr<code_editor::ListenerList<>> _notifier;
    code_editor::ListenerHandle _serviceListener = 0;
    std::shared_ptr<RavikErrorReports> _reports;
    bool _wasStarted = false;
    mutable QPointer<ravik_panel::Ravik> _panel;
};

}  // namespace veltra_edit
