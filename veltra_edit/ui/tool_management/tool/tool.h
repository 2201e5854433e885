#pragma once

// Tool: the tool management tab of one machine: a header with refresh and
// a menu ("Refresh all tools"), then one card per tool with its offsets as
// badges, its state and its refresh and edit buttons (disabled while the
// tool is updating). Rebuilt at every notification of the tool service.
//
// Threading: UI thread.

#include "veltra_edit/ui/tool_management/tool/tool_model.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QVBoxLayout;

namespace veltra_edit {

class Tool : public QWidget {
    Q_OBJECT
public:
    explicit Tool(dncsdk::pb::Machine machine, QWidget *parent = nullptr, ToolModel::Hooks hooks = {});
    ~Tool() override;

    ToolModel &model() { return *_model; }
    void rebuild();
    void openMenu();

private:
    // Server failures are reported by the DNC client; the view adds nothing.
    void _runQuietly(QCoro::Task<void> task, const char *what);

    // Shared with the model's own tasks, which may end after the view.
    std::shared_ptr<ToolModel> _model;
    code_editor::ListenerHandle _listener = 0;
    QVBoxLayout *_cards = nullptr;
    QWidget *_menuButton = nullptr;
};

}  // namespace veltra_edit
