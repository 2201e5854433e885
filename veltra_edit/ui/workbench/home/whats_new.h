#pragma once

// The change-log page that the settings screen opens in a tab of its own:
// the CHANGELOG.md shipped with the program, rendered as Markdown in a
// centred column, with a notice above it when the interface is not in
// French (the change log is written in French only).

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace veltra_edit {

class WhatsNewModel {
public:
    // The change-log text; read from the program's assets on first use and
    // kept (empty when the asset is missing).
    const QString &text();

private:
    std::optional<QString> _text;
};

// The text of the notice above the change log, or none when the current
// language is French.
std::optional<QString> changelogNotice();

class WhatsNew : public QWidget {
public:
    explicit WhatsNew(QWidget *parent = nullptr);
    QString shownText() const;  // the Markdown shown (tests)

protected:
    void showEvent(QShowEvent *event) override;

private:
    void _load();

    WhatsNewModel _model;
    QLabel *_text = nullptr;
    QVBoxLayout *_column = nullptr;
    bool _loaded = false;
};

}  // namespace veltra_edit
