/*
 * Wraps a GtkStatusIcon made from the spec's RGBA pixels, with the spec's tooltip used as both
 * tooltip and title. Its popup-menu signal, and its activate signal when menu_on_left_click is
 * set, open the PopupMenu this object owns. The destructor hides the icon and disconnects those
 * handlers before it drops the reference, because every handler points at menu_, and menu_ dies
 * with this object.
 */
#include "shell/gtk/xembed_tray.h"

// GtkStatusIcon is deprecated but still the one XEmbed tray client GTK 3 offers.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace saklavar::shell::gtk {

XembedTray::XembedTray(const TrayIconSpec& tray, std::function<void(const std::string&)> on_item)
    : icon_(nullptr), menu_(tray.menu, std::move(on_item))
{
    // g_bytes_new copies the pixels and the pixbuf keeps its own reference to them, so the local
    // reference is dropped right after.
    auto* bytes = g_bytes_new(tray.image.rgba.data(), tray.image.rgba.size());
    // Packed RGBA with alpha at 8 bits per channel, so the rowstride is width * 4: a 16-pixel-wide
    // image gives 64 bytes per row.
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(tray.image.width),
                                                  static_cast<int>(tray.image.height),
                                                  static_cast<int>(tray.image.width * 4));
    g_bytes_unref(bytes);
    GtkStatusIcon* icon = gtk_status_icon_new_from_pixbuf(pixbuf);
    g_object_unref(pixbuf);
    gtk_status_icon_set_tooltip_text(icon, tray.tooltip.c_str());
    gtk_status_icon_set_title(icon, tray.tooltip.c_str());
    // Unary + turns the captureless lambda into a plain function pointer that G_CALLBACK can cast;
    // activate passes no button and time, hence its shorter signature.
    auto popup = +[](GtkStatusIcon*, gpointer menu) { static_cast<PopupMenu*>(menu)->popup_at_pointer(); };
    g_signal_connect(icon, "popup-menu", G_CALLBACK(+[](GtkStatusIcon*, guint, guint, gpointer menu) {
                         static_cast<PopupMenu*>(menu)->popup_at_pointer();
                     }),
                     &menu_);
    if (tray.menu_on_left_click)
        g_signal_connect(icon, "activate", G_CALLBACK(popup), &menu_);
    // The new reference from gtk_status_icon_new_from_pixbuf is kept here and released in the
    // destructor.
    icon_ = G_OBJECT(icon);
}

XembedTray::~XembedTray()
{
    gtk_status_icon_set_visible(GTK_STATUS_ICON(icon_), FALSE);
    // Each handler connected in the constructor has &menu_ as its data, so this removes all of
    // them before menu_ is destroyed.
    g_signal_handlers_disconnect_by_data(icon_, &menu_);
    g_object_unref(icon_);
}

void XembedTray::set_visible(bool visible) { gtk_status_icon_set_visible(GTK_STATUS_ICON(icon_), visible); }

} // namespace saklavar::shell::gtk
