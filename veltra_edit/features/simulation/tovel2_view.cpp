/*
 * Shows a simulated tool path beside its editor and turns mouse and button input into calls on the
 * controller. The controller holds the state that the viewer and the surrounding view share: input
 * changes it, its listener runs Tovel2::_rebuild, and that brings labels, panels and the viewer up
 * to date. A paint first looks for a current image of the path, rendered on the spot when the path
 * is small and on a worker otherwise, then places the image under the present transform and lets
 * Drawing::paintLive draw over it. Apart from the worker's Drawing::renderPath, the code here
 * belongs to the UI thread.
 */
#include "veltra_edit/features/simulation/tovel2_view.h"

#include "veltra_edit/core/app/app_info.h"
#include "veltra_edit/features/simulation/lathe_details.h"
#include "veltra_edit/features/simulation/tovel2_settings_section.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltraui/icons/icons.h"
#include "veltraui/theme/theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrent>

#include <spdlog/spdlog.h>

namespace veltra_edit::simulation {

namespace {

// Judges by the palette's window colour on a scale of 0 to 255: #101010 has lightness 16 and
// counts as dark, #EDEDED has 237 and does not.
bool _dark(const QWidget *w) { return w->palette().color(QPalette::Window).lightness() < 128; }

QLabel *_badge(QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setContentsMargins(8, 2, 8, 2);
    return label;
}

void _styleBadge(QLabel *label, bool warning) {
    label->setStyleSheet(warning ? QStringLiteral("QLabel { background: #FFF4CE; color: #3B2E00; border-radius: 4px; }")
                                 : QStringLiteral("QLabel { background: #D6E8F5; color: #0B2A40; border-radius: 4px; }"));
}

QLabel *_chip(QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setContentsMargins(6, 2, 6, 2);
    label->setStyleSheet(QStringLiteral("QLabel { background: #323130; color: white; border-radius: 4px; }"));
    return label;
}

// QString::number ignores the locale, so the decimal separator is a point in any language.
QString _fixed(double v, int decimals) { return QString::number(v, 'f', decimals); }

namespace glyph {
constexpr char16_t restart = 0xE72C;
constexpr char16_t centreOnBox = 0xE9A6;
constexpr char16_t centreOnOrigin = 0xE81D;
}  // namespace glyph

// A square button showing a kit glyph in the theme's text colour, repainted
// when the theme changes.
QPushButton *_iconButton(char16_t glyph, const QString &tip, QWidget *parent) {
    auto *b = new QPushButton(parent);
    auto paint = [b, glyph] { b->setIcon(veltraui::glyphIcon(glyph, veltraui::theme().textPrimary, 16)); };
    paint();
    // The button is the connection's context: the connection ends with it, so the theme manager,
    // which lives longer, does not call paint with a deleted button.
    QObject::connect(&veltraui::ThemeManager::instance(), &veltraui::ThemeManager::changed, b, paint);
    b->setToolTip(tip);
    b->setFixedSize(32, 28);
    return b;
}

// Header texts are short and must stay whole; the buttons give way first.
void _keepWhole(QWidget *w) { w->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred); }

// The header's titles and its controls side by side, or the controls on a
// row of their own below the titles when both do not fit: a narrow pane, a
// longer language, the longer name of the record mode. Neither is ever cut.
class _HeaderRows : public QWidget {
public:
    _HeaderRows(QWidget *titles, QWidget *controls, QWidget *parent)
        : QWidget(parent), _titles(titles), _controls(controls), _grid(new QGridLayout(this)) {
        _grid->setContentsMargins(8, 4, 8, 4);
        _grid->setHorizontalSpacing(12);
        _grid->setVerticalSpacing(4);
        // Called directly because _fit() places the widgets only when the arrangement changes, and
        // _stacked already starts as false.
        _place(false);
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        _fit();
    }
    bool event(QEvent *event) override {
        // A title's new text asks for a new layout.
        if (event->type() == QEvent::LayoutRequest) _fit();
        return QWidget::event(event);
    }

private:
    // Adds up the width that one row needs and compares it with the width at hand. With titles of
    // 300 and controls of 500 pixels the row needs 8 + 300 + 12 + 500 + 8 = 828: a width of 828
    // keeps one row, 827 stacks them.
    void _fit() {
        const QMargins m = _grid->contentsMargins();
        const int sideBySide = m.left() + _titles->sizeHint().width() + _grid->horizontalSpacing() +
                               _controls->sizeHint().width() + m.right();
        const bool stacked = sideBySide > width();
        // Placing the widgets itself asks for a new layout, which leads back here through event();
        // acting only on a change ends that cycle.
        if (stacked != _stacked) _place(stacked);
    }
    void _place(bool stacked) {
        _stacked = stacked;
        // removeWidget takes a widget out of the grid without deleting it. Both must leave their
        // old cells first, or the controls would be held by the grid twice.
        _grid->removeWidget(_titles);
        _grid->removeWidget(_controls);
        _grid->addWidget(_titles, 0, 0);
        if (stacked) {
            _grid->addWidget(_controls, 1, 0, Qt::AlignRight);
            _grid->setColumnStretch(1, 0);
        } else {
            _grid->addWidget(_controls, 0, 1);
        }
        // Column 0 takes the spare width in both arrangements, which keeps the controls at the
        // right edge.
        _grid->setColumnStretch(0, 1);
    }

