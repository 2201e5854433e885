#include "veltra_edit/ui/assets/app_assets.h"

#include "veltraui/icons/icons.h"

#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QtGlobal>

#include <utility>
#include <vector>

// Q_INIT_RESOURCE must be used outside any namespace.
static void _initAppAssets() { Q_INIT_RESOURCE(veltra_edit_assets); }

namespace veltra_edit {

void ensureAppAssets() {
    static const bool done = (_initAppAssets(), true);
    (void)done;
}

namespace {

// The logo files by their size, decoded each time a pixmap is asked for and
// not kept. The window system takes every size once per window made (Qt
// hands it all of them for the window's icon), and the decoded 256 and 512
// pixel logos held for the life of the process were 1.3 MiB of the idle
// heap, against a decode of about 0.6 ms for both.
class LogoIconEngine : public QIconEngine {
public:
    struct File {
        QSize size;
        QString path;
    };
    explicit LogoIconEngine(std::vector<File> files) : _files(std::move(files)) {}

    QIconEngine *clone() const override { return new LogoIconEngine(_files); }
    bool isNull() override { return _files.empty(); }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (const File &f : _files) sizes << f.size;
        return sizes;
    }
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override {
        const File *f = _fileFor(size);
        return f ? f->size.scaled(size, Qt::KeepAspectRatio).boundedTo(f->size) : QSize();
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        const File *f = _fileFor(size);
        if (!f) return {};
        QPixmap pix = veltraui::pngPixmapFromFile(f->path);
        if (pix.isNull()) return pix;
        if (pix.width() > size.width() || pix.height() > size.height())
            pix = pix.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // The disabled and selected looks are the style's, as for any icon
        // made of pixmaps.
        if (mode != QIcon::Normal) pix = QIcon(pix).pixmap(pix.size(), mode, state);
        return pix;
    }
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override {
        const QPixmap pix = pixmap(rect.size(), mode, state);
        if (pix.isNull()) return;
        QRect target(QPoint(), pix.size());
        target.moveCenter(rect.center());
        painter->drawPixmap(target, pix);
    }

private:
    // The smallest file that covers the size, else the largest: a logo is
    // scaled down, never up.
    const File *_fileFor(const QSize &size) const {
        auto covers = [&size](const File &f) { return f.size.width() >= size.width() && f.size.height() >= size.height(); };
        const File *best = nullptr;
        for (const File &f : _files) {
            if (!best) best = &f;
            else if (covers(f) && (!covers(*best) || f.size.width() < best->size.width())) best = &f;
            else if (!covers(f) && !covers(*best) && f.size.width() > best->size.width()) best = &f;
        }
        return best;
    }

    std::vector<File> _files;
};

}  // namespace

QIcon appIcon() {
    ensureAppAssets();
    // The drawn sizes, so that no size is scaled up from a smaller one; the
    // size comes from the file's header, the pixels only when drawn.
    std::vector<LogoIconEngine::File> files;
    for (const char *name : {":/assets/logo/veltraedit_low.png", ":/assets/logo/veltraedit.png"}) {
        const QString path = QString::fromLatin1(name);
        // Without the format fixed, the reader would load every image
        // plug-in to probe the file.
        QImageReader reader(path, "png");
        reader.setAutoDetectImageFormat(false);
        const QSize size = reader.size();
        if (size.isValid()) files.push_back({size, path});
    }
    return QIcon(new LogoIconEngine(std::move(files)));
}

}  // namespace veltra_edit
