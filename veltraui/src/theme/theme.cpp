#include "veltraui/theme/theme.h"

#include "veltraui/src/theme/veltra_style.h"

#include <QApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>
#include <QStyle>
#include <QWidget>

namespace veltraui {

QColor withAlpha(QColor c, qreal opacity) {
    c.setAlphaF(c.alphaF() * opacity);
    return c;
}

AccentShades accentShades(const QColor &accent) {
    // Mixing with black and white keeps the hue; the steps follow the usual
    // Fluent accent ramp (about 15 % per step towards each end).
    auto mix = [&](const QColor &to, qreal t) {
        return QColor::fromRgbF(accent.redF() + (to.redF() - accent.redF()) * t,
                                accent.greenF() + (to.greenF() - accent.greenF()) * t,
                                accent.blueF() + (to.blueF() - accent.blueF()) * t, 1.0);
    };
    const QColor black(0, 0, 0), white(255, 255, 255);
    return {mix(black, 0.38), mix(black, 0.25), mix(black, 0.12), accent,
            mix(white, 0.18), mix(white, 0.36), mix(white, 0.54)};
}

Theme Theme::make(bool dark, const QColor &accent) {
    Theme t;
    t.dark = dark;
    t.accent = accent;
    t.shades = accentShades(accent);
    if (!dark) {
        t.textPrimary = QColor::fromRgba(0xE4000000);
        t.textSecondary = QColor::fromRgba(0x9E000000);
        t.textDisabled = QColor::fromRgba(0x5C000000);
        t.textOnAccentPrimary = QColor(255, 255, 255);
        t.textOnAccentSecondary = QColor::fromRgba(0xB3FFFFFF);
        t.textOnAccentDisabled = QColor(255, 255, 255);
        t.accentDisabled = QColor::fromRgba(0x37000000);
        t.accentTextDisabled = QColor::fromRgba(0x5C000000);
        t.backgroundBase = QColor::fromRgba(0xFFE6E6E6);
        t.backgroundSecondary = QColor::fromRgba(0xFFEEEEEE);
        t.backgroundTertiary = QColor::fromRgba(0xFFF3F3F3);
        t.backgroundQuarternary = QColor::fromRgba(0xFFEFEFEF);
        t.layerOnMica = QColor::fromRgba(0xFFF9F9F9);
        t.layerOnMicaSecondary = QColor::fromRgba(0xFFEDEDED);
        t.menuColor = QColor::fromRgba(0xFFF9F9F9);
        t.flyoutColor = QColor::fromRgba(0xFFE0E0E0);
        t.cardBackground = QColor::fromRgba(0xFFFBFBFB);
        t.cardBorder = QColor::fromRgba(0x14000000);
        t.controlFill = QColor::fromRgba(0xFFFDFDFD);
        t.controlFillHover = QColor::fromRgba(0xFFF6F6F6);
        t.controlFillPressed = QColor::fromRgba(0xFFF0F0F0);
        t.controlBorder = QColor::fromRgba(0x1F000000);
        t.controlBorderBottom = QColor::fromRgba(0x45000000);
        t.subtleHover = QColor::fromRgba(0x0A000000);
        t.subtlePressed = QColor::fromRgba(0x06000000);
        t.divider = QColor::fromRgba(0x14000000);
        t.inactive = QColor(0, 0, 0);
        t.dangerNormal = QColor::fromRgba(0xFFC42B1C);
        t.dangerHover = QColor::fromRgba(0xFFB0281A);
        t.dangerPressed = QColor::fromRgba(0xFF9C2417);
        t.successNormal = QColor::fromRgba(0xFF0F7B0F);
        t.successHover = QColor::fromRgba(0xFF0E6F0E);
        t.successPressed = QColor::fromRgba(0xFF0C620C);
    } else {
        t.textPrimary = QColor::fromRgba(0xFFD9D9D9);
        t.textSecondary = QColor::fromRgba(0xFFB2B2B2);
        t.textDisabled = QColor::fromRgba(0xFF8D8D8D);
        t.textOnAccentPrimary = QColor(0, 0, 0);
        t.textOnAccentSecondary = QColor::fromRgba(0x80000000);
        t.textOnAccentDisabled = QColor::fromRgba(0x87FFFFFF);
        t.accentDisabled = QColor::fromRgba(0x28FFFFFF);
        t.accentTextDisabled = QColor::fromRgba(0x5DFFFFFF);
        t.backgroundBase = QColor::fromRgba(0xFF1E1E1E);
        t.backgroundSecondary = QColor::fromRgba(0xFF1C1C1C);
        t.backgroundTertiary = QColor::fromRgba(0xFF2F2F2F);
        t.backgroundQuarternary = QColor::fromRgba(0xFF2C2C2C);
        t.layerOnMica = QColor::fromRgba(0xFF3A3A3A);
        t.layerOnMicaSecondary = QColor::fromRgba(0xFF333333);
        t.menuColor = QColor::fromRgba(0xFF2C2C2C);
        t.flyoutColor = QColor::fromRgba(0xFF0E0E0E);
        t.cardBackground = QColor::fromRgba(0xFF2B2B2B);
        t.cardBorder = QColor::fromRgba(0x19000000);
        t.controlFill = QColor::fromRgba(0xFF373737);
        t.controlFillHover = QColor::fromRgba(0xFF3D3D3D);
        t.controlFillPressed = QColor::fromRgba(0xFF323232);
        t.controlBorder = QColor::fromRgba(0x18FFFFFF);
        t.controlBorderBottom = QColor::fromRgba(0x30FFFFFF);
        t.subtleHover = QColor::fromRgba(0x0FFFFFFF);
        t.subtlePressed = QColor::fromRgba(0x0AFFFFFF);
        t.divider = QColor::fromRgba(0x15FFFFFF);
        t.inactive = QColor(255, 255, 255);
        t.dangerNormal = QColor::fromRgba(0xFFFF99A4);
        t.dangerHover = QColor::fromRgba(0xFFE88A94);
        t.dangerPressed = QColor::fromRgba(0xFFD07B84);
        t.successNormal = QColor::fromRgba(0xFF6CCB5F);
        t.successHover = QColor::fromRgba(0xFF62B856);
        t.successPressed = QColor::fromRgba(0xFF58A54D);
        // The light accent reads better on dark surfaces, as Fluent does.
    }
    return t;
}

ThemeManager &ThemeManager::instance() {
    static ThemeManager manager;
    return manager;
}

ThemeManager::ThemeManager() : _theme(Theme::make(false)) {}

QFont ThemeManager::uiFont(qreal pointSize, int weight) {
    // "Segoe UI" where it exists, then the families a Linux desktop has.
    QFont f;
    f.setFamilies({QStringLiteral("Segoe UI Variable Text"), QStringLiteral("Segoe UI"),
                   QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans")});
    f.setPointSizeF(pointSize);
    f.setWeight(static_cast<QFont::Weight>(weight));
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

void ThemeManager::setMode(ThemeMode mode) {
    // The shell passes its mode on every rebuild of its parameters, most of
    // which change nothing here. Re-applying an equal palette and font still
    // restyles every widget and repaints the whole window, so only a change
    // of the colours goes through.
    if (!_applied) _systemDark = _platformIsDark();
    const bool dark = mode == ThemeMode::dark || (mode == ThemeMode::system && _systemDark);
    const bool sameColours = _applied && dark == _theme.dark;
    _mode = mode;
    if (sameColours) return;
    _apply(dark);
}

bool ThemeManager::_platformIsDark() {
    // Qt 6.4 has no colour-scheme query; the platform's own palette tells the
    // brightness, read before the kit first replaces it (later it would only
    // read the kit's own colours back).
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

void ThemeManager::_apply(bool dark) {
    _theme = Theme::make(dark);
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance())) {
        if (!qobject_cast<VeltraStyle *>(app->style())) app->setStyle(new VeltraStyle());
        app->setPalette(VeltraStyle::paletteFor(_theme));
        app->setFont(uiFont());
        // A widget under a style sheet keeps the palette the sheet resolved
        // when it was polished, so a new application palette would leave its
        // text in the old theme's colour; polishing it again takes the new one.
        for (QWidget *w : QApplication::allWidgets()) {
            // A drop-down's list holds the colours of the theme it was made in.
            if (!w->testAttribute(Qt::WA_StyleSheet) && !w->inherits("QComboBoxPrivateContainer")) continue;
            w->style()->unpolish(w);
            w->style()->polish(w);
            w->update();
        }
    }
    _applied = true;
    emit changed();
}

}  // namespace veltraui
