#pragma once

// One tab strip of the editor area: the kit's tab page over one tab
// instance, the new-tab and open controls at its end, the detached-tabs
// toggle on the last strip, the right-click menu of a tab and the strip's
// keys. Refreshed (not rebuilt) on every tab-manager notification, so typing
// in an editor costs a header repaint and nothing more.

#include "veltra_edit/ui/workbench/tab_strip/tab_strip_model.h"

#include <QPointer>
#include <QWidget>

class QToolButton;

namespace veltraui {
class VeltraTabPage;
}

namespace veltra_edit {

class TabStripView : public QWidget {
public:
    TabStripView(TabManager &manager, int instanceIndex, QWidget *parent = nullptr);

    void setInstanceIndex(int index) { _model.setInstanceIndex(index); }
    void setMaxSize(QSizeF size) { _model.setMaxSize(size); }
    void refresh();
    // Takes the selected tab's body back when another strip's page released
    // it after this strip had adopted it (a tab moved between strips).
    void reclaimBody();
    // Hands the shown body back to its tab (before this strip is deleted).
    void release();
    TabStripModel &model() { return _model; }
    veltraui::VeltraTabPage *page() const { return _page; }
    QToolButton *detachedToggle() const { return _toggle; }

private:
    void _showTabMenu(ATab *tab, QPoint globalPos);

    TabManager &_manager;
    TabStripModel _model;
    veltraui::VeltraTabPage *_page;
    QToolButton *_toggle = nullptr;
};

}  // namespace veltra_edit
