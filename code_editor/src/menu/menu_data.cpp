/*
 * Hands out one shared divider object, built on the first instance call.
 */
#include "code_editor/menu/menu_data.h"

namespace code_editor {

std::shared_ptr<const DividerMenuData> DividerMenuData::instance() {
    static const std::shared_ptr<const DividerMenuData> divider(new DividerMenuData());
    return divider;
}

}  // namespace code_editor
