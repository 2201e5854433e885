#pragma once

#include "veltraui/settings/settings.h"

#include <QPixmap>

namespace veltraui {

struct Package {
    QString name;
    QString description;  // may contain line breaks
    std::optional<QString> homepage;
    std::optional<QString> repository;
    QStringList authors;
    QString version;
    std::optional<QString> licenseAsset;  // ":/assets/licenses/<name>.license.txt"
    bool flag = false;
    QStringList dependencies;
    QString source;  // "sdk", "path", "git" or "hosted"
};

struct DependenciesGroup {
    std::vector<Package> sdk, own, hosted;
    int length() const { return int(sdk.size() + own.size() + hosted.size()); }
    std::vector<Package> all() const;
    bool hasSourceColumn() const { return !sdk.empty() || !own.empty(); }
};

struct Dependencies {
    DependenciesGroup direct, development, transitive;
};

// The packages this build is made from (build data of the kit).
const Dependencies &builtInDependencies();

// The badge text of a package's source in the direct group ("SDK",
// "Veltra"), or none.
std::optional<QString> sourceBadge(const Package &package);
// A description on one line (line breaks as spaces) for the list rows.
QString oneLine(const QString &description);
// The licence text of a package: the no-licence text without an asset; the
// asset decoded as UTF-8 (malformed sequences replaced). Throws when a named
// asset cannot be read.
QString licenseText(const Package &package);

class About : public QWidget {
    Q_OBJECT
public:
    About(QString name, QString version, QPixmap logo, std::function<void()> onChangelog, Dependencies deps,
          QWidget *parent = nullptr);
    QCoro::Task<void> showDeps(QString groupName, DependenciesGroup group);

private:
    Dependencies _deps;
};

class AboutSettingsPage : public SettingsPage {
    Q_OBJECT
public:
    AboutSettingsPage(QString name, QString version, QPixmap logo, std::function<void()> onChangelog,
                      Dependencies deps, QWidget *parent = nullptr);
    QString title() const override;
    QIcon icon() const override;
    bool showTitle() const override { return false; }

protected:
    void buildContent(QVBoxLayout *column) override;

private:
    QString _name, _version;
    QPixmap _logo;
    std::function<void()> _onChangelog;
    Dependencies _deps;
};

}  // namespace veltraui
