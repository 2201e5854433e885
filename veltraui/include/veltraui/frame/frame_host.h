#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

namespace veltraui {

class FrameHost;
class ToastHost;
class ContextMenuWrapper;

// The key through which code without a widget at hand reaches the frame: the
// root window's host attaches itself; a key whose host is gone (or never
// came) is "not attached" and every dialog, toast and context menu shown
// through it is answered or dropped as the rules say.
class NavigatorKey {
public:
    FrameHost *host() const { return _host.data(); }
    bool attached() const { return !_host.isNull(); }

private:
    friend class FrameHost;
    QPointer<FrameHost> _host;
};
using NavigatorKeyPtr = std::shared_ptr<NavigatorKey>;

// The kit-wide key stored by runVeltraApp; empty (null) until then and never
// cleared afterwards.
NavigatorKeyPtr &rootNavigatorKey();
// The key to use: `key` when given and attached, else the root key.
FrameHost *resolveHost(const NavigatorKeyPtr &key = nullptr);

// The in-window overlay host of one window (the frame's "navigator" with its
// overlay): it owns the routes (dialogs), the overlay entries (menu flyouts,
// sub-menus, dismiss barriers), the context-menu host and the toast host, and
// keeps them stacked in that order above the page. Everything it shows is a
// child widget, so nothing outlives the window.
class FrameHost : public QWidget {
    Q_OBJECT
public:
    explicit FrameHost(NavigatorKeyPtr key, QWidget *parent = nullptr);
    ~FrameHost() override;

    // The nearest host above a widget (its window's), or null.
    static FrameHost *of(const QWidget *widget);

    // Height of the title bar band: dialog routes and their barrier lie below it.
    int titleBarHeight() const { return _titleBarHeight; }
    void setTitleBarHeight(int h) { _titleBarHeight = h; }

    // Routes (modal dialogs): pushed widgets that fill the area below the
    // title bar; the last pushed is on top.
    void pushRoute(QWidget *route);
    void removeRoute(QWidget *route);
    int routeCount() const;
    QWidget *topRoute() const;
    // The top route lies over `widget`: a widget of this frame's page (below
    // the title bar) or of a lower route. The title bar, the overlay entries
    // (menus, flyouts), the context menu and the toasts lie above the routes
    // or beside them and are not covered; nor is anything while no route is
    // open. Keys sent to a covered widget go to the top dialog instead, and
    // a covered widget that takes the focus hands it to that dialog.
    bool covers(const QWidget *widget) const;

    // Overlay entries: free-positioned widgets above the routes. `fullSize`
    // entries follow the host's size (barriers).
    void insertOverlay(QWidget *entry, bool fullSize = false);

    ContextMenuWrapper *contextMenu() const { return _contextMenu; }
    ToastHost *toasts() const { return _toasts; }

    void restack();

signals:
    void resized(QSize size);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void childEvent(QChildEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _focusChanged(QWidget *now);

    NavigatorKeyPtr _key;
    int _titleBarHeight = 40;
    std::vector<QPointer<QWidget>> _routes;
    std::vector<QPointer<QWidget>> _overlay;
    std::vector<QPointer<QWidget>> _fullSize;
    ContextMenuWrapper *_contextMenu = nullptr;
    ToastHost *_toasts = nullptr;
    // The covered widget whose focus-in was last seen, and whether the
    // program asked for it (not the window system giving a window back).
    QPointer<QWidget> _coveredFocus;
    QMetaObject::Connection _focusWatch;
    bool _coveredFocusAsked = false;
};

}  // namespace veltraui
