/*
 * Holds which top menu is selected and whether the ribbon is open, and works out what a panel of a
 * given width can show. Changes of mode or selection notify the listeners, which then read the
 * state back through currentMenu and currentEnabled. The layout part keeps no state between calls:
 * it turns menu entries into a tree of pieces and fits each icon label by measuring text, without
 * creating widgets.
 */
#include "veltra_edit/ui/workbench/ribbon/ribbon.h"

#include "veltra_edit/service/settings/settings_service.h"
#include "veltra_edit/ui/workbench/workbench_services.h"

#include <algorithm>

namespace veltra_edit {

Ribbon &Ribbon::instance() {
    // Made on the first call and never deleted, so the pointer the settings listener holds to it
    // stays valid. The settings service is looked up only at that moment: it has to be registered
    // before the first use, or the mode starts as show and does not follow the settings.
    static Ribbon *ribbon = [] {
        auto *s = settingsServiceOrNull();
        auto *r = new Ribbon(s ? s->preferences().theme.ribbonMode : RibbonMode::show);
        if (s) s->addListener([r, s] { r->preferenceChanged(s->preferences().theme.ribbonMode); });
        return r;
    }();
    return *ribbon;
}

Ribbon::Ribbon(RibbonMode mode) : _mode(mode) {}
Ribbon::~Ribbon() = default;

void Ribbon::setMode(RibbonMode mode) {
    if (mode == _mode) return;
    _mode = mode;
    _open = false;
    notifyListeners();
}

void Ribbon::preferenceChanged(RibbonMode fromSettings) {
    if (fromSettings != _mode) setMode(fromSettings);
}

void Ribbon::setMenu(std::vector<code_editor::MenuDataPtr> menu) {
    _menu = std::move(menu);
    const int count = static_cast<int>(_menu.size());
    // Keeps the selection inside a shorter menu: with 3 selected and two menus left it becomes 1,
    // and with none left it becomes 0.
    if (_selected >= count) _selected = std::max(0, count - 1);
}

void Ribbon::setSelected(int index) {
    index = std::clamp(index, 0, 3);
    // Choosing the selected tab again toggles the ribbon; choosing another one always opens it.
    if (index == _selected) {
        _open = !_open;
    } else {
        _selected = index;
        _open = true;
    }
    notifyListeners();
}

void Ribbon::previous() {
    _open = true;
    if (_selected > 0) --_selected;
    notifyListeners();
}

void Ribbon::next() {
    _open = true;
    if (_selected < static_cast<int>(_menu.size()) - 1) ++_selected;
    notifyListeners();
}

void Ribbon::deactivate() {
    if (!_open) return;
    _open = false;
    notifyListeners();
}

std::optional<std::vector<code_editor::MenuDataPtr>> Ribbon::currentMenu() const {
    // No value means that nothing is to be shown, while the empty list below means a visible panel
    // without entries; callers rely on the difference.
    if (!_open && _mode != RibbonMode::show) return std::nullopt;
    if (_selected < 0 || _selected >= static_cast<int>(_menu.size())) return std::vector<code_editor::MenuDataPtr>{};
    if (auto *g = dynamic_cast<const code_editor::GroupMenuData *>(_menu[_selected].get())) return g->children();
    return std::vector<code_editor::MenuDataPtr>{};
}

bool Ribbon::currentEnabled() const {
    if (!_open && _mode != RibbonMode::show) return false;
    if (_selected < 0 || _selected >= static_cast<int>(_menu.size())) return false;
    return _menu[_selected]->enabled();
}

namespace {

// One builder serves a whole panel: the nested group calls share the running width and the
// overflow list, so the entries compete for room in reading order, whatever their depth.
struct Builder {
    double available;
    double used = 35;
    std::vector<std::pair<std::shared_ptr<const code_editor::ActionMenuData>, bool>> overflow{};

