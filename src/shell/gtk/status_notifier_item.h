#pragma once
// A tray icon spoken over D-Bus: an org.kde.StatusNotifierItem with a
// com.canonical.dbusmenu menu, registered with the watcher whenever one is on
// the bus. Where none is, the XEmbed icon stands in until a watcher appears.
#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>

#include "shell/gtk/popup_menu.h"
#include "shell/gtk/xembed_tray.h"
#include "shell/tray_icon.h"

namespace saklavar::shell::gtk {

class StatusNotifierItem {
public:
    // `connection` may be null (no session bus): then only the XEmbed icon exists.
    static Result<std::unique_ptr<StatusNotifierItem>> create(GDBusConnection* connection, TrayIconSpec tray,
                                                              std::function<void(const std::string&)> on_item);
    ~StatusNotifierItem();
    StatusNotifierItem(const StatusNotifierItem&) = delete;
    StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

    // The dbusmenu id of the n-th item (ids start at 1; 0 is the root).
    static int menu_id_of(std::size_t index) { return static_cast<int>(index) + 1; }

private:
    StatusNotifierItem(GDBusConnection* connection, TrayIconSpec tray, std::function<void(const std::string&)> on_item);
    Result<void> export_on_bus();
    void register_with_watcher();
    void use_fallback(bool on);

    static void on_item_call(GDBusConnection*, const char* sender, const char* path, const char* interface,
                             const char* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
    static GVariant* on_item_property(GDBusConnection*, const char* sender, const char* path, const char* interface,
                                      const char* property, GError** error, gpointer self);
    static void on_menu_call(GDBusConnection*, const char* sender, const char* path, const char* interface,
                             const char* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
    static GVariant* on_menu_property(GDBusConnection*, const char* sender, const char* path, const char* interface,
                                      const char* property, GError** error, gpointer self);

    GVariant* item_properties(int id) const;
    GVariant* layout() const;
    void activate_menu_id(int id);

    GDBusConnection* connection_;
    TrayIconSpec spec_;
    std::function<void(const std::string&)> on_item_;
    std::string bus_name_;
    guint item_registration_ = 0;
    guint menu_registration_ = 0;
    guint watcher_watch_ = 0;
    bool registered_ = false;
    std::unique_ptr<PopupMenu> popup_;
    std::unique_ptr<XembedTray> fallback_;
};

} // namespace saklavar::shell::gtk
