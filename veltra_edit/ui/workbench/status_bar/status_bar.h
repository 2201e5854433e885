#pragma once

// The bar along the bottom of the main window: the active tab's status text
// and, for an editor tab, position, encoding, line end and file type; the
// last three are drop-downs that change the tab.

#include "veltra_edit/ui/workbench/status_bar/status_bar_model.h"
#include "veltraui/menu/context_menu.h"

#include <QWidget>

#include <functional>
#include <vector>

#include <memory>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace veltra_edit {

class StatusBar : public QWidget {
public:
    explicit StatusBar(TabManager &manager = TabManager::instance(), QWidget *parent = nullptr);
    ~StatusBar() override;

    void rebuild();
    StatusBarModel &model() { return *_model; }
    // The texts shown, left to right (tests and the demo read them).
    QStringList shownTexts() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPushButton *_dropDown(QWidget *cell);
    veltraui::ContextMenuItemPtr _entry(const QString &label, bool current,
                                        std::function<void(StatusBarModel &)> apply);
    void _openList(QPushButton *button, std::vector<veltraui::ContextMenuItemPtr> items);

    static constexpr int kListWidth = 160;

    std::unique_ptr<StatusBarModel> _model;
    QLabel *_status;
    QWidget *_fields;
    QLabel *_position;
    QPushButton *_encoding, *_eol, *_fileType;
};

}  // namespace veltra_edit
