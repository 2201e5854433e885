#pragma once

// The image viewer: PNG, ICO, WebP, GIF, JPEG, SVG and BMP files of at most
// 16 MiB open in an image tab instead of the editor, drawn centred, scaled
// down to fit the tab (Ctrl + wheel zooms, a double click fits again). WebP
// is read by Qt's image-formats plug-in. The file is read once on the
// worker pool; nothing is ever written back.
//
// Threading: readImageFile runs on any thread; the rest on the UI thread.

#include "veltra_edit/features/feature/feature.h"
#include "veltraui/tabs/tab.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

namespace veltra_edit {

inline constexpr qint64 kImageSizeLimit = qint64(16) << 20;

// Whether the path's extension (in any case) is one the viewer handles.
bool isImagePath(const QString &path);

// The bytes of an image file, or why there are none. The size is tested
// before any byte is read, and again after the read, which takes no more
// than the editor's file limit. Only a regular file is read: a device or a
// named pipe is refused with the editor's reason.
struct ImageRead {
    std::optional<QByteArray> bytes;
    bool tooLarge = false;
    std::optional<QString> error;
};
ImageRead readImageFile(const QString &path, qint64 limit = kImageSizeLimit);

// The decoded image, or the decoder's error text.
struct DecodedImage {
    QImage image;
    std::optional<QString> error;
};
DecodedImage decodeImage(const QByteArray &bytes);

class ImageTab : public veltraui::ATab {
    Q_OBJECT
public:
    ImageTab(QByteArray bytes, QString path, QString title);
    QWidget *build() override;
    std::optional<QIcon> icon() const override;
    std::optional<QString> path() const override { return _path; }
    void dispose() override;

private:
    QByteArray _bytes;
    QString _path;
    QPointer<QWidget> _body;
};

class ImageFeature : public Feature {
public:
    QCoro::Task<std::optional<OnOpenResult>> onOpen(QString path) override;
};

}  // namespace veltra_edit
