#pragma once

// The application's more-menu: a small icon button opening a list of
// entries next to it. Choosing an entry closes the list first, then runs the
// entry's action; a click outside closes it without running anything.

#include "veltraui/inputs/inputs.h"

#include <QString>

#include <functional>
#include <vector>

namespace veltra_edit {

struct MoreMenuItem {
    char16_t icon = 0;
    QString text;
    std::function<void()> onPressed;
};

class MoreMenu : public veltraui::MoreMenu {
public:
    explicit MoreMenu(std::vector<MoreMenuItem> items, QWidget *parent = nullptr);
};

}  // namespace veltra_edit