    RibbonPiece group(const QString &label, const std::vector<code_editor::MenuDataPtr> &entries, bool enabled,
                      bool root) {
        RibbonPiece result;
        result.kind = RibbonPiece::Kind::group;
        result.label = label;
        result.root = root;
        bool lastWasGroup = false;
        for (const auto &entry : entries) {
            if (auto *g = dynamic_cast<const code_editor::GroupMenuData *>(entry.get())) {
                if (!result.children.empty() && overflow.empty()) result.children.push_back(divider());
                // A disabled group disables everything beneath it. A group whose actions all
                // overflow is still added, with no children.
                result.children.push_back(group(g->label(), g->children(), g->enabled() && enabled, false));
                lastWasGroup = true;
                continue;
            }
            auto action = std::dynamic_pointer_cast<const code_editor::ActionMenuData>(entry);
            // The exact type is compared, so classes derived from ActionMenuData are left out as
            // well as entries that are no action.
            if (!action || typeid(*action) != typeid(code_editor::ActionMenuData)) continue;
            // The sum grows for overflowing actions too and never shrinks, so no later action can
            // slip back into the row. With 310 px available it runs 125, 215, 305, 395: three
            // icons fit and the fourth goes to the list.
            used += 90;
            const bool can = action->enabled() && enabled;
            if (used > available) {
                overflow.emplace_back(action, can);
                continue;
            }
            if (lastWasGroup) result.children.push_back(divider());
            RibbonPiece icon;
            icon.kind = RibbonPiece::Kind::icon;
            icon.label = action->label();
            icon.entry = action;
            icon.enabled = can;
            if (root) {
                // Its own unlabelled group, so it lines up with grouped icons.
                RibbonPiece wrap;
                wrap.kind = RibbonPiece::Kind::group;
                wrap.children.push_back(std::move(icon));
                result.children.push_back(std::move(wrap));
            } else {
                result.children.push_back(std::move(icon));
            }
            lastWasGroup = false;
        }
        // Only the outermost call adds the overflow piece, after its loop, when the nested groups
        // have put their entries in the shared list.
        if (root && !overflow.empty()) {
            RibbonPiece more;
            more.kind = RibbonPiece::Kind::overflow;
            more.overflow = overflow;
            result.children.push_back(std::move(more));
        }
        return result;
    }

    static RibbonPiece divider() {
        RibbonPiece d;
        d.kind = RibbonPiece::Kind::divider;
        return d;
    }
};

}  // namespace

RibbonPiece layoutRibbon(double width, const std::vector<code_editor::MenuDataPtr> &entries, bool enabled) {
    Builder b{width};
    return b.group(QString(), entries, enabled, true);
}

RibbonLabelStyle ribbonLabelStyle(const QString &label) {
    const int words = static_cast<int>(label.split(QLatin1Char(' '), Qt::SkipEmptyParts).size());
    const int size = words <= 1 ? 12 : words == 2 ? 11 : 10;
    return {size, std::clamp(words, 1, 3)};
}

QStringList ribbonLabelLines(const QString &label, const QFontMetrics &metrics, int width, int maxLines) {
    const QStringList words = label.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList lines;
    for (const QString &word : words) {
        if (!lines.isEmpty()) {
            const QString joined = lines.last() + QLatin1Char(' ') + word;
            // The last allowed line takes every remaining word; it is cut below.
            if (metrics.horizontalAdvance(joined) <= width || lines.size() >= maxLines) {
                lines.last() = joined;
                continue;
            }
        }
        // The first word always starts a line, even when it is wider than the line; the eliding
        // below then cuts it.
        lines << word;
    }
    for (QString &line : lines) line = metrics.elidedText(line, Qt::ElideRight, width);
    return lines;
}

RibbonLabelFit fitRibbonLabel(const QString &label, QFont font, int width) {
    const RibbonLabelStyle style = ribbonLabelStyle(label);
    // Joined again with single spaces, so that extra spaces in the label are not mistaken for a
    // cut in the comparison below.
    const QString whole = label.split(QLatin1Char(' '), Qt::SkipEmptyParts).join(QLatin1Char(' '));
    constexpr int smallest = 10;
    for (int size = style.pointSize; size >= smallest; --size) {
        font.setPixelSize(size);
        QStringList lines = ribbonLabelLines(label, QFontMetrics(font), width, style.maxLines);
        // Eliding puts an ellipsis in the text, so lines that join back to the whole label were
        // not cut. A one-word label tries 12, 11 and 10; one of three words starts at 10 and has
        // that single try.
        if (lines.join(QLatin1Char(' ')) == whole) return {size, lines, false};
    }
    // Still too wide at the smallest size: the words stay whole and what
    // does not fit is cut with an ellipsis (a word broken inside a syllable
    // reads worse than a cut one); the button's tooltip gives it all.
    font.setPixelSize(smallest);
    return {smallest, ribbonLabelLines(label, QFontMetrics(font), width, style.maxLines), true};
}

}  // namespace veltra_edit
