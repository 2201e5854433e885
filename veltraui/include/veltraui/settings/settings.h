#pragma once

#include "veltraui/dialogs/dialogs.h"

#include <QIcon>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QVBoxLayout;
class QScrollArea;

namespace veltraui {

// Base of every settings page. A page draws itself in buildContent; rebuild()
// draws it again (no change of data). Notifiers put into watched() before
// the page is first shown (initState) redraw it when they notify, until the
// page goes (dispose). The row builders give all pages one look.
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit SettingsPage(QWidget *parent = nullptr);
    ~SettingsPage() override;

    virtual QString title() const = 0;
    virtual QIcon icon() const = 0;
    virtual bool showTitle() const { return true; }

    void initState();
    void dispose();
    void rebuild();
    int rebuildCount() const { return _rebuilds; }

    static QWidget *buildTitle(const QString &text);
    static QWidget *buildInput(QWidget *control, const QString &title, QWidget *hint = nullptr);
    static QWidget *buildButton(const QString &label, const QString &title, std::function<void()> action);

protected:
    virtual void buildContent(QVBoxLayout *column) = 0;
    std::vector<QPointer<ChangeNotifier>> &watched() { return _watched; }

private:
    std::vector<QPointer<ChangeNotifier>> _watched;
    std::vector<QMetaObject::Connection> _connections;
    QVBoxLayout *_column;
    bool _initialised = false;
    int _rebuilds = 0;
};

// The settings frame: a side pane of page entries (open up to 220 px from an
// available width of 800 px, compact with icons only below it), footer
// entries after the pages, and the selected page in a scroll area.
class Settings : public QWidget {
    Q_OBJECT
public:
    Settings(std::vector<SettingsPage *> pages, std::vector<SettingsPage *> footerPages, int paneWidth = 220,
             int widthThreshold = 800, QWidget *parent = nullptr);

    int selectedIndex() const { return _selected; }
    void select(int index);
    bool paneOpen() const { return _paneOpen; }
    int entryCount() const { return int(_pages.size() + _footer.size()); }
    QRect entryRect(int index) const;
    SettingsPage *page(int index) const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void _layout();

    std::vector<SettingsPage *> _pages, _footer;
    int _paneWidth, _threshold;
    int _selected = 0;
    int _hover = -1;
    bool _paneOpen = true;
    QScrollArea *_scroll;
    QWidget *_body;
    QVBoxLayout *_bodyColumn;
};

}  // namespace veltraui
