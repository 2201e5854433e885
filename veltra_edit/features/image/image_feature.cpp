/*
 * Opens image files in a tab of their own, passing the bytes through three stages.
 * ImageFeature::onOpen filters by extension, has the file read on a worker thread and wraps the
 * bytes in an ImageTab. The tab decodes them only when build() is first called, and shows either
 * an ImageView or an error body. A read failure therefore ends in a dialog with no tab, while a
 * decoding failure ends in a tab that shows the decoder's message.
 */
#include "veltra_edit/features/image/image_feature.h"

#include "code_editor/file/editor_error.h"
#include "code_editor/file/file_reader.h"
#include "code_editor/file/file_system.h"
#include "veltra_edit/core/files/file_manager.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltraui/dialogs/dialogs.h"
#include "veltraui/icons/icons.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace veltra_edit {

namespace {

// Draws the image centred: fitted (scaled down only) until the user zooms.
class ImageView : public QWidget {
public:
    explicit ImageView(QImage image, QWidget *parent = nullptr) : QWidget(parent), _image(std::move(image)) {
        setObjectName(QStringLiteral("imageView"));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The 1.0 keeps small images at their own size, and max(1, ...) prevents a division by
        // zero for an empty image. A 1600x900 image in a 400x300 widget gives min(1, 0.25, 0.333)
        // = 0.25, so it is drawn 400x225 with its top at 37.5.
        const double fit = std::min({1.0, width() / double(std::max(1, _image.width())),
                                     height() / double(std::max(1, _image.height()))});
        const double scale = _zoom ? *_zoom : fit;
        const QSizeF size(_image.width() * scale, _image.height() * scale);
        const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        painter.drawImage(target, _image);
    }
    void wheelEvent(QWheelEvent *event) override {
        // Without Ctrl the base class gets the event and leaves it unaccepted, so a parent widget
        // can still scroll.
        if (!(event->modifiers() & Qt::ControlModifier)) return QWidget::wheelEvent(event);
        // This must stay the same formula as in paintEvent: the first zoom step starts from the
        // scale on screen, and a different value would make the image jump.
        const double fit = std::min({1.0, width() / double(std::max(1, _image.width())),
                                     height() / double(std::max(1, _image.height()))});
        // The two factors are reciprocal (1.25 * 0.8 = 1), so a step in and a step out return to
        // the same scale unless the clamp below cut one of them.
        const double step = event->angleDelta().y() > 0 ? 1.25 : 0.8;
        _zoom = std::clamp(_zoom.value_or(fit) * step, 0.02, 32.0);
        update();
        event->accept();
    }
    void mouseDoubleClickEvent(QMouseEvent *) override {
        _zoom.reset();
        update();
    }

private:
    QImage _image;
    // Empty means fitted, worked out anew at each paint so that it follows a resize. A value is an
    // absolute scale, which a resize leaves alone.
    std::optional<double> _zoom;
};

// Returns a widget without a parent, so the caller takes ownership; the layout makes both labels
// children of the body. The stretches above and below centre them vertically.
QWidget *_errorBody(const QString &text) {
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->addStretch();
    auto *title = new QLabel(QStringLiteral("Invalid image format"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setStyleSheet(QStringLiteral("color: #C42B1C"));
    auto *content = new QLabel(text);
    content->setObjectName(QStringLiteral("imageError"));
    // Plain text keeps any markup characters in the message from being rendered as rich text.
    content->setTextFormat(Qt::PlainText);
    col->addWidget(title, 0, Qt::AlignHCenter);
    col->addWidget(content, 0, Qt::AlignHCenter);
    col->addStretch();
    return body;
}

}  // namespace

// Only the part after the last separator counts, so "/p.png/a" is refused although a folder has
// the extension. "C:\p\PHOTO.JPG" becomes "PHOTO.JPG", then "jpg", and matches; a bare "png" has
// no dot and does not.
bool isImagePath(const QString &path) {
    static const QStringList extensions{QStringLiteral("png"), QStringLiteral("ico"), QStringLiteral("webp"),
                                        QStringLiteral("gif"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                        QStringLiteral("svg"), QStringLiteral("bmp")};
    QString name = path;
    name.replace(u'\\', u'/');
    name = name.section(u'/', -1);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot >= 0 && extensions.contains(name.mid(dot + 1).toLower());
}

// Fills exactly one of the three outcomes: an empty result from the reader means the limit was
// passed, and an EditorError becomes text with the path in front.
ImageRead readImageFile(const QString &path, qint64 limit) {
    ImageRead out;
    // Only a regular file is read (a device or a pipe put in the image's
    // place after it was chosen is refused at once, where it would be read
    // for ever or wait for a writer), never past the limit.
    try {
        std::optional<QByteArray> bytes = code_editor::readLocalFileUpTo(path, limit);
        if (bytes) out.bytes = std::move(*bytes);
        else out.tooLarge = true;
    } catch (const code_editor::EditorError &e) {
        out.error = path + QStringLiteral(": ") + e.message();
    }
    return out;
}

// No format is passed to the reader, so it is detected from the content and not from the file's
// extension. A single read() yields one frame, so an animation is shown as a still. The buffer is
// declared before the reader because the reader uses it for its whole life.
DecodedImage decodeImage(const QByteArray &bytes) {
    DecodedImage out;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    out.image = reader.read();
    if (out.image.isNull()) out.error = reader.errorString();
    return out;
}

ImageTab::ImageTab(QByteArray bytes, QString path, QString title)
    : ATab(QStringLiteral("tab-image-") + normalizedPathId(path), true, std::move(title)),
      _bytes(std::move(bytes)),
      _path(std::move(path)) {}

// The widget is made once and handed out again on later calls. _body is a QPointer, so it turns
// null if the widget is destroyed elsewhere, and the next call decodes again from _bytes, which
// the tab keeps for that reason.
QWidget *ImageTab::build() {
    if (_body) return _body.data();
    DecodedImage decoded = decodeImage(_bytes);
    if (decoded.error) _body = _errorBody(*decoded.error);
    else _body = new ImageView(std::move(decoded.image));
    return _body.data();
}

std::optional<QIcon> ImageTab::icon() const {
    return veltraui::glyphIcon(veltraui::glyph::globe, QPalette().color(QPalette::WindowText));
}

// Deleting the body also clears the QPointer, so a second call, or a tab that was never built,
// deletes null, which does nothing.
void ImageTab::dispose() {
    delete _body.data();
    ATab::dispose();
}

// Returns nothing both for a path it does not handle and after a failed read, in the latter case
// once the error dialog has finished. The path is taken by value so that the coroutine still owns
// it after each suspension.
QCoro::Task<std::optional<OnOpenResult>> ImageFeature::onOpen(QString path) {
    if (!isImagePath(path)) co_return std::nullopt;
    QFuture<ImageRead> reading = QtConcurrent::run([path] { return readImageFile(path); });
    ImageRead read = co_await reading;
    if (read.bytes) {
        OnOpenResult result;
        result.tab = new ImageTab(std::move(*read.bytes), path, QFileInfo(path).fileName());
        result.continueOpen = false;
        co_return result;
    }
    // tooLarge carries no text of its own, so the translated message is used; otherwise read.error
    // already names the file.
    const QString message = read.tooLarge ? i18n::t().base.error.fileTooBig : read.error.value_or(QString());
    veltraui::ErrorDialogOptions options;
    options.title = i18n::t().base.status.error;
    auto shown = veltraui::showErrorDialog(veltraui::ErrorValue::fromText(message), options);
    co_await shown;
    co_return std::nullopt;
}

}  // namespace veltra_edit