    QWidget *_titles;
    QWidget *_controls;
    QGridLayout *_grid;
    bool _stacked = false;
};

// The most vertices a paint renders itself. One core strokes a vertex in
// some 0.6 us (2-pixel antialiased lines, whose joins are most of the
// cost), so this many take under 4 ms and the frame shows the new
// transform sharp at once. A larger path, in live mode too, would hold a
// wheel notch or a drag step past a frame (64 000 vertices: 25 ms and
// more, 150 000: 80 ms, even in bands on all cores): it is rendered on a
// worker while the last image is scaled.
constexpr size_t _paintedVertices = 6000;

// Explanations of more lines than this are not made: a selection of the
// whole program would build millions of texts for a panel nobody reads.
constexpr int _explainedLines = 200;

}  // namespace

// Builds a Markdown report from the message, the stack trace or a substitute sentence, and the
// program if the error kept its lines. At most the first 1000 lines are copied: a program of 1500
// lines yields 1000 and a notice with the number 1500, one of exactly 1000 is printed whole
// without a notice.
QString debugIssueText(const Tovel2Error &error) {
    const QString fence = QStringLiteral("```");
    QStringList out;
    out << QStringLiteral("### Erreur simulateur") << QString() << QStringLiteral("Message d'erreur obtenu:") << QString();
    out << fence << error.message << fence;
    out << QString() << QStringLiteral("#### StackTrace") << QString();
    out << fence << error.stackTrace.value_or(QStringLiteral("Aucune StackTrace disponible")) << fence;
    if (error.lines) {
        const int n = int(error.lines->size());
        out << QString() << QStringLiteral("#### Programme") << QString();
        out << (n > 1000 ? QStringLiteral("Le programme est trop volumineux (%1 lignes), il n'est pas affiché complètement").arg(n)
                         : QString());
        out << QString();
        out << QStringLiteral("<details>") << QStringLiteral("<summary>Contenu du programme</summary>") << QString();
        out << fence + QStringLiteral("gcode");
        for (int i = 0; i < std::min(n, 1000); ++i) out << error.lines->at(i);
        out << fence << QStringLiteral("</details>");
    }
    return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// ---------------------------------------------------------------- viewer

Tovel2Viewer::Tovel2Viewer(Tovel2Controller &controller, QWidget *parent) : QWidget(parent), _controller(controller) {
    // Without tracking, Qt sends move events only while a button is held, and neither the cursor's
    // coordinates nor the hovered hit would follow the mouse.
    setMouseTracking(true);
    // Qt no longer clears the background, so paintEvent has to cover the whole widget, which its
    // first fillRect does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(200, 200);
    setObjectName(QStringLiteral("tovel2Viewer"));
}

Tovel2Viewer::~Tovel2Viewer() {
    // A render still running finishes on its own; its result is dropped.
    if (_render) _render->disconnect(this);
}

// Collects the controller's present state into one value, for painting here as well as for the
// worker, which must not read the controller itself. A missing offset counts as (0, 0), and the
// box is set only for a path that has something in it.
DrawSettings Tovel2Viewer::drawSettings() const {
    DrawSettings s;
    s.view = ViewTransform{_controller.offset().value_or(QPointF()), _controller.zoom(), _controller.invertX(),
                           _controller.invertY()};
    if (const auto &result = _controller.result()) {
        s.path = result->path;
        if (!result->path->empty()) s.box = result->path->bounds();
    }
    s.filters = _controller.filters();
    s.onlySelection = _controller.onlySelection();
    s.activeRange = _controller.activeLine();
    s.hoveredHits = _controller.currentHits();
    s.selectedHits = _controller.selection();
    s.tool = _controller.toolPosition();
    s.toolDiameter = _controller.toolDiameter();
    s.turning = _controller.machineSettings().machineType == MachineType::turning;
    return s;
}

// Names what the path image was made from, apart from offset and zoom, which are kept beside it as
// a ViewTransform. If Drawing::renderPath comes to depend on a further setting, it has to be added
// here, or a change of that setting would leave the old image in place.
Tovel2Viewer::_Key Tovel2Viewer::_key() const {
    _Key key;
    if (const auto &result = _controller.result()) key.path = result->path;
    key.filters = _controller.filters();
    key.onlySelection = _controller.onlySelection();
    key.invertX = _controller.invertX();
    key.invertY = _controller.invertY();
    key.size = size();
    return key;
}

// True only if the image matches both the key and the transform; an image that is merely being
// scaled until its successor arrives does not count.
bool Tovel2Viewer::pathImageCurrent() const {
    return _imageKey && *_imageKey == _key() && _imageView == drawSettings().view;
}

void Tovel2Viewer::refresh() {
    // A long program's first result comes from the worker after the layout:
    // place it as a short program is placed at layout, unless the user has
    // moved or zoomed the empty view meanwhile.
    if (_laidOut && !_placed && _controller.result() && _controller.offset() == _controller.centerOffset() &&
        _controller.zoom() == 1)
        _place();
    update();
}

void Tovel2Viewer::_place() {
    // Set before the controller is called, so that a notification raised by the calls below and
    // arriving in refresh() does not place the program a second time.
    _placed = true;
    _controller.moveToCenterBoundaryBox(false);
    _controller.fit(QSizeF(size()));
    // Remembers the outcome so that resizeEvent can tell an untouched view from one the user has
    // moved or zoomed.
    _placedView = std::make_pair(_controller.offset().value_or(QPointF()), _controller.zoom());
}

void Tovel2Viewer::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Offset and zoom still as _place() left them mean that nobody has moved the view, so the
    // program is fitted again to the new size. Otherwise the user's view is kept through the
    // resize.
    if (_placedView && _controller.result() && _controller.offset() == _placedView->first &&
        _controller.zoom() == _placedView->second) {
        _place();
        return;
    }
    _placeFirstTime();
}

