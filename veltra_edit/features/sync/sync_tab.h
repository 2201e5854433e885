#pragma once

// The synchronised tab: the channels of a multi-channel program side by
// side, one pane per channel, aligned on their synchronisation points and
// scrolled together; every edit in the active pane re-synchronises them.
//
// Two modes, fixed at construction:
// - multi-file: the channels are documents already open in editor tabs; the
//   filler lines and marks exist in them only while this tab is active.
// - single-file: the channels are cut from one source document on a worker
//   at each activation and joined back into it (one undo step, only when
//   the text changed) at each deactivation and when the tab is closed.
//
// Ownership: the tab owns its channel controller; in single-file mode it
// holds the source document itself (shared) and only a guarded pointer to
// the editor tab whose controller showed it, so closing that editor tab
// first leaves nothing dangling. UI thread only; coroutines check `_alive`
// after every wait.

#include "gtools/gcode_splitter.h"
#include "gtools/sync_config.h"

#include "code_editor/controllers/editor_controller.h"
#include "code_editor/controllers/focus_node.h"
#include "code_editor/theme/editor_theme.h"
#include "veltra_edit/ui/workbench/status_bar/status_bar_model.h"
#include "veltraui/tabs/tab.h"

#include <QCoroTask>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace veltra_edit::sync {

// The feature is built on the G-code tools; their names read unqualified here.
using namespace gtools;

using gtools::SyncConfig;

inline constexpr int kMinChannels = 2;
inline constexpr int kMaxChannels = 20;

// What the tab needs from the application; `shared()` is bound to the real
// services, tests give their own.
struct SyncTabEnvironment {
    // Cuts the source on a worker (default: the worker pool).
    std::function<QCoro::Task<std::shared_ptr<GCodeSplitResult>>(GCodeSplitParam)> split;
    // The toast of a failed synchronisation: title and description.
    std::function<void(QString title, QString description)> errorToast;
    // The save picker: suggested name and start folder; none when cancelled.
    std::function<QCoro::Task<std::optional<QString>>(QString fileName, std::optional<QString> folder)> saveRequest;
    code_editor::ControllerParamsProvider params = &code_editor::ControllerParams::def;
    // The editor setting syncHorizontalScroll.
    std::function<bool()> syncHorizontalScroll;
    // The editor theme from the editor settings, for the current brightness.
    std::function<std::shared_ptr<const code_editor::EditorTheme>()> theme;
    // The zoom of the view (the editor tab's rule), or unset: no zoom.
    std::function<void(int delta)> onZoom;

    static std::shared_ptr<const SyncTabEnvironment> &shared();
};

class SyncTab : public veltraui::ATab, public veltra_edit::CaretTab {
    Q_OBJECT
public:
    // Multi-file mode over a controller of the channel documents.
    SyncTab(SyncConfig config, std::unique_ptr<code_editor::EditorController> controller, QString title,
            std::shared_ptr<const SyncTabEnvironment> environment = SyncTabEnvironment::shared());
    // Single-file mode over the active pane of `source`; `owner` is the
    // object that owns `source` (its editor tab). Nothing is split before the
    // first activation.
    static SyncTab *singleController(SyncConfig config, code_editor::EditorController &source, QObject *owner,
                                     QString title,
                                     std::shared_ptr<const SyncTabEnvironment> environment = SyncTabEnvironment::shared());
    ~SyncTab() override;

    const SyncConfig &config() const { return _config; }
    bool singleFile() const { return _source != nullptr; }
    code_editor::EditorController *controller() const { return _controller.get(); }
    code_editor::Controller *activePane() const { return _activePane; }
    // CaretTab: the status bar shows the active channel's position.
    code_editor::Controller *caretPane() const override { return _activePane; }
    const std::optional<QString> &message() const { return _message; }
    bool hasError() const { return _hasError; }
    bool loading() const { return _loading; }
    code_editor::FocusNode &focusNode() { return _focus; }
    const SyncTabEnvironment &environment() const { return *_env; }
    // The source document's file name (single-file mode), else none.
    std::optional<QString> sourceFileName() const;

    // Saves one channel (numbered from 1) to a new file, single-file mode.
    QCoro::Task<void> saveChannelAs(code_editor::Controller *pane, int channel);
    // The name proposed for a channel: "CANAL2", or "PROG_CANAL2.NC".
    QString channelFileName(int channel) const;

    // ATab
    QWidget *build() override;
    std::optional<QIcon> icon() const override;
    std::optional<QString> status() const override;
    std::optional<QColor> backgroundColor() const override;
    QCoro::Task<void> requestFocus() override;
    QCoro::Task<void> activate() override;
    QCoro::Task<void> deactivate() override;
    QCoro::Task<veltraui::CloseActions> onClose(bool several, veltraui::CloseActions action) override;
    void dispose() override;

signals:
    void activationFinished();

private:
    struct SingleFileTag {};
    SyncTab(SingleFileTag, SyncConfig config, code_editor::EditorController &source, QObject *owner, QString title,
            std::shared_ptr<const SyncTabEnvironment> environment);

    QCoro::Task<void> _activation();
    QCoro::Task<void> _split();
    void _unsplit();
    void _clean();
    void _updateSync();
    void _controllerChanged();
    void _hook();
    void _unhook();
    void _join();

    std::shared_ptr<const SyncTabEnvironment> _env;
    SyncConfig _config;
    // Single-file mode: the source document and the editor controller that
    // showed it (not owned; guarded through its owner).
    std::shared_ptr<code_editor::FileService> _source;
    code_editor::EditorController *_sourceController = nullptr;
    QPointer<QObject> _sourceOwner;
    GCodeSplitLayout _layout;
    std::unique_ptr<code_editor::EditorController> _controller;
    code_editor::Controller *_activePane = nullptr;
    code_editor::ListenerHandle _textHook = 0;
    code_editor::ListenerHandle _paneHook = 0;
    code_editor::ListenerHandle _editorHook = 0;
    bool _paneHooked = false;
    std::optional<QString> _message;
    bool _hasError = false;
    bool _loading = false;
    code_editor::FocusNode _focus;
    QPointer<QWidget> _body;
    bool _disposed = false;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The id of a synchronised tab over a controller: its panes' path id, or,
// for documents without a path, one of that controller's own (two unsaved
// documents must not meet under the empty id).
QString syncTabId(const code_editor::EditorController &controller);

}  // namespace veltra_edit::sync
