#pragma once

// The simulation view shown by an editor tab in place of its plain editor:
// the editor and the explanations of its active lines on the left, the
// header with the simulation's controls and the viewer on the right.
//
// Everything shown comes from the Tovel2Controller; every control calls one
// of its operations. The viewer keeps only what belongs to the pointer (drag
// start, cursor read-out) and its image of the path layer.
//
// Frames: the path layer is an image rendered for one view transform; a
// pan or a zoom only moves and scales that image, and a new one is
// rendered afterwards: in the same paint for a path of a few thousand
// vertices, which renders in a few milliseconds, on a worker for a larger
// one (in live mode too), so a frame costs the same for ten moves or a
// million. UI thread only.

#include "veltra_edit/features/simulation/drawing.h"
#include "veltra_edit/features/simulation/tovel2_controller.h"

#include <QFutureWatcher>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTextBrowser;
class QToolButton;
class QFrame;

namespace veltra_edit::simulation {

// The Markdown text of a report of the error, for the maintainers.
QString debugIssueText(const Tovel2Error &error);

class Tovel2Viewer : public QWidget {
    Q_OBJECT
public:
    explicit Tovel2Viewer(Tovel2Controller &controller, QWidget *parent = nullptr);
    ~Tovel2Viewer() override;

    // The live settings of the current state.
    DrawSettings drawSettings() const;
    // Whether the path layer shown was rendered for the current state.
    bool pathImageCurrent() const;
    const QPointF &cursor() const { return _cursor; }

    // Called by the view on every controller notification.
    void refresh();

signals:
    void cursorMoved();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    struct _Key {
        std::shared_ptr<const ToolPath> path;
        FilterMap filters;
        bool onlySelection = false;
        bool invertX = false;
        bool invertY = false;
        QSize size;
        bool operator==(const _Key &) const = default;
    };
    _Key _key() const;
    void _ensurePathImage();
    void _startRender();
    void _placeFirstTime();

    Tovel2Controller &_controller;
    std::optional<QPointF> _pressAt;
    std::optional<QPointF> _pressOffset;
    bool _dragged = false;
    QPointF _cursor;
    bool _laidOut = false;
    // The program was centred and fitted once (at layout, or when a run on
    // the worker brought the first result after it).
    bool _placed = false;
    // The view the placement left (offset, zoom): while the user has not
    // moved away from it, the layout settling or the window being resized
    // places the program again.
    std::optional<std::pair<QPointF, double>> _placedView;
    void _place();

    QImage _image;
    std::optional<_Key> _imageKey;
    ViewTransform _imageView;
    QFutureWatcher<QImage> *_render = nullptr;
    _Key _renderKey;
    ViewTransform _renderView;
};

class Tovel2 : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> close;
        std::function<void()> settings;
        std::function<void()> tools;
    };
    Tovel2(QWidget *editor, Tovel2Controller &controller, Actions actions, QWidget *parent = nullptr);
    ~Tovel2() override;

    Tovel2Controller &controller() const { return _controller; }
    Tovel2Viewer *viewer() const { return _viewer; }
    // The whole view's state as text lines, for the screen checks.
    QString stateText() const;

private:
    void _rebuild();
    void _rebuildData();
    void _rebuildError();
    QWidget *_buildHeader();
    QWidget *_buildOverlay();

    Tovel2Controller &_controller;
    Actions _actions;
    QPointer<QWidget> _editor;
    code_editor::ListenerHandle _hook = 0;

    Tovel2Viewer *_viewer = nullptr;
    QLabel *_cancelledBadge = nullptr;
    QPushButton *_restart = nullptr;
    QLabel *_modeBadge = nullptr;
    QComboBox *_machine = nullptr;
    QComboBox *_plane = nullptr;
    QPushButton *_play = nullptr;
    QPushButton *_previous = nullptr;
    QPushButton *_next = nullptr;
    QLabel *_times = nullptr;
    QLabel *_cursorLabel = nullptr;
    QLabel *_zoomLabel = nullptr;
    QLabel *_selectionLabel = nullptr;
    QFrame *_filterPanel = nullptr;
    std::vector<std::pair<Tovel2FilterType, QCheckBox *>> _filterBoxes;
    QCheckBox *_onlySelection = nullptr;
    QCheckBox *_invertX = nullptr;
    QCheckBox *_invertY = nullptr;
    QWidget *_busy = nullptr;
    QLabel *_busyText = nullptr;
    QPushButton *_cancel = nullptr;
    QWidget *_errorPanel = nullptr;
    QLabel *_errorText = nullptr;
    QPushButton *_copyError = nullptr;
    QTextBrowser *_data = nullptr;
    Tovel2Range _shownRange{-1, -1};
    const void *_shownResult = nullptr;
};

}  // namespace veltra_edit::simulation