void Tovel2Viewer::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Covers the case where the last resize came while the widget was still hidden and
    // _placeFirstTime() turned it down.
    _placeFirstTime();
}

void Tovel2Viewer::_placeFirstTime() {
    // Sizes given before the view is shown are provisional: placing the
    // program by them would leave it off centre once the layout settles.
    if (_laidOut || !isVisible()) return;
    _laidOut = true;
    // The controller already has an offset, so the view it describes is kept.
    if (_controller.offset()) return;
    // The first layout puts the origin in the middle, then the program.
    _controller.setOffset(QPointF(width() / 2.0, height() / 2.0));
    _controller.moveToCenterBoundaryBox(false);
    // Without a result _placed stays false, and refresh() places the program when the result
    // arrives.
    if (_controller.result()) _place();
}

// Leaves _image as it is if it is current, otherwise renders it here or on a worker. In live mode
// a path of 6000 vertices is rendered at once and one of 6001 goes to the worker; record mode uses
// the worker for any size. In the worker's case this returns with the old image still in place.
void Tovel2Viewer::_ensurePathImage() {
    const _Key key = _key();
    const ViewTransform view = drawSettings().view;
    if (_imageKey && *_imageKey == key && _imageView == view) return;
    const auto &result = _controller.result();
    const size_t vertices = result ? result->path->vertices().size() : 0;
    if (_controller.drawMode() == Tovel2DrawMode::live && vertices <= _paintedVertices) {
        _image = Drawing::renderPath(drawSettings(), size());
        _imageKey = key;
        _imageView = view;
        return;
    }
    // One render runs at a time. A request made meanwhile is not queued: the finished handler
    // calls update(), and the paint that follows finds the image out of date and starts the next
    // render with the newest state.
    if (!_render || _render->isFinished()) _startRender();
}

void Tovel2Viewer::_startRender() {
    // The watcher is created once and reused, so the finished handler is connected a single time.
    if (!_render) {
        _render = new QFutureWatcher<QImage>(this);
        connect(_render, &QFutureWatcher<QImage>::finished, this, [this] {
            _image = _render->result();
            _imageKey = _renderKey;
            _imageView = _renderView;
            update();  // renders again if the view moved on meanwhile
        });
    }
    // Key and transform are recorded at the start because the controller may have moved on by the
    // time the image is ready. They describe the render in progress, so this method must not run
    // again before that render has finished.
    _renderKey = _key();
    DrawSettings settings = drawSettings();
    _renderView = settings.view;
    const QSize target = size();
    // The worker gets copies of the settings and the size and does not capture this, so the widget
    // may change or be deleted while it renders.
    _render->setFuture(QtConcurrent::run([settings, target] { return Drawing::renderPath(settings, target); }));
}

void Tovel2Viewer::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), _dark(this) ? QColor(0xFF101010) : QColor(0xFFEDEDED));
    try {
        _ensurePathImage();
        const DrawSettings settings = drawSettings();
        // An image of a different path is not shown, even for a moment. One that differs only in
        // filters, size or transform stays on screen until its replacement is ready.
        if (!_image.isNull() && _imageKey && _imageKey->path == _key().path) {
            // The image of an earlier transform, moved and scaled onto this
            // one until its successor arrives.
            const double k = settings.view.zoom / _imageView.zoom;
            painter.save();
            // At k = 1 the image is only moved and needs no smoothing.
            painter.setRenderHint(QPainter::SmoothPixmapTransform, k != 1);
            // The steps apply to a pixel from last to first: subtract the old offset, scale, add
            // the new offset. With an old offset of 100 at zoom 1 and a new one of 50 at zoom 2,
            // pixel 130 lands on (130 - 100) * 2 + 50 = 110, where the same model point lies under
            // the new transform.
            painter.translate(settings.view.offset);
            painter.scale(k, k);
            painter.translate(-_imageView.offset);
            painter.drawImage(QPointF(0, 0), _image);
            painter.restore();
        }
        // Drawn after the image and with the present transform, so this part lies on top and is
        // not scaled from an older state.
        Drawing::paintLive(painter, settings, size());
    } catch (const std::exception &e) {
        // Qt does not support exceptions that leave an event handler, so a failed drawing ends
        // here with a log entry and whatever was painted so far.
        spdlog::warn("Simulation drawing failed: {}", e.what());
    }
}

