#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QStringList>

// The process-wide ribbon state: how the top menus show, the top menus
// themselves, which one is selected and whether the ribbon is open; and the
// layout of one ribbon panel (which actions fit, which overflow into the
// drop-down list).

#include "code_editor/menu/menu_data.h"
#include "code_editor/notifier/listener_list.h"
#include "veltra_edit/service/settings/preferences.h"

#include <functional>
#include <optional>
#include <vector>

namespace veltra_edit {

using settings::RibbonMode;

class Ribbon {
public:
    // The process-wide ribbon: the mode comes from the settings (when the
    // settings service is registered) and follows their changes.
    static Ribbon &instance();
    explicit Ribbon(RibbonMode mode = RibbonMode::show);
    ~Ribbon();
    Ribbon(const Ribbon &) = delete;
    Ribbon &operator=(const Ribbon &) = delete;

    RibbonMode mode() const { return _mode; }
    // A different mode closes the ribbon and notifies.
    void setMode(RibbonMode mode);
    std::vector<code_editor::MenuDataPtr> menu() const { return _menu; }
    int selectedIndex() const { return _selected; }
    bool isOpen() const { return _open; }

    // Does not notify (the shell rebuilds everything after it).
    void setMenu(std::vector<code_editor::MenuDataPtr> menu);
    void setSelected(int index);
    void previous();
    void next();
    void deactivate();

    // None unless the ribbon is open or the mode is show; the children of
    // the selected top menu when it is a group, else an empty list.
    std::optional<std::vector<code_editor::MenuDataPtr>> currentMenu() const;
    bool currentEnabled() const;

    // Settings changed: follow their ribbon mode.
    void preferenceChanged(RibbonMode fromSettings);

    code_editor::ListenerHandle addListener(std::function<void()> l) { return _listeners.add(std::move(l)); }
    void removeListener(code_editor::ListenerHandle h) { _listeners.remove(h); }
    void notifyListeners() { _listeners.notify(); }

private:
    RibbonMode _mode;
    std::vector<code_editor::MenuDataPtr> _menu;
    int _selected = 0;
    bool _open = false;
    code_editor::ListenerList<> _listeners;
};

// One piece of a ribbon panel as laid out for an available width.
struct RibbonPiece {
    enum class Kind { group, icon, divider, overflow };
    Kind kind = Kind::group;
    QString label;
    bool root = false;
    std::vector<RibbonPiece> children;  // group: the row
    // icon: the entry and whether it can run (entry and group enabled).
    std::shared_ptr<const code_editor::ActionMenuData> entry;
    bool enabled = false;
    // overflow: the entries of the drop-down list and whether each is enabled.
    std::vector<std::pair<std::shared_ptr<const code_editor::ActionMenuData>, bool>> overflow;
};

// The panel content for `width`: each action takes 90 px of a running sum
// that starts at 35 (the room of the overflow button); once an action does
// not fit, it and every later one go to the overflow list and no further
// divider is added. NoRibbonAction entries and dividers are skipped.
RibbonPiece layoutRibbon(double width, const std::vector<code_editor::MenuDataPtr> &entries, bool enabled);

// The label of a ribbon icon: its font size (12 pt for one word, 11 for two,
// 10 for more) and its line count (words, at most 3).
struct RibbonLabelStyle {
    int pointSize;
    int maxLines;
};
RibbonLabelStyle ribbonLabelStyle(const QString &label);

// The lines of a ribbon icon's label in `width` pixels: words wrap only when
// the next one no longer fits the line (so "Save as..." stays on one line
// when it can), at most `maxLines` lines, and what still does not fit is cut
// with an ellipsis on the last line.
QStringList ribbonLabelLines(const QString &label, const QFontMetrics &metrics, int width, int maxLines);

// A ribbon icon's label as shown: the lines and the pixel size of `font`
// they are set in. The size for the word count comes first; a label that
// would be cut there (German "Einstellungen", "Wiederholen") takes the next
// smaller of the ribbon's sizes (11, then 10); one that is still too wide at
// 10 is cut with an ellipsis there, never broken inside a word. `cut` tells
// that the lines do not hold the whole label.
struct RibbonLabelFit {
    int pixelSize;
    QStringList lines;
    bool cut = false;
};
RibbonLabelFit fitRibbonLabel(const QString &label, QFont font, int width);

}  // namespace veltra_edit
