#pragma once

// The home tab's page: quick actions, the recent files with a menu per
// entry, the development notice on non-stable builds, and the product's
// logo, name and version at the bottom.

#include <QCoroTask>
#include <QDate>
#include <QString>
#include <QWidget>

#include <functional>

class QVBoxLayout;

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

class HomePage : public QWidget {
public:
    explicit HomePage(QWidget *parent = nullptr);
    void rebuild();
    HomePageModel &model() { return _model; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void _applyTheme();

    HomePageModel _model;
    QVBoxLayout *_recent;
    bool _shownDark = false;
};

}  // namespace veltra_edit