// Any button starts a possible drag; only the release checks for the left one.
void Tovel2Viewer::mousePressEvent(QMouseEvent *event) {
    _pressAt = event->position();
    // A drag adds the whole distance since the press to this offset instead of summing single
    // steps, so skipped move events lose nothing.
    _pressOffset = _controller.offset().value_or(QPointF());
    _dragged = false;
}

void Tovel2Viewer::mouseMoveEvent(QMouseEvent *event) {
    if (_pressAt) {
        const QPointF delta = event->position() - *_pressAt;
        // Moves of less than 3 pixels, counted as |dx| + |dy|, still belong to a click: (1, 1)
        // gives 2 and is ignored, (2, 1) gives 3 and starts the drag. Once begun, the drag also
        // follows the mouse back to within that distance.
        if (!_dragged && delta.manhattanLength() < 3) return;
        _dragged = true;
        // Only the viewer repaints while dragging; the listeners (and the
        // editor beside) are not told.
        _controller.setOffset(*_pressOffset + delta);
        update();
        return;
    }
    // Set before the signal, because the connected label reads it through cursor().
    _cursor = _controller.toModel(event->position());
    emit cursorMoved();
    _controller.updateHit(_cursor);
}

void Tovel2Viewer::mouseReleaseEvent(QMouseEvent *event) {
    // Worked out first, since the next lines reset the state it depends on.
    const bool click = _pressAt && !_dragged && event->button() == Qt::LeftButton;
    _pressAt.reset();
    _pressOffset.reset();
    _dragged = false;
    if (click) {
        // While the button was down, small moves did not update the hit, so it is looked up again
        // at the release point before it is selected.
        _controller.updateHit(_controller.toModel(event->position()));
        _controller.selectHit();
    }
}

void Tovel2Viewer::wheelEvent(QWheelEvent *event) {
    _cursor = _controller.toModel(event->position());
    emit cursorMoved();
    const bool invert = _controller.simulationSettings().invertZoom;
    // A positive delta is the wheel rolled away from the user, which zooms
    // in unless the setting reverses it; a delta of 0 zooms out either way.
    const int dy = event->angleDelta().y();
    const bool in = invert ? dy < 0 : dy > 0;
    // The step depends only on the direction, not on the size of the delta. One notch in and one
    // out do not cancel exactly: 1 becomes 1.1 and then 0.99.
    _controller.updateZoom(QSizeF(size()), event->position(), _controller.zoom() * (in ? 1.1 : 0.9));
    event->accept();
}

// ------------------------------------------------------------ whole view

