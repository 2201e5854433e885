#pragma once

#include "code_editor/controllers/key_input.h"
#include "code_editor/editor_actions.h"
#include "code_editor/editor_shortcut.h"

#include <map>
#include <vector>

namespace code_editor {

using EditorKeyTable = std::map<Key, std::vector<EditorShortcut<EditorActions>>>;

// The editor's fixed key table (20 keys), built on first use.
const EditorKeyTable& defaultShortcuts();

} // namespace code_editor
