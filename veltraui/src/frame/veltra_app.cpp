#include "veltraui/frame/veltra_app.h"

#include "veltraui/dialogs/dialogs.h"
#include "veltraui/src/frame/title_bar.h"
#include "veltraui/theme/theme.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#if VELTRA_HAVE_XCB
#include <QGuiApplication>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <cstdlib>
#endif

#include <coroutine>

namespace veltraui {

namespace {

// Resumes a coroutine once the window's first frame is on screen, or after
// `limit` when no paint comes (a window that is never exposed). Resumption is
// always queued, never inside the window's own event handling or
// destruction.
//
// On X11 "on screen" means the server has drawn it: after the paint has been
// flushed, one request with a reply is sent and its reply awaited without
// blocking. The server answers in order, so the reply comes once it is done
// with the frame. Work started earlier would stall the event loop at its
// first synchronous call to the server (a pointer query when a tab body is
// shown, the next paint) for as long as a slow server draws the first frame.
class _FirstPaintWaiter : public QObject {
public:
    _FirstPaintWaiter(QWidget *window, std::coroutine_handle<> handle, std::chrono::milliseconds limit)
        : _handle(handle) {
        window->installEventFilter(this);
        connect(window, &QObject::destroyed, this, &_FirstPaintWaiter::_finish);
        QTimer::singleShot(limit, this, &_FirstPaintWaiter::_finish);
    }

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint && !_painted) {
            _painted = true;
            watched->removeEventFilter(this);
            // Queued: the frame is flushed right after its paint event.
            QMetaObject::invokeMethod(this, &_FirstPaintWaiter::_awaitServer, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void _awaitServer() {
#if VELTRA_HAVE_XCB && QT_CONFIG(xcb)
        auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
        if (connection) {
            const unsigned int sequence = xcb_get_input_focus(connection).sequence;
            xcb_flush(connection);
            auto *poll = new QTimer(this);
            poll->setInterval(2);
            connect(poll, &QTimer::timeout, this, [this, connection, sequence, poll] {
                void *reply = nullptr;
                xcb_generic_error_t *error = nullptr;
                if (!xcb_poll_for_reply(connection, sequence, &reply, &error)) return;
                std::free(reply);
                std::free(error);
                poll->stop();
                _finish();
            });
            poll->start();
            return;
        }
#endif
        _finish();
    }

    void _finish() {
        if (_finishing) return;
        _finishing = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                deleteLater();
                _handle.resume();
            },
            Qt::QueuedConnection);
    }

    std::coroutine_handle<> _handle;
    bool _painted = false;
    bool _finishing = false;
};

struct _AfterFirstPaint {
    QPointer<QWidget> window;
    std::chrono::milliseconds limit;

    bool await_ready() const { return !window || !window->isVisible(); }
    void await_suspend(std::coroutine_handle<> handle) { new _FirstPaintWaiter(window, handle, limit); }
    void await_resume() const {}
};

}  // namespace

VeltraWindow::VeltraWindow(Options options) : _options(std::move(options)) {
    setWindowFlag(Qt::FramelessWindowHint);
    setMinimumSize(1000, 650);
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _host = new FrameHost(_options.navigatorKey, this);
    outer->addWidget(_host);
    _column = new QVBoxLayout(_host);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    _titleBar = new Menu(_options.params, _host);
    _column->addWidget(_titleBar);
    connect(_options.params, &ParamsHolder::changed, this, [this] {
        ThemeManager::instance().setMode(_options.params->value().themeMode);
        if (_options.params->value().title != _paramsTitle) {
            _paramsTitle = _options.params->value().title;
            setWindowTitle(_paramsTitle);
        }
        _showPage();
    });
    ThemeManager::instance().setMode(_options.params->value().themeMode);
    _paramsTitle = _options.params->value().title;
    setWindowTitle(_paramsTitle);
    _showPage();
    qApp->installEventFilter(this);
    setMouseTracking(true);
}

void VeltraWindow::_showPage() {
    QWidget *home = _options.params->value().home;
    if (_page && _page == home) return;
    if (_page) {
        _column->removeWidget(_page);
        _page->hide();
        _page->setParent(nullptr);  // the old home stays the shell's to drop
    }
    QWidget *page = home;
    if (!page) {
        auto *fatal = new QLabel(QStringLiteral("internal app fatal error"));
        fatal->setAlignment(Qt::AlignCenter);
        page = fatal;
    }
    if (_options.pageWrapper) page = _options.pageWrapper(page);
    _column->addWidget(page, 1);
    page->show();
    _page = page;
    _host->restack();
}

void VeltraWindow::closeEvent(QCloseEvent *event) {
    if (_closeAllowed) {
        event->accept();
        return;
    }
    event->ignore();
    if (_closeRunning) return;  // no nested close runs
    runDetached(_askClose(), "window close");
}

