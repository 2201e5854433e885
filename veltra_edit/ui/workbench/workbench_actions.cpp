/*
 * Holds the one action table of the process, created on first use.
 */
#include "veltra_edit/ui/workbench/workbench_actions.h"

namespace veltra_edit {

WorkbenchActions &WorkbenchActions::shared() {
    static WorkbenchActions actions;
    return actions;
}

}  // namespace veltra_edit
