#pragma once

#include <QColor>
#include <QFont>
#include <QObject>

namespace veltraui {

enum class ThemeMode { light, dark, system };

// Shades of one accent colour, from the darkest to the lightest. Every place
// that needs a lighter or darker accent takes it from here, so the whole kit
// agrees on one derivation.
struct AccentShades {
    QColor darkest, darker, dark, normal, light, lighter, lightest;
};
AccentShades accentShades(const QColor &accent);

// The colour roles the kit paints with, for one brightness. Values follow the
// Fluent design's standard theme resources with the kit's own overrides of
// the background fills and, in the dark theme, of the text fills.
struct Theme {
    bool dark = false;
    QColor accent;
    AccentShades shades;

    QColor textPrimary, textSecondary, textDisabled;
    QColor textOnAccentPrimary, textOnAccentSecondary, textOnAccentDisabled;
    QColor accentDisabled;  // disabled accent fill
    QColor accentTextDisabled;

    QColor backgroundBase, backgroundSecondary, backgroundTertiary, backgroundQuarternary;
    QColor layerOnMica, layerOnMicaSecondary;
    QColor menuColor;    // title bar
    QColor flyoutColor;  // menu flyouts
    QColor cardBackground, cardBorder;
    QColor controlFill, controlFillHover, controlFillPressed, controlBorder, controlBorderBottom;
    QColor subtleHover, subtlePressed;
    QColor divider;
    QColor inactive;  // black in light, white in dark

    QColor dangerNormal, dangerHover, dangerPressed;
    QColor successNormal, successHover, successPressed;

    static Theme make(bool dark, const QColor &accent = QColor::fromRgba(0xFF2F79A7));
};

// Process-wide theme state on the UI thread. Widgets that paint themselves
// read `current()` in paintEvent and repaint on `changed`.
class ThemeManager : public QObject {
    Q_OBJECT
public:
    static ThemeManager &instance();

    const Theme &current() const { return _theme; }
    ThemeMode mode() const { return _mode; }
    // Applies the mode to the application palette and style; "system" follows
    // the platform's colour scheme. A mode that gives the colours already
    // applied changes nothing: no restyle, no `changed`.
    void setMode(ThemeMode mode);

    static QFont uiFont(qreal pointSize = 9.5, int weight = QFont::Normal);

signals:
    void changed();

private:
    ThemeManager();
    void _apply(bool dark);
    static bool _platformIsDark();

    ThemeMode _mode = ThemeMode::light;
    Theme _theme;
    bool _applied = false;     // the palette and font have been applied once
    bool _systemDark = false;  // the platform's brightness, read before the first apply
};

inline const Theme &theme() { return ThemeManager::instance().current(); }

QColor withAlpha(QColor c, qreal opacity);

}  // namespace veltraui
