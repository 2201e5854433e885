#pragma once

// The application actions that the workbench views call. The shell binds
// them to its action manager at start-up; unbound entries do nothing (and
// the controls that need them show disabled), so the views also run alone.

#include "code_editor/menu/menu_data.h"
#include "veltraui/tabs/tab.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace veltra_edit {

struct WorkbenchActions {
    std::function<void(std::optional<int> tabInstanceIndex)> newFile;
    std::function<void()> openFiles;
    std::function<void()> openSettings;
    std::function<void(veltraui::ATab *)> saveTab;
    std::function<void(veltraui::ATab *)> duplicateTab;
    std::function<void(veltraui::ATab *)> showInExplorer;
    std::function<void(const QString &path)> openPathInExplorer;
    std::function<void(const QString &path)> openFile;  // the file manager's open
    std::function<void()> newIssue;
    // The features' new-file entries of the strip's more-menu.
    std::function<std::vector<code_editor::MenuDataPtr>()> newFileActions;
    // The editor context menu: the application's go-to and selection entries
    // and the features' entries (already converted by the caller).
    std::function<void()> selectProgram, goToLine, goToStartProgram, goToNextProgram, goToStartTool, goToNextTool;
    std::function<bool()> canGoToStartProgram, canGoToNextProgram, canGoToStartTool, canGoToNextTool;
    std::function<std::vector<code_editor::MenuDataPtr>()> editorContextMenu;

    static WorkbenchActions &shared();
};

}  // namespace veltra_edit
