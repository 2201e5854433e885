#pragma once

// The home tab's page: quick actions, the recent files with a menu per
// entry, the development notice on non-stable builds, and the product's
// logo, name and version at the bottom.

#include <QCoroTask>
#include <QDate>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QVBoxLayout;
class SnowLayer;

namespace veltra_edit {

// 11 to 31 December.
bool isChristmas(const QDate &date);

class HomePageModel {
public:
    // Recent paths, newest first (the settings service's list).
    QStringList recentFiles() const;
    // Opens the file, or, when it is gone: the error dialog, then every
    // entry of that path is removed and the list saved.
    QCoro::Task<void> openRecentFile(QString path);
    QCoro::Task<void> deleteRecentEntry(QString path);
    void showInExplorer(const QString &path);
    QCoro::Task<void> updateSnow(bool on);
    bool snowActive() const;

    std::function<void()> notify;
};

struct MoreMenuItem;
class MoreMenu;

// One line of the recent-file list: the whole line opens the file; its more
// menu shows only while the pointer is over the line or the menu is open.
class RecentEntry : public QWidget {
public:
    RecentEntry(QString path, std::vector<MoreMenuItem> menu, std::function<void()> onTap, QWidget *parent = nullptr);
    MoreMenu *menu() const { return _menu; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void _refresh();

    std::function<void()> _onTap;
    MoreMenu *_menu;
    bool _hover = false;
    bool _pressed = false;
};

class HomePage : public QWidget {
public:
    explicit HomePage(QWidget *parent = nullptr);
    void rebuild();
    HomePageModel &model() { return _model; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _applyTheme();
    // Shows the snowfall during the Christmas period while the preference is
    // on, hides (removes) it otherwise.
    void _syncSnow();

    // What the recent-file lines were made from: the paths and the texts of
    // their menus (the language may change while the page lives).
    QStringList _recentKey() const;

    HomePageModel _model;
    QVBoxLayout *_recent;
    QStringList _shownRecent;
    SnowLayer *_snow = nullptr;
    bool _shownDark = false;
};

}  // namespace veltra_edit
