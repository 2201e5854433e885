#pragma once

#include <QIcon>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace code_editor {

class MenuData;
// Menu entries are shared, immutable records: the creator builds a fresh tree
// whenever the state it reflects changes, and every consumer (title-bar menus,
// ribbon, fast-access bar, context menus) only reads it.
using MenuDataPtr = std::shared_ptr<const MenuData>;

// The menu model that features and the shell fill in. Consumers rely on:
// `label` already translated; `enabled` false makes the entry inert (its
// action never runs, a disabled group offers no children in the title bar);
// `width` only matters for groups (width of their sub-menu).
class MenuData {
public:
    virtual ~MenuData() = default;

    const std::optional<QIcon> &icon() const { return _icon; }
    const QString &label() const { return _label; }
    bool enabled() const { return _enabled; }
    std::optional<double> width() const { return _width; }

protected:
    MenuData(std::optional<QIcon> icon, QString label, bool enabled, std::optional<double> width)
        : _icon(std::move(icon)), _label(std::move(label)), _enabled(enabled), _width(width) {}

private:
    std::optional<QIcon> _icon;
    QString _label;
    bool _enabled;
    std::optional<double> _width;
};

class GroupMenuData : public MenuData {
public:
    GroupMenuData(QString label, std::vector<MenuDataPtr> children, bool enabled = true,
                  std::optional<QIcon> icon = std::nullopt, std::optional<double> width = std::nullopt)
        : MenuData(std::move(icon), std::move(label), enabled, width), _children(std::move(children)) {}

    const std::vector<MenuDataPtr> &children() const { return _children; }

private:
    std::vector<MenuDataPtr> _children;
};

class ActionMenuData : public MenuData {
public:
    ActionMenuData(QString label, std::function<void()> action, bool enabled = true,
                   std::optional<QIcon> icon = std::nullopt, std::optional<QString> shortcut = std::nullopt,
                   bool fixedIconWidth = false)
        : MenuData(std::move(icon), std::move(label), enabled, std::nullopt), _action(std::move(action)),
          _shortcut(std::move(shortcut)), _fixedIconWidth(fixedIconWidth) {}

    // Runs the action unless the entry is disabled: a disabled entry never
    // runs, whichever consumer draws it. Answers whether it ran.
    bool trigger() const {
        if (!enabled() || !_action) return false;
        _action();
        return true;
    }
    const std::function<void()> &action() const { return _action; }
    const std::optional<QString> &shortcut() const { return _shortcut; }
    // Icon placed in a 16-px box so that smaller icons stay aligned.
    bool fixedIconWidth() const { return _fixedIconWidth; }

private:
    std::function<void()> _action;
    std::optional<QString> _shortcut;
    bool _fixedIconWidth;
};

// An action shown by menus like any other but left out of the ribbon.
class NoRibbonAction : public ActionMenuData {
public:
    using ActionMenuData::ActionMenuData;
};

// A separator line. There is one shared instance (label "-", enabled).
class DividerMenuData : public MenuData {
public:
    static std::shared_ptr<const DividerMenuData> instance();

private:
    DividerMenuData() : MenuData(std::nullopt, QStringLiteral("-"), true, std::nullopt) {}
};

}  // namespace code_editor