QCoro::Task<void> VeltraWindow::_askClose() {
    QPointer<VeltraWindow> self(this);
    _closeRunning = true;
    bool allowed = true;
    if (_options.onClose) {
        try {
            allowed = co_await _options.onClose();
        } catch (const std::exception &e) {
            qWarning("veltraui: close handler failed: %s", e.what());
            allowed = false;
        } catch (...) {
            allowed = false;
        }
    }
    if (!self) co_return;
    _closeRunning = false;
    if (!allowed) co_return;
    _closeAllowed = true;
    auto exitProcess = _options.exitProcess;
    close();
    deleteLater();
    if (exitProcess) {
        exitProcess(0);
    } else {
        QCoreApplication::exit(0);
    }
}

void VeltraWindow::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && _options.onFocus) _options.onFocus();
}

Qt::Edges VeltraWindow::_edgesAt(QPoint globalPos) const {
    if (isMaximized() || isFullScreen()) return {};
    const QPoint p = mapFromGlobal(globalPos);
    Qt::Edges edges;
    if (p.x() >= 0 && p.x() < resizeBorder) edges |= Qt::LeftEdge;
    if (p.x() < width() && p.x() >= width() - resizeBorder) edges |= Qt::RightEdge;
    if (p.y() >= 0 && p.y() < resizeBorder) edges |= Qt::TopEdge;
    if (p.y() < height() && p.y() >= height() - resizeBorder) edges |= Qt::BottomEdge;
    return edges;
}

bool VeltraWindow::eventFilter(QObject *watched, QEvent *event) {
    // Resizing from the edges of the frameless window: the children cover
    // the border, so the window looks at the pointer before them.
    auto *w = qobject_cast<QWidget *>(watched);
    if (!w || w->window() != this) return false;
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::MouseButtonPress) {
        auto *me = static_cast<QMouseEvent *>(event);
        const Qt::Edges edges = _edgesAt(me->globalPosition().toPoint());
        if (event->type() == QEvent::MouseMove && !(me->buttons())) {
            Qt::CursorShape shape = Qt::ArrowCursor;
            if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge)) {
                shape = Qt::SizeFDiagCursor;
            } else if (edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge)) {
                shape = Qt::SizeBDiagCursor;
            } else if (edges & (Qt::LeftEdge | Qt::RightEdge)) {
                shape = Qt::SizeHorCursor;
            } else if (edges & (Qt::TopEdge | Qt::BottomEdge)) {
                shape = Qt::SizeVerCursor;
            }
            if (edges) {
                setCursor(shape);
            } else if (testAttribute(Qt::WA_SetCursor)) {
                unsetCursor();
            }
        } else if (event->type() == QEvent::MouseButtonPress && me->button() == Qt::LeftButton && edges) {
            if (QWindow *wh = windowHandle()) {
                wh->startSystemResize(edges);
                return true;
            }
        }
    }
    return false;
}

VeltraWindow *runVeltraApp(RunOptions options) {
    if (!options.navigatorKey) options.navigatorKey = std::make_shared<NavigatorKey>();
    rootNavigatorKey() = options.navigatorKey;
    VeltraWindow::Options wo;
    wo.params = options.params;
    wo.navigatorKey = options.navigatorKey;
    wo.pageWrapper = options.pageWrapper;
    wo.onClose = options.onClose;
    wo.onFocus = options.onFocus;
    wo.exitProcess = options.exitProcess;
    auto *window = new VeltraWindow(std::move(wo));
    window->resize(options.initialSize.expandedTo(window->minimumSize()));
    QPointer<VeltraWindow> guard(window);
    auto ready = options.onWindowReady;
    auto after = options.afterWindowReady;
    QTimer::singleShot(0, window, [guard, ready, after] {
        auto run = [](QPointer<VeltraWindow> w, AsyncCallback first, AsyncCallback second) -> QCoro::Task<void> {
            // Awaited values are named locals: g++ 12 can destroy a
            // temporary of a co_await expression twice, and a QPointer
            // destroyed twice frees the window's guard block under the
            // other guards (heap corruption at exit).
            if (first) {
                auto shown = first();
                co_await std::move(shown);
            } else if (w) {
                w->show();
            }
            // The window's first frame is painted before the work that
            // follows starts (files given at start load on workers, but
            // their tabs compete with that paint for the UI thread): the
            // window appears at once, and every later frame is short.
            _AfterFirstPaint painted{QPointer<QWidget>(w.data()), std::chrono::milliseconds(1000)};
            co_await painted;
            if (second) {
                auto after = second();
                co_await std::move(after);
            }
        };
        runDetached(run(guard, ready, after), "window ready callbacks");
    });
    return window;
}

}  // namespace veltraui
