#pragma once

// The screen of a compare tab: a tool bar (display choice, previous and next
// section, the update banner while the comparison is outdated, switch
// files), a header with both file names and their save buttons, and the
// two-pane editor. It keeps no state of its own: every change of the tab
// refreshes it. Ctrl+S (no Shift, Alt or Meta) saves the active side.

#include "code_editor/highlight/highlighter.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QStackedLayout;
class QTimer;
class QToolButton;
class QAction;

namespace code_editor {
class Editor;
}

namespace veltraui {
class ProgressRing;
}

namespace compare {

class CompareTab;
class ComparisonProgress;

class CompareTabView : public QWidget {
    Q_OBJECT
public:
    explicit CompareTabView(CompareTab &tab, QWidget *parent = nullptr);
    ~CompareTabView() override;

    // Refreshes every part from the tab's state.
    void refresh();

    code_editor::Editor *editor() const { return _editor; }

private:
    QWidget *_buildToolBar();
    QWidget *_buildHeader();

    CompareTab &_tab;
    code_editor::Highlighter _plain;
    QStackedLayout *_stack = nullptr;
    ComparisonProgress *_waiting = nullptr;
    QWidget *_errorBar = nullptr;
    QLabel *_errorText = nullptr;
    QWidget *_main = nullptr;
    QAction *_displayAll = nullptr;
    QAction *_displayOnlyDiff = nullptr;
    QWidget *_banner = nullptr;
    QLabel *_names[2] = {nullptr, nullptr};
    QPushButton *_saves[2] = {nullptr, nullptr};
    QWidget *_swapOverlay = nullptr;
    code_editor::Editor *_editor = nullptr;
    QMetaObject::Connection _tabConnection;
};

}  // namespace compare
