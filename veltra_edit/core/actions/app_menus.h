#pragma once

// The File, Edit, NC Code and Tools menus of the application, built anew
// from the state of the active tab and the enabled features each time the
// root parameters are rebuilt. The state and the actions are given as
// values so that the enabling rules can be checked without a window.

#include "veltra_edit/features/feature/feature_manager.h"

#include "veltra_edit/core/files/file_type.h"

#include <memory>
#include <optional>
#include <vector>

namespace veltra_edit {

struct MenuState {
    bool editorLike = false;    // an editor tab or a template tab is active
    bool editorTab = false;     // an editor tab is active
    bool singleEditor = false;  // ... with exactly one pane
    bool canUndo = false;
    bool canRedo = false;
    bool canGoToStartProgram = false;
    bool canGoToNextProgram = false;
    // The active editor tab's file type: the features' NC entries follow it,
    // so a change of type in the status bar must rebuild the menus.
    std::optional<FileType> fileType{};

    bool operator==(const MenuState &) const = default;
};

struct MenuActions {
    std::function<void()> newFile, openFiles, duplicateTab, saveTab, saveAsTab, exportToPdf, openDocumentation, quit;
    std::function<void()> undo, redo, find, replace, selectAll, selectProgram, goToLine, goToStartProgram,
        goToNextProgram, openSettings;
};

using GroupPtr = std::shared_ptr<const code_editor::GroupMenuData>;

// File and Edit always; NC Code and Tools only when an enabled feature has
// entries for them.
std::vector<GroupPtr> buildAppMenus(const MenuState &state, const MenuActions &actions, const FeatureManager &features);

}  // namespace veltra_edit