Tovel2::Tovel2(QWidget *editor, Tovel2Controller &controller, Actions actions, QWidget *parent)
    : QWidget(parent), _controller(controller), _actions(std::move(actions)), _editor(editor) {
    setObjectName(QStringLiteral("tovel2"));
    const auto &t = i18n::t();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto *left = new QWidget(this);
    left->setAutoFillBackground(true);
    auto *leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    // The view only borrows the editor: reparenting places it in the left column, and the
    // destructor makes sure that it is not deleted along with that column.
    editor->setParent(left);
    leftColumn->addWidget(editor, 2);
    auto *dataTitle = new QLabel(t.features.tovel2.data.title, left);
    dataTitle->setObjectName(QStringLiteral("tovel2DataTitle"));
    QFont titleFont = dataTitle->font();
    titleFont.setPointSizeF(13.5);
    dataTitle->setFont(titleFont);
    dataTitle->setContentsMargins(8, 4, 8, 0);
    leftColumn->addWidget(dataTitle);
    // The details' header strip and its text follow the kit's theme, also
    // when it changes while the view is open.
    auto paintLeft = [left, dataTitle] {
        const veltraui::Theme &theme = veltraui::theme();
        QPalette lp = left->palette();
        lp.setColor(QPalette::Window, theme.backgroundSecondary);
        left->setPalette(lp);
        QPalette tp = dataTitle->palette();
        tp.setColor(QPalette::WindowText, theme.textPrimary);
        dataTitle->setPalette(tp);
    };
    paintLeft();
    connect(&veltraui::ThemeManager::instance(), &veltraui::ThemeManager::changed, left, paintLeft);
    _data = new QTextBrowser(left);
    _data->setObjectName(QStringLiteral("tovel2Data"));
    _data->setFrameShape(QFrame::NoFrame);
    leftColumn->addWidget(_data, 1);
    // Stretch 10 against the 15 of the right side gives the left two fifths of the width, 400 of
    // 1000 pixels, as long as the minimum sizes allow it.
    row->addWidget(left, 10);

    auto *right = new QWidget(this);
    auto *rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    rightColumn->setSpacing(0);
    rightColumn->addWidget(_buildHeader());
    // The overlay, the busy layer and the error panel become children of the viewer, so it has to
    // exist before them.
    _viewer = new Tovel2Viewer(controller, right);
    rightColumn->addWidget(_viewer, 1);
    row->addWidget(right, 15);

    _buildOverlay();

    // The busy layer covers the viewer only: the editor stays usable, and
    // an edit stops the run.
    _busy = new QWidget(_viewer);
    _busy->setObjectName(QStringLiteral("tovel2Busy"));
    _busy->setStyleSheet(QStringLiteral("#tovel2Busy { background: rgba(0, 0, 0, 90); }"));
    auto *busyLayout = new QVBoxLayout(_busy);
    auto *box = new QFrame(_busy);
    box->setFixedSize(180, 120);
    box->setStyleSheet(QStringLiteral("QFrame { background: black; border-radius: 8px; } QLabel { color: white; }"));
    auto *boxLayout = new QVBoxLayout(box);
    _busyText = new QLabel(box);
    _busyText->setAlignment(Qt::AlignCenter);
    boxLayout->addWidget(_busyText);
    _cancel = new QPushButton(t.base.buttons.cancel, box);
    boxLayout->addWidget(_cancel);
    busyLayout->addWidget(box, 0, Qt::AlignCenter);
    // Only records the wish to stop; _rebuild() disables the button while the request stands.
    connect(_cancel, &QPushButton::clicked, this, [this] { _controller.setCancelRequested(true); });

    _errorPanel = new QFrame(_viewer);
    _errorPanel->setObjectName(QStringLiteral("tovel2Error"));
    _errorPanel->setStyleSheet(QStringLiteral("#tovel2Error { background: #FDE7E9; border-radius: 6px; } "
                                              "#tovel2Error QLabel { color: #3B0A0A; }"));
    auto *errorLayout = new QVBoxLayout(_errorPanel);
    auto *errorTitle = new QLabel(t.features.tovel2.errors.interpreter, _errorPanel);
    QFont bold = errorTitle->font();
    bold.setBold(true);
    errorTitle->setFont(bold);
    errorLayout->addWidget(errorTitle);
    _errorText = new QLabel(_errorPanel);
    _errorText->setObjectName(QStringLiteral("tovel2ErrorText"));
    _errorText->setWordWrap(true);
    _errorText->setTextFormat(Qt::RichText);
    connect(_errorText, &QLabel::linkActivated, this, [this](const QString &link) {
        bool ok = false;
        // The link reads "line:" and a 0-based number, as _rebuildError() writes it. Dropping the
        // first five characters of "line:11" leaves 11; anything that is no number is ignored.
        const int line = link.mid(5).toInt(&ok);
        if (ok) _controller.goToLine(line);
    });
    errorLayout->addWidget(_errorText);
    // The copy button exists only in debug mode, so other code cannot count on _copyError.
    if (App::kDebugMode()) {
        auto *invite = new QLabel(t.features.tovel2.errors.simulator, _errorPanel);
        invite->setWordWrap(true);
        errorLayout->addWidget(invite);
        _copyError = new QPushButton(t.base.buttons.copy, _errorPanel);
        errorLayout->addWidget(_copyError, 0, Qt::AlignLeft);
        connect(_copyError, &QPushButton::clicked, this, [this] {
            if (const auto &error = _controller.error()) QApplication::clipboard()->setText(debugIssueText(*error));
        });
    }

    connect(_viewer, &Tovel2Viewer::cursorMoved, this, [this] {
        const QPointF c = _viewer->cursor();
        _cursorLabel->setText(i18n::t().features.tovel2.cursor(_fixed(c.x(), 2) + QStringLiteral(", ") + _fixed(c.y(), 2)));
    });
    // Registered last because _rebuild() touches nearly all the widgets made above. The call after
    // it fills them for the first time, without waiting for a change.
    _hook = _controller.addListener([this] { _rebuild(); });
    _rebuild();
}

Tovel2::~Tovel2() {
    // The controller is only referenced here and may outlive the view; a listener left behind
    // would call into a deleted object.
    _controller.removeListener(_hook);
    // The editor belongs to the tab's view, which takes it back first; if
    // it is still here, hand it to nobody rather than delete it.
    if (_editor && _editor->parentWidget() && _editor->parentWidget()->parentWidget() == this) _editor->setParent(nullptr);
}

