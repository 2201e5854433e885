#pragma once

// The views of the four analysis panes. Each one listens to the tab manager
// and rebuilds itself from the active editor tab's analysis; the rebuilds of
// one event-loop turn are merged into one, and a hidden pane waits until it
// is shown, so typing in a big document never waits for the panes.
//
// Common states, tested in this order: no active editor tab or no analysis
// ("No data available"); no program ("No program found"); otherwise the
// update bar (while the analysis is outdated) above the pane's content.

#include "veltra_edit/features/gcode_data/gcode_pane_model.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <memory>

class QLabel;
class QListWidget;
class QStackedLayout;
class QTreeWidget;
class QVBoxLayout;

namespace veltra_edit::gcode {

class GCodePaneView : public QWidget {
    Q_OBJECT
public:
    enum class State { noData, noProgram, content };

    explicit GCodePaneView(std::shared_ptr<GCodePaneModel> model, QWidget *parent = nullptr);
    ~GCodePaneView() override;

    State state() const { return _state; }
    // Rebuilds now (tests; the views themselves rebuild on the next turn).
    void rebuild();
    bool updateBarShown() const;
    const GCodePaneModel &model() const { return *_model; }

protected:
    // Fills the content from an analysis with at least one program.
    virtual void fill(const GCodeAnalyse &analyse) = 0;
    QVBoxLayout *contentLayout() const { return _contentLayout; }
    void showEvent(QShowEvent *event) override;

    std::shared_ptr<GCodePaneModel> _model;

private:
    void _schedule();

    State _state = State::noData;
    QLabel *_message;
    QWidget *_column;
    QWidget *_updateBar;
    QVBoxLayout *_contentLayout;
    QStackedLayout *_stack;
    code_editor::ListenerHandle _hook = 0;
    bool _scheduled = false;
    bool _dirty = true;
};

// The programs pane ("GCodeData" in the workbench).
class GCodeProgramsView : public GCodePaneView {
    Q_OBJECT
public:
    explicit GCodeProgramsView(std::shared_ptr<GCodePaneModel> model, QWidget *parent = nullptr);
    QListWidget *list() const { return _list; }
    // The entries of a program's menu, in order: label and command.
    std::vector<std::pair<QString, std::function<void()>>> menuEntries(const GCodeProgram &p) const;

protected:
    void fill(const GCodeAnalyse &analyse) override;

private:
    QListWidget *_list;
};

class GCodeStatsView : public GCodePaneView {
    Q_OBJECT
public:
    explicit GCodeStatsView(std::shared_ptr<GCodePaneModel> model, QWidget *parent = nullptr);
    QTreeWidget *tree() const { return _tree; }

protected:
    void fill(const GCodeAnalyse &analyse) override;

private:
    QTreeWidget *_tree;
};

class GCodeToolsView : public GCodePaneView {
    Q_OBJECT
public:
    explicit GCodeToolsView(std::shared_ptr<GCodePaneModel> model, QWidget *parent = nullptr);
    QTreeWidget *tree() const { return _tree; }

protected:
    void fill(const GCodeAnalyse &analyse) override;

private:
    QTreeWidget *_tree;
    // Sections by program number and header line that the user opened or
    // closed; the current program's opens by itself unless closed.
    QSet<QString> _opened, _closed;
    bool _filling = false;
};

class GCodeVarsView : public GCodePaneView {
    Q_OBJECT
public:
    explicit GCodeVarsView(std::shared_ptr<GCodePaneModel> model, QWidget *parent = nullptr);
    QTreeWidget *tree() const { return _tree; }
    QLabel *noVars() const { return _noVars; }

protected:
    void fill(const GCodeAnalyse &analyse) override;

private:
    QTreeWidget *_tree;
    QLabel *_noVars;
};

}  // namespace veltra_edit::gcode
