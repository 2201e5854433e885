// The one table from icon-font code points to Fluent System Icons file names
// (without ".svg"). veltraui/CMakeLists.txt reads the names from the lines
// below to embed exactly these SVG files, so keep one entry per line.
#include "veltraui/icons/icons.h"

#include <QApplication>
#include <QBuffer>
#include <QImageReader>
#include <QGuiApplication>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPixmapCache>
#include <QScreen>
#include <QSvgRenderer>
#include <QtGlobal>

static void _initKitResources() { Q_INIT_RESOURCE(veltraui_assets); }

namespace veltraui {

void ensureKitResources() {
    static const bool done = (_initKitResources(), true);
    (void)done;
}

namespace {

struct _IconEntry {
    char16_t codePoint;
    const char *name;
};

// clang-format off
constexpr _IconEntry kIconTable[] = {
    {0xE710, "add_16_regular"},
    {0xE712, "more_horizontal_20_regular"},
    {0xE713, "settings_20_regular"},
    {0xE717, "call_20_regular"},
    {0xE80F, "home_20_regular"},
    {0xE8A5, "document_20_regular"},
    {0xE8BB, "dismiss_12_regular"},
    {0xE8C8, "copy_16_regular"},
    {0xE946, "info_20_regular"},
    {0xE970, "chevron_right_12_regular"},
    {0xE70D, "chevron_down_12_regular"},
    {0xEDD9, "caret_left_12_filled"},
    {0xEDDA, "caret_right_12_filled"},
    {0xE7B3, "eye_16_regular"},
    {0xE701, "wifi_1_20_regular"},
    {0xE73E, "checkmark_circle_16_filled"},
    {0xEA39, "dismiss_circle_16_filled"},
    {0xE7BA, "warning_16_filled"},
    {0xE930, "checkmark_circle_16_filled"},
    {0xE8B7, "folder_20_regular"},
    {0xE74E, "save_20_regular"},
    {0xE70F, "edit_20_regular"},
    {0xE774, "globe_20_regular"},
    {0xEC7A, "wrench_20_regular"},
    {0xEC4A, "top_speed_20_regular"},
    {0xF1A7, "triangle_20_regular"},
    {0xE7FC, "games_20_regular"},
    {0xE7C1, "flag_20_filled"},
    {0xE72B, "arrow_left_20_regular"},
    {0xE72C, "arrow_clockwise_20_regular"},
    {0xE7C2, "xbox_controller_20_regular"},
    {0xEA88, "emoji_sad_20_regular"},
    {0xE76E, "trophy_20_regular"},
    {0xE915, "circle_12_filled"},
    {0xF6DF, "app_generic_20_regular"},
    {0xE894, "eraser_20_regular"},
    {0xE790, "color_20_regular"},
    {0xE777, "arrow_reset_20_regular"},
    {0xE74C, "apps_20_regular"},
    {0xE310, "history_20_regular"},
    {0xE8E5, "folder_open_20_regular"},
    {0xE7A7, "arrow_undo_20_regular"},
    {0xE7A6, "arrow_redo_20_regular"},
    {0xEB46, "weather_snowflake_20_regular"},
    // The file explorer's header.
    {0xE72B, "arrow_left_16_regular"},
    {0xE72A, "arrow_right_16_regular"},
    {0xE74A, "arrow_up_16_regular"},
    {0xE721, "search_16_regular"},
    {0xE72C, "arrow_clockwise_16_regular"},
    {0xE70E, "chevron_up_12_regular"},
    // The simulation's menu entry and its view.
    {0xEE30, "cube_20_regular"},
    {0xE9A6, "border_outside_20_regular"},
    {0xE81D, "target_20_regular"},
    // The DNC queues and the remote view of a machine.
    {0xE74D, "delete_20_regular"},
    {0xE783, "error_circle_20_regular"},
    {0xEA03, "circle_20_regular"},
    {0xE761, "subtract_circle_20_regular"},
    {0xE9F5, "settings_cog_multiple_20_regular"},
    {0xE724, "send_20_regular"},
    {0xE711, "dismiss_20_regular"},
    {0xEF88, "broom_20_regular"},
    {0xE72D, "open_20_regular"},
    {0xEDBC, "split_horizontal_20_regular"},
    {0xF2DD, "arrow_swap_20_regular"},
    {0xE792, "save_arrow_right_20_regular"},
    {0xF294, "branch_compare_20_regular"},
    {0xE896, "arrow_download_20_regular"},
    // Direct communication: its menu group and reception.
    {0xE95A, "plug_connected_20_regular"},
    {0xEA63, "arrow_download_20_regular"},
    // The machine configuration screens.
    {0xE762, "server_20_regular"},
    {0xE9DE, "settings_cog_multiple_20_regular"},
    {0xECED, "toolbox_20_regular"},
    {0xE71C, "filter_20_regular"},
    {0xE4CF, "power_20_regular"},
    // The Local DNC pane: remote files and the server's states.
    {0xE8AF, "phone_desktop_20_regular"},
    {0xE7E8, "power_20_regular"},
    {0xF7D7, "prohibited_20_regular"},
};
// clang-format on

}  // namespace

QString iconName(char16_t codePoint) {
    for (const auto &e : kIconTable) {
        if (e.codePoint == codePoint) return QString::fromLatin1(e.name);
    }
    return {};
}

namespace {

QPixmap _drawGlyph(char16_t codePoint, const QColor &colour, int size, qreal dpr) {
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    const QString name = iconName(codePoint);
    if (name.isEmpty()) {
        qWarning("veltraui: no icon for code point U+%04X", unsigned(codePoint));
        return pm;
    }
    ensureKitResources();
    static QHash<QString, QByteArray> cache;
    auto it = cache.find(name);
    if (it == cache.end()) {
        QFile f(QStringLiteral(":/veltraui/icons/%1.svg").arg(name));
        it = cache.insert(name, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
    }
    QSvgRenderer renderer(*it);
    if (!renderer.isValid()) return pm;
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(0, 0, size, size));
    // The Fluent SVGs are single-colour; paint the colour through their shape.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(QRectF(0, 0, size, size), colour);
    return pm;
}

}  // namespace

QPixmap glyphPixmap(char16_t codePoint, const QColor &colour, int size) {
    const qreal dpr = qGuiApp && qGuiApp->primaryScreen() ? qGuiApp->primaryScreen()->devicePixelRatio() : 1.0;
    // Every rebuild of the title bar, the ribbon and the panes asks for the
    // same few dozen glyphs again, and each drawing parses its SVG: the
    // drawn pixmaps are kept (Qt's pixmap cache, bounded and dropped with
    // the application).
    const QString key = QStringLiteral("veltraui-glyph:%1:%2:%3:%4")
                            .arg(unsigned(codePoint))
                            .arg(colour.rgba(), 0, 16)
                            .arg(size)
                            .arg(dpr);
    if (QPixmap cached; QPixmapCache::find(key, &cached)) return cached;
    QPixmap pm = _drawGlyph(codePoint, colour, size, dpr);
    QPixmapCache::insert(key, pm);
    return pm;
}

QIcon glyphIcon(char16_t codePoint, const QColor &colour, int size) {
    QIcon icon;
    icon.addPixmap(glyphPixmap(codePoint, colour, size), QIcon::Normal);
    return icon;
}

QPixmap pngPixmap(const QByteArray &bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&buffer, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

QPixmap pngPixmapFromFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return pngPixmap(file.readAll());
}

}  // namespace veltraui