QWidget *Tovel2::_buildHeader() {
    const auto &t = i18n::t();
    auto *titles = new QWidget;
    auto *row = new QHBoxLayout(titles);
    row->setContentsMargins(0, 0, 0, 0);
    // Parent of the widgets that follow; it is switched to the controls further down, as is the
    // row they are added to.
    QWidget *header = titles;
    auto *title = new QLabel(t.features.tovel2.title, header);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    _keepWhole(title);
    row->addWidget(title);
    _cancelledBadge = _badge(header);
    _cancelledBadge->setText(t.features.tovel2.cancelled);
    _styleBadge(_cancelledBadge, true);
    row->addWidget(_cancelledBadge);
    _restart = _iconButton(glyph::restart, t.features.tovel2.cancelled, header);
    connect(_restart, &QPushButton::clicked, this, [this] { _controller.restartSimulation(); });
    row->addWidget(_restart);
    _modeBadge = _badge(header);
    _styleBadge(_modeBadge, false);
    _modeBadge->setObjectName(QStringLiteral("tovel2Mode"));
    _keepWhole(_modeBadge);
    row->addWidget(_modeBadge);
    row->addStretch(1);

    auto *controls = new QWidget;
    row = new QHBoxLayout(controls);
    row->setContentsMargins(0, 0, 0, 0);
    header = controls;

    _previous = _iconButton(veltraui::glyph::caretLeft, t.features.tovel2.play.previous, header);
    _play = new QPushButton(t.features.tovel2.play.play, header);
    _next = _iconButton(veltraui::glyph::caretRight, t.features.tovel2.play.next, header);
    connect(_previous, &QPushButton::clicked, this, [this] { _controller.step(-1); });
    connect(_next, &QPushButton::clicked, this, [this] { _controller.step(+1); });
    // Asks the controller at the time of the click instead of keeping a flag here, so the button
    // cannot disagree with the playback.
    connect(_play, &QPushButton::clicked, this, [this] {
        if (_controller.playing()) _controller.pause();
        else _controller.play();
    });
    row->addWidget(_previous);
    row->addWidget(_play);
    row->addWidget(_next);

    _plane = new QComboBox(header);
    _plane->setToolTip(t.features.tovel2.plane);
    _plane->addItem(QStringLiteral("XY"), int(Plane::xy));
    _plane->addItem(QStringLiteral("ZX"), int(Plane::zx));
    _plane->addItem(QStringLiteral("YZ"), int(Plane::yz));
    // The activated signal comes only from a choice by the user. _rebuild() also sets the index,
    // and with currentIndexChanged that would call back into the controller.
    connect(_plane, &QComboBox::activated, this,
            [this](int index) { _controller.setPlane(static_cast<Plane>(_plane->itemData(index).toInt())); });
    row->addWidget(_plane);
    _machine = new QComboBox(header);
    _machine->addItem(t.features.tovel2.milling, int(MachineType::milling));
    _machine->addItem(t.features.tovel2.turning, int(MachineType::turning));
    connect(_machine, &QComboBox::activated, this, [this](int index) {
        _controller.setMachineType(static_cast<MachineType>(_machine->itemData(index).toInt()));
    });
    row->addWidget(_machine);
    auto *tools = new QPushButton(t.features.tovel2.dialogs.tools, header);
    connect(tools, &QPushButton::clicked, this, [this] {
        // The actions are supplied from outside and may be empty; calling an empty std::function
        // would throw.
        if (_actions.tools) _actions.tools();
    });
    row->addWidget(tools);
    auto *settingsButton = _iconButton(veltraui::glyph::settings, t.features.tovel2.title, header);
    connect(settingsButton, &QPushButton::clicked, this, [this] {
        if (_actions.settings) _actions.settings();
    });
    row->addWidget(settingsButton);
    row->addSpacing(12);
    auto *close = _iconButton(veltraui::glyph::close, t.base.buttons.close, header);
    close->setObjectName(QStringLiteral("tovel2Close"));
    connect(close, &QPushButton::clicked, this, [this] {
        if (_actions.close) _actions.close();
    });
    row->addWidget(close);
    // Titles and controls had no parent until now; adding them to the grid of _HeaderRows makes
    // them its children.
    return new _HeaderRows(titles, controls, this);
}

