#pragma once
// The fallback tray icon for desktops without a status-notifier watcher: an
// XEmbed system-tray icon with the same tooltip and menu.
#include <gtk/gtk.h>

#include <memory>

#include "shell/gtk/popup_menu.h"

namespace saklavar::shell::gtk {

class XembedTray {
public:
    XembedTray(const TrayIconSpec& tray, std::function<void(const std::string&)> on_item);
    ~XembedTray();
    XembedTray(const XembedTray&) = delete;
    XembedTray& operator=(const XembedTray&) = delete;

    void set_visible(bool visible);

private:
    GObject* icon_;
    PopupMenu menu_;
};

} // namespace saklavar::shell::gtk
