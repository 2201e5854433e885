// The entry point of Veltra Edit: the error hook, the application object,
// its start-up and then the main window. The process ends when the window
// closed (exit code 0) or right after a hand-over to the running instance.

#include "veltra_edit/app/veltra_edit_app.h"
#include "veltraui/dialogs/dialogs.h"

#include "code_editor/input/qt_environment.h"

#include <QApplication>
#include <QTimer>

#include <spdlog/spdlog.h>

#include <cstdio>

namespace {

// No exception crosses the event loop: one thrown by any event handler is
// logged here and the program goes on.
class VeltraApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception &e) {
            spdlog::error("Unhandled exception in an event handler: {}", e.what());
        } catch (...) {
            spdlog::error("Unhandled exception in an event handler");
        }
        return false;
    }
};

QCoro::Task<void> _start(veltra_edit::VeltraEdit &app, QStringList args) {
    bool goOn = false;
    try {
        auto init = app.init(args);
        goOn = co_await std::move(init);
    } catch (const std::exception &e) {
        // The start-up is not guarded step by step: a failure ends it before
        // any window shows, reported on the error output.
        std::fprintf(stderr, "Veltra Edit could not start: %s\n", e.what());
        spdlog::error("Start-up failed: {}", e.what());
        QCoreApplication::exit(1);
        co_return;
    }
    if (!goOn) {
        QCoreApplication::exit(0);  // the running instance took the command line
        co_return;
    }
    app.run(args);
}

}  // namespace

int main(int argc, char **argv) {
    veltra_edit::installErrorHook();
    VeltraApplication qtApp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Veltra Edit"));
    QApplication::setOrganizationName(QStringLiteral("veltrasorbec"));
    QApplication::setApplicationVersion(QStringLiteral(VELTRA_VERSION));
    // The desktop file name ties the windows to the installed menu entry
    // (cmake/VeltraInstall.cmake gives its id). The windows' icon follows the
    // first frame (VeltraEdit::_afterWindowReady).
    QGuiApplication::setDesktopFileName(QStringLiteral(VELTRA_DESKTOP_ID));
    QApplication::setQuitOnLastWindowClosed(false);
    // Before any document opens: panes take the keyboard and clipboard
    // they are built with, and the first tab's are built before any view.
    code_editor::installQtEditorEnvironment();

    veltra_edit::VeltraEdit app;
    const QStringList args = qtApp.arguments().mid(1);
    QTimer::singleShot(0, &qtApp, [&app, args] { veltraui::runDetached(_start(app, args), "start-up"); });
    return qtApp.exec();
}
