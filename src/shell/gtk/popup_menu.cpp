/*
 * Builds a GtkMenu from a Menu, one item per entry with its text and enabled state. Each item
 * carries its id as "saklavar-item-id" object data, so one shared activate callback can pass that
 * id to on_item_. The callbacks point back at this PopupMenu, so it must outlive the menu widget
 * it owns.
 */
#include "shell/gtk/popup_menu.h"

namespace saklavar::shell::gtk {

PopupMenu::PopupMenu(const Menu& menu, std::function<void(const std::string&)> on_item)
    : menu_(GTK_MENU(gtk_menu_new())), on_item_(std::move(on_item))
{
    // Takes ownership of the floating reference; the destructor destroys the menu and drops this
    // reference.
    g_object_ref_sink(menu_);
    for (const auto& item : menu.items()) {
        GtkWidget* widget = gtk_menu_item_new_with_label(item.text().c_str());
        gtk_widget_set_sensitive(widget, item.enabled());
        g_object_set_data_full(G_OBJECT(widget), "saklavar-item-id", g_strdup(item.id().c_str()), g_free);
        g_signal_connect(widget, "activate", G_CALLBACK(+[](GtkMenuItem* activated, gpointer self) {
                             auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(activated), "saklavar-item-id"));
                             static_cast<PopupMenu*>(self)->on_item_(id);
                         }),
                         this);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu_), widget);
        gtk_widget_show(widget);
    }
}

PopupMenu::~PopupMenu()
{
    gtk_widget_destroy(GTK_WIDGET(menu_));
    g_object_unref(menu_);
}

void PopupMenu::popup_at_pointer()
{
    // The current event may be null when no event is being handled; the copy is freed once the
    // popup is placed.
    GdkEvent* event = gtk_get_current_event();
    gtk_menu_popup_at_pointer(menu_, event);
    if (event)
        gdk_event_free(event);
}

} // namespace saklavar::shell::gtk
