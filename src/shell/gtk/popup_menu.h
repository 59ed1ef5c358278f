#pragma once
// A GTK menu built from the shell's menu description; activations reach `on_item`.
#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "shell/tray_icon.h"

namespace saklavar::shell::gtk {

class PopupMenu {
public:
    PopupMenu(const Menu& menu, std::function<void(const std::string&)> on_item);
    ~PopupMenu();
    PopupMenu(const PopupMenu&) = delete;
    PopupMenu& operator=(const PopupMenu&) = delete;

    GtkMenu* widget() const { return menu_; }
    void popup_at_pointer();

private:
    GtkMenu* menu_;
    std::function<void(const std::string&)> on_item_;
};

} // namespace saklavar::shell::gtk