QWidget *Tovel2::_buildOverlay() {
    const auto &t = i18n::t();
    auto *overlay = new QWidget(_viewer);
    overlay->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    overlay->setAttribute(Qt::WA_NoSystemBackground);
    // The layout sits on the viewer itself, so the controls float over the drawing. The stretch
    // between the top and the bottom row leaves the middle free for the mouse.
    auto *column = new QVBoxLayout(_viewer);
    column->setContentsMargins(8, 8, 8, 8);
    auto *top = new QHBoxLayout;
    top->addStretch(1);
    auto *fit = new QPushButton(t.features.tovel2.fit, _viewer);
    connect(fit, &QPushButton::clicked, this, [this] { _controller.fit(QSizeF(_viewer->size())); });
    top->addWidget(fit, 0, Qt::AlignTop);
    auto *centreBox = _iconButton(glyph::centreOnBox, t.features.tovel2.centerOnBoundaryBox, _viewer);
    connect(centreBox, &QPushButton::clicked, this, [this] { _controller.moveToCenterBoundaryBox(); });
    top->addWidget(centreBox, 0, Qt::AlignTop);
    auto *centreOrigin = _iconButton(glyph::centreOnOrigin, t.features.tovel2.centerOnOrigin, _viewer);
    connect(centreOrigin, &QPushButton::clicked, this, [this] { _controller.moveToCenterOrigin(); });
    top->addWidget(centreOrigin, 0, Qt::AlignTop);

    auto *filters = new QWidget(_viewer);
    filters->setFixedWidth(200);
    auto *filterColumn = new QVBoxLayout(filters);
    filterColumn->setContentsMargins(0, 0, 0, 0);
    auto *expander = new QToolButton(filters);
    expander->setText(t.features.tovel2.filters.title);
    expander->setCheckable(true);
    expander->setToolButtonStyle(Qt::ToolButtonTextOnly);
    expander->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    filterColumn->addWidget(expander);
    _filterPanel = new QFrame(filters);
    _filterPanel->setObjectName(QStringLiteral("tovel2Filters"));
    _filterPanel->setAutoFillBackground(true);
    auto *panel = new QVBoxLayout(_filterPanel);
    for (const FilterInfo &info : filterInfos()) {
        auto *box = new QCheckBox(filterLabel(info.type), _filterPanel);
        // As with the combo boxes, clicked reports only the user's action, so setChecked() in
        // _rebuild() does not toggle the filter again.
        connect(box, &QCheckBox::clicked, this, [this, type = info.type] { _controller.toggle(type); });
        panel->addWidget(box);
        _filterBoxes.emplace_back(info.type, box);
    }
    _onlySelection = new QCheckBox(t.features.tovel2.filters.onlySelection, _filterPanel);
    _invertX = new QCheckBox(t.features.tovel2.filters.invertX, _filterPanel);
    _invertY = new QCheckBox(t.features.tovel2.filters.invertY, _filterPanel);
    connect(_onlySelection, &QCheckBox::clicked, this, [this](bool on) { _controller.setOnlySelection(on); });
    connect(_invertX, &QCheckBox::clicked, this, [this](bool on) { _controller.setInvertX(on); });
    connect(_invertY, &QCheckBox::clicked, this, [this](bool on) { _controller.setInvertY(on); });
    panel->addWidget(_onlySelection);
    panel->addWidget(_invertX);
    panel->addWidget(_invertY);
    // Hidden to agree with the expander, which starts unchecked; from then on its toggled signal
    // alone shows and hides the panel.
    _filterPanel->hide();
    connect(expander, &QToolButton::toggled, _filterPanel, &QWidget::setVisible);
    filterColumn->addWidget(_filterPanel);
    top->addWidget(filters, 0, Qt::AlignTop);
    column->addLayout(top);
    column->addStretch(1);

    auto *bottom = new QHBoxLayout;
    _cursorLabel = _chip(_viewer);
    _cursorLabel->setText(t.features.tovel2.cursor(QStringLiteral("0.00, 0.00")));
    _zoomLabel = _chip(_viewer);
    bottom->addWidget(_cursorLabel, 0, Qt::AlignBottom);
    bottom->addWidget(_zoomLabel, 0, Qt::AlignBottom);
    _times = _chip(_viewer);
    bottom->addWidget(_times, 0, Qt::AlignBottom);
    bottom->addStretch(1);
    _selectionLabel = _chip(_viewer);
    // Caps the size, as a selection of many lines would otherwise cover the drawing.
    _selectionLabel->setMaximumSize(300, 200);
    _selectionLabel->setWordWrap(false);
    bottom->addWidget(_selectionLabel, 0, Qt::AlignBottom);
    column->addLayout(bottom);
    delete overlay;  // the layout on the viewer holds the overlay's controls
    return nullptr;
}

// Copies the controller's state into the widgets after each notification, whatever has changed.
// The input handlers therefore change only the controller and leave the widgets to this method.
void Tovel2::_rebuild() {
    const auto &t = i18n::t();
    const Tovel2Controller &c = _controller;
    _cancelledBadge->setVisible(c.cancelled());
    _restart->setVisible(c.cancelled());
    _modeBadge->setText(t.features.tovel2.modeLabel(toString(c.drawMode())));
    // Relies on the order in which _buildHeader() adds the items: milling first, turning second.
    _machine->setCurrentIndex(c.machineSettings().machineType == MachineType::milling ? 0 : 1);
    // Uses the enum value as the index, so the items must stay in the order of Plane.
    _plane->setCurrentIndex(int(c.plane()));
    _play->setText(c.playing() ? t.features.tovel2.play.pause : t.features.tovel2.play.play);
    // For a range of several lines the times are those of its last line.
    const int line = c.activeLine().end;
    if (c.timeKnown(line)) {
        _times->setText(t.features.tovel2.play.moveTime(_fixed(c.moveSeconds(line), 3)) + QStringLiteral("  ") +
                        t.features.tovel2.play.programTime(_fixed(c.elapsedSeconds(line), 1)));
    } else {
        _times->setText(t.features.tovel2.play.timeUnknown);
    }
    _zoomLabel->setText(QStringLiteral("Zoom: ") + _fixed(c.zoom(), 1));

    const bool live = c.drawMode() == Tovel2DrawMode::live;
    for (auto &[type, box] : _filterBoxes) {
        const FilterInfo &info = filterInfo(type);
        // Both conditions must hold. In record mode the fast filter stays usable, but not while
        // only the selection shows; boundaryBox is the reverse, usable with the selection alone
        // but not in record mode.
        box->setEnabled((live || info.enabledInRecordMode) && (!c.onlySelection() || info.enabledWithOnlySelection));
        // Set for a disabled box too, so the filter's own state stays visible and returns
        // unchanged when the box is enabled again.
        box->setChecked(c.filter(type));
    }
    _onlySelection->setChecked(c.onlySelection());
    _invertX->setChecked(c.invertX());
    _invertY->setChecked(c.invertY());

    if (const auto &selection = c.selection(); selection && c.result()) {
        QStringList lines;
        for (int l : *selection) {
            // The selection may name lines beyond the end of the present result; those are
            // skipped.
            if (l < c.result()->instructions.size()) lines << c.result()->instructions.at(l).info().toString();
        }
        _selectionLabel->setText(lines.join(QLatin1Char('\n')));
        _selectionLabel->show();
    } else {
        _selectionLabel->hide();
    }

    _busy->setVisible(c.running());
    // The busy layer is in no layout, so its geometry is set by hand and it is raised above the
    // overlay's controls.
    _busy->setGeometry(_viewer->rect());
    _busy->raise();
    _cancel->setEnabled(!c.cancelRequested());
    // Without a known progress the general text appears instead of a percentage.
    _busyText->setText(c.progress() ? _fixed(*c.progress(), 2) + QLatin1Char('%') : t.features.tovel2.running);
    _rebuildError();
    _rebuildData();
    _viewer->refresh();
    if (_editor) _editor->update();
}

