/*
 * Turns the application's plain menu items into flyout entries through a builder function handed
 * to the base menu, which supplies the callback that closes the list.
 */
#include "veltra_edit/ui/workbench/more_menu/more_menu.h"

#include "veltraui/menu/flyout.h"

namespace veltra_edit {

MoreMenu::MoreMenu(std::vector<MoreMenuItem> items, QWidget *parent)
    : veltraui::MoreMenu(
          [items](std::function<void()> close) {
              QList<QWidget *> entries;
              for (const MoreMenuItem &item : items) {
                  veltraui::TileSlot icon = veltraui::TileSlot::glyph(item.icon, 16);
                  icon.fixedWidth = true;
                  // The click handler keeps its own copy, so it does not depend on the loop's
                  // item; an item without an action just closes the list.
                  auto action = item.onPressed;
                  entries << new veltraui::VeltraMenuFlyoutItem(
                      icon, item.text, {},
                      [close, action] {
                          close();  // the list goes first, then the action runs
                          if (action) action();
                      },
                      true);
              }
              return entries;
          },
          std::nullopt, parent) {}

}  // namespace veltra_edit
