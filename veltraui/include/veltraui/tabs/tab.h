#pragma once

#include <QCoroTask>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace veltraui {

// The answer of a tab's close hook.
enum class CloseActions { ok, cancel, saveAll, saveNone };

// The kit's abstract tab: identity, title, display options and the hooks the
// tab manager calls in a fixed order (activate / deactivate on selection
// changes, gotFocus on every selection, onClose, closing then dispose when
// closing).
// A tab keeps whatever must survive a change of tab itself: its body widget
// may be rebuilt when it is selected again. `changed` notifies listeners.
class ATab : public QObject {
    Q_OBJECT
public:
    ATab(QString id, bool reorderable, QString title, bool closable = true, bool onlyIcon = false,
         double width = 150);
    ~ATab() override;

    bool active() const { return _active; }
    const QString &id() const { return _id; }
    void setId(QString id);
    const QString &title() const { return _title; }
    void setTitle(QString title);
    double width() const { return _width; }
    bool closable() const { return _closable; }
    bool onlyIcon() const { return _onlyIcon; }
    bool reorderable() const { return _reorderable; }

    // The body. The tab owns the widget it returns; the page only borrows it
    // while the tab is selected.
    virtual QWidget *build() = 0;
    virtual std::optional<QIcon> icon() const { return std::nullopt; }
    virtual std::optional<QColor> backgroundColor() const { return std::nullopt; }
    virtual std::optional<QString> path() const { return std::nullopt; }
    virtual std::optional<QString> status() const { return std::nullopt; }
    virtual char16_t closeIcon() const;

    bool hasFocus() const;
    virtual QCoro::Task<void> requestFocus();
    virtual QCoro::Task<void> activate();
    virtual QCoro::Task<void> deactivate();
    virtual QCoro::Task<void> gotFocus();
    virtual QCoro::Task<CloseActions> onClose(bool several, CloseActions action);
    // Once the close is settled, before dispose: work that would hold the
    // window's thread too long in dispose, done while the event loop turns.
    // The tab may be closed by other means meanwhile.
    virtual QCoro::Task<void> closing();
    virtual void dispose();

    QString ext() const;
    QString titleWithExt() const;
    QString titleWithoutExt() const;

    // Where the body's focus lives (the page sets it when it shows the body).
    void setFocusWidget(QWidget *w) { _focus = w; }
    QWidget *focusWidget() const { return _focus; }

signals:
    void changed();

private:
    bool _active = false;
    QString _id;
    QString _title;
    double _width;
    bool _closable;
    bool _onlyIcon;
    bool _reorderable;
    QPointer<QWidget> _focus;
};

// A tab that shows a given widget (it owns it).
template <class Tag = int>
class WidgetTab : public ATab {
public:
    struct Options {
        // Every option has its default, so a caller names only those it sets.
        std::function<std::optional<QColor>()> backgroundColor{};
        bool closable = true;
        std::optional<QIcon> icon;
        bool onlyIcon = false;
        std::optional<QString> refPath{};
        bool reorderable = true;
        std::optional<Tag> tag{};
        double width = 150;
    };
    WidgetTab(QWidget *view, QString id, QString title, Options options = {})
        : ATab(std::move(id), options.reorderable, std::move(title), options.closable, options.onlyIcon,
               options.width),
          _view(view), _options(std::move(options)) {}
    ~WidgetTab() override { delete _view.data(); }

    QWidget *build() override { return _view; }
    std::optional<QIcon> icon() const override { return _options.icon; }
    std::optional<QColor> backgroundColor() const override {
        return _options.backgroundColor ? _options.backgroundColor() : std::nullopt;
    }
    std::optional<QString> path() const override { return _options.refPath; }
    const std::optional<Tag> &tag() const { return _options.tag; }

private:
    QPointer<QWidget> _view;
    Options _options;
};

}  // namespace veltraui