void Tovel2::_rebuildError() {
    const auto &error = _controller.error();
    _errorPanel->setVisible(error.has_value());
    if (!error) return;
    QString html;
    if (error->line) {
        const QString color = _dark(this) ? QStringLiteral("#0B5CAD") : QStringLiteral("#0B5CAD");
        html = QStringLiteral("<a href=\"line:%1\" style=\"color:%2\">line %3</a>: ")
                   .arg(*error->line)
                   .arg(color)
                   .arg(*error->line + 1);
    }
    // The label shows rich text, so a "<" in the message would otherwise be read as the start of a
    // tag.
    html += error->message.toHtmlEscaped();
    _errorText->setText(html);
    // The width is fixed before adjustSize(), so that the wrapped text determines the height and
    // the line after it can centre the panel.
    _errorPanel->setFixedWidth(420);
    _errorPanel->adjustSize();
    // In a viewer 1000 wide the panel starts at (1000 - 420) / 2 = 290; in one of 400 the sum is
    // -10 and the margin of 8 applies.
    _errorPanel->move(std::max(8, (_viewer->width() - _errorPanel->width()) / 2), 60);
    // Raised after the busy layer, so an error stays readable above it.
    _errorPanel->raise();
}

void Tovel2::_rebuildData() {
    const Tovel2Range range = _controller.activeLine();
    // Serves only for comparison with the result shown last and is not dereferenced.
    const void *result = _controller.result().get();
    // Notifications that change neither the range nor the result leave the text alone, which
    // spares the work of explaining the lines again and keeps the reader's scroll position.
    if (range == _shownRange && result == _shownResult) return;
    // Stored before the lines are explained, so a range that raises an exception is not tried
    // again on the next notification.
    _shownRange = range;
    _shownResult = result;
    QStringList blocks;
    try {
        // Only the lines shown are explained, when they are shown.
        const std::vector<const ::gcode::Instruction *> instructions =
            _controller.currentInstruction(size_t(_explainedLines));
        const bool lathe = _controller.machineSettings().machineType == MachineType::turning;
        for (const ::gcode::Instruction *instruction : instructions) {
            if (lathe) {
                QStringList lines = latheDetails(*instruction);
                // The details are plain text going into an HTML document, so they are escaped
                // before the line breaks are added as tags.
                for (QString &line : lines) line = line.toHtmlEscaped();
                blocks << lines.join(QStringLiteral("<br>"));
            } else {
                blocks << instruction->explain().join(QStringLiteral("<br>"));
            }
        }
        _data->setHtml(blocks.join(QStringLiteral("<hr>")));
    } catch (const std::exception &e) {
        // The failure takes the place of the details and stays until the range or the result
        // changes.
        _data->setHtml(QStringLiteral("<b>") + i18n::t().features.tovel2.errors.interpreter.toHtmlEscaped() +
                       QStringLiteral("</b><br>") + QString::fromUtf8(e.what()).toHtmlEscaped());
    }
}

// Writes one key=value pair per line. The error's line is 0-based, with -1 when the error names
// none, and the entry is absent without an error.
QString Tovel2::stateText() const {
    const Tovel2Controller &c = _controller;
    QStringList out;
    out << QStringLiteral("running=%1").arg(c.running());
    out << QStringLiteral("line=%1").arg(c.activeLine().end);
    out << QStringLiteral("zoom=%1").arg(c.zoom());
    if (const auto &e = c.error()) out << QStringLiteral("error=%1:%2").arg(e->line.value_or(-1)).arg(e->message);
    return out.join(QLatin1Char('\n'));
}

}  // namespace veltra_edit::simulation
