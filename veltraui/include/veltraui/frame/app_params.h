#pragma once

#include "code_editor/menu/menu_data.h"
#include "veltraui/theme/theme.h"

#include <QCoroTask>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace veltraui {

// The build channel shown as a chip in the title bar.
enum class VersionTag { dev, alpha, beta, stable };
QString versionTagText(VersionTag tag);

struct Tag {
    QString text;
    QColor colour;
};
// The chip of a channel; none for stable.
std::optional<Tag> toTag(VersionTag tag);

// One title-bar action. With both a flyout builder and onPressed a press does
// both (flyout first).
struct AppBarAction {
    char16_t icon = 0;
    std::optional<QString> label;
    std::function<void()> onPressed;
    std::function<QWidget *()> flyoutBuilder;
};
using AppBarActionPtr = std::shared_ptr<const AppBarAction>;

using MenuList = std::shared_ptr<const std::vector<std::shared_ptr<const code_editor::GroupMenuData>>>;
using RemoteAssistanceStarter = std::shared_ptr<const std::function<QCoro::Task<void>()>>;

// What the shell tells the frame to show. Values are compared as the shell
// publishes them: `menus` and `header` by identity (the shell builds fresh
// ones each time), `actions` element by element by identity, `logo` not at
// all. `home` and `header` are widgets that the frame adopts (reparents) when
// it shows them; the shell must not delete them itself.
struct AppParams {
    QString title;
    std::optional<QPixmap> logo;
    QPointer<QWidget> home;
    ThemeMode themeMode = ThemeMode::system;
    VersionTag versionTag = VersionTag::stable;
    MenuList menus;  // null: no menu bar
    QPointer<QWidget> header;
    std::vector<AppBarActionPtr> actions;
    RemoteAssistanceStarter onRemoteAssistance;

    bool operator==(const AppParams &other) const;
};
size_t qHash(const AppParams &params, size_t seed = 0);

// The value holder of the parameters: notifies only when a new value differs.
class ParamsHolder : public QObject {
    Q_OBJECT
public:
    explicit ParamsHolder(AppParams initial, QObject *parent = nullptr) : QObject(parent), _value(std::move(initial)) {}
    const AppParams &value() const { return _value; }
    void setValue(AppParams value);

signals:
    void changed();

private:
    AppParams _value;
};

}  // namespace veltraui
