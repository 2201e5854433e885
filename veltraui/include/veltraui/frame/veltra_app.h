#pragma once

#include "veltraui/frame/app_params.h"
#include "veltraui/frame/frame_host.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace veltraui {

class Menu;

using AsyncBoolCallback = std::function<QCoro::Task<bool>()>;
using AsyncCallback = std::function<QCoro::Task<void>()>;

// The frameless main window: the frame host with the title bar above the
// page. Close requests (caption, Alt+F4, task bar, logo) are intercepted and
// answered by `onClose` asynchronously; a second request while one is still
// asking is ignored. A true answer destroys the window and ends the process
// through `exitProcess` (exit code 0).
class VeltraWindow : public QWidget {
    Q_OBJECT
public:
    struct Options {
        ParamsHolder *params = nullptr;
        NavigatorKeyPtr navigatorKey;
        // Wraps the framed page (the shell adds its file drop target); null
        // leaves the page as it is.
        std::function<QWidget *(QWidget *page)> pageWrapper;
        AsyncBoolCallback onClose;
        std::function<void()> onFocus;
        std::function<void(int)> exitProcess;  // default QCoreApplication::exit
    };

    explicit VeltraWindow(Options options);

    FrameHost *host() const { return _host; }
    Menu *titleBar() const { return _titleBar; }
    bool closeRunning() const { return _closeRunning; }

    static constexpr int resizeBorder = 5;

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<void> _askClose();
    void _showPage();
    Qt::Edges _edgesAt(QPoint globalPos) const;

    Options _options;
    FrameHost *_host;
    Menu *_titleBar;
    QVBoxLayout *_column;
    QPointer<QWidget> _page;
    // The last title taken from the parameters; the window title follows the
    // parameters only when that changes, so a title set by the application
    // (the active tab's name) survives the rebuilds of the other fields.
    QString _paramsTitle;
    bool _closeRunning = false;
    bool _closeAllowed = false;
};

struct RunOptions {
    ParamsHolder *params = nullptr;   // owned by the shell for the whole run
    NavigatorKeyPtr navigatorKey;     // created when null
    std::function<QWidget *(QWidget *page)> pageWrapper;
    QSize initialSize{1280, 800};
    AsyncBoolCallback onClose;        // null: every close is allowed
    std::function<void()> onFocus;
    AsyncCallback onWindowReady;      // null: show the window
    AsyncCallback afterWindowReady;
    std::function<void(int)> exitProcess;
};

// Starts the kit's user interface: stores the navigator key in
// rootNavigatorKey, builds the hidden frameless window (minimum 1000 x 650,
// `initialSize`) and, once the event loop runs, awaits onWindowReady and then
// afterWindowReady (a failure of the first skips the second and is logged).
// Returns the window at once; the kit owns it until a close is allowed.
// Unlike the asynchronous original it needs no wait: Qt's window is ready as
// soon as it is created.
VeltraWindow *runVeltraApp(RunOptions options);

}  // namespace veltraui
