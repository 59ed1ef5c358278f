/*
 * Publishes a tray icon and its menu on D-Bus as an org.kde.StatusNotifierItem object and a
 * com.canonical.dbusmenu object, and shows an XEmbed icon whenever no watcher takes the item.
 * create checks the image, then export_on_bus registers both objects with this item as user data,
 * claims a per-process bus name and watches the watcher's name. When the watcher appears, the item
 * registers asynchronously; when it vanishes or registration fails, the fallback is shown. Menu
 * entries use dbusmenu ids, where 0 is the root and the entry at index i has id i+1. Clicks from
 * the D-Bus menu, the popup and the fallback all reach the same on_item callback.
 */
#include "shell/gtk/status_notifier_item.h"

#include <unistd.h>

#include <atomic>

namespace saklavar::shell::gtk {
namespace {

// MENU_PATH is also the value of the Menu property, which is how a panel finds the dbusmenu
// object.
constexpr const char* ITEM_PATH = "/StatusNotifierItem";
constexpr const char* MENU_PATH = "/MenuBar";
constexpr const char* WATCHER_NAME = "org.kde.StatusNotifierWatcher";
constexpr const char* WATCHER_PATH = "/StatusNotifierWatcher";

// export_on_bus looks up each interface here by name, so those names must match the lookups
// exactly. GDBus checks incoming calls and property reads against these declarations before the
// callbacks see them.
constexpr const char* INTROSPECTION = R"xml(<node>
 <interface name="org.kde.StatusNotifierItem">
  <property name="Category" type="s" access="read"/>
  <property name="Id" type="s" access="read"/>
  <property name="Title" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="WindowId" type="i" access="read"/>
  <property name="IconName" type="s" access="read"/>
  <property name="IconPixmap" type="a(iiay)" access="read"/>
  <property name="OverlayIconName" type="s" access="read"/>
  <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
  <property name="AttentionIconName" type="s" access="read"/>
  <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
  <property name="AttentionMovieName" type="s" access="read"/>
  <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
  <property name="ItemIsMenu" type="b" access="read"/>
  <property name="Menu" type="o" access="read"/>
  <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
  <signal name="NewTitle"/>
  <signal name="NewIcon"/>
  <signal name="NewAttentionIcon"/>
  <signal name="NewOverlayIcon"/>
  <signal name="NewToolTip"/>
  <signal name="NewStatus"><arg name="status" type="s"/></signal>
 </interface>
 <interface name="com.canonical.dbusmenu">
  <property name="Version" type="u" access="read"/>
  <property name="TextDirection" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="IconThemePath" type="as" access="read"/>
  <method name="GetLayout">
   <arg type="i" name="parentId" direction="in"/><arg type="i" name="recursionDepth" direction="in"/>
   <arg type="as" name="propertyNames" direction="in"/>
   <arg type="u" name="revision" direction="out"/><arg type="(ia{sv}av)" name="layout" direction="out"/>
  </method>
  <method name="GetGroupProperties">
   <arg type="ai" name="ids" direction="in"/><arg type="as" name="propertyNames" direction="in"/>
   <arg type="a(ia{sv})" name="properties" direction="out"/>
  </method>
  <method name="GetProperty">
   <arg type="i" name="id" direction="in"/><arg type="s" name="name" direction="in"/>
   <arg type="v" name="value" direction="out"/>
  </method>
  <method name="Event">
   <arg type="i" name="id" direction="in"/><arg type="s" name="eventId" direction="in"/>
   <arg type="v" name="data" direction="in"/><arg type="u" name="timestamp" direction="in"/>
  </method>
  <method name="EventGroup">
   <arg type="a(isvu)" name="events" direction="in"/><arg type="ai" name="idErrors" direction="out"/>
  </method>
  <method name="AboutToShow"><arg type="i" name="id" direction="in"/><arg type="b" name="needUpdate" direction="out"/></method>
  <method name="AboutToShowGroup">
   <arg type="ai" name="ids" direction="in"/><arg type="ai" name="updatesNeeded" direction="out"/>
   <arg type="ai" name="idErrors" direction="out"/>
  </method>
  <signal name="ItemsPropertiesUpdated"><arg type="a(ia{sv})" name="updatedProps"/><arg type="a(ias)" name="removedProps"/></signal>
  <signal name="LayoutUpdated"><arg type="u" name="revision"/><arg type="i" name="parent"/></signal>
  <signal name="ItemActivationRequested"><arg type="i" name="id"/><arg type="u" name="timestamp"/></signal>
 </interface>
</node>)xml";

// The XML is parsed once, on first use, and the result is kept for the rest of the process.
GDBusNodeInfo* introspection()
{
    static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(INTROSPECTION, nullptr);
    return info;
}

// Builds a one-entry a(iiay) list holding width, height and the pixels as ARGB32 in network byte
// order. g_variant_new_fixed_array copies the bytes, so the local argb buffer may end after the
// call. A 16x16 icon gives a 1024-byte array.
GVariant* pixmaps(const TrayImage& image)
{
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
    auto argb = image.to_argb32_network_order();
    g_variant_builder_add(&builder, "(ii@ay)", static_cast<int>(image.width), static_cast<int>(image.height),
                          g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1));
    return g_variant_builder_end(&builder);
}

GVariant* no_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

// Filters dbusmenu properties. An absent or empty list asks for every property; otherwise only
// listed names pass. With ["label"], "label" is wanted and "enabled" is not.
bool wanted(GVariant* names, const char* name)
{
    if (!names || g_variant_n_children(names) == 0)
        return true;
    for (gsize i = 0; i < g_variant_n_children(names); ++i) {
        const char* requested = nullptr;
        g_variant_get_child(names, i, "&s", &requested);
        if (g_strcmp0(requested, name) == 0)
            return true;
    }
    return false;
}

} // namespace

// Refuses an image whose byte count is not width x height x 4, or whose width is zero. A 16x16
// icon needs exactly 1024 bytes. Without a connection nothing is exported, and the item lives only
// as an XEmbed icon.
Result<std::unique_ptr<StatusNotifierItem>> StatusNotifierItem::create(GDBusConnection* connection, TrayIconSpec tray,
                                                                       std::function<void(const std::string&)> on_item)
{
    if (tray.image.rgba.size() != static_cast<std::size_t>(tray.image.width) * tray.image.height * 4 ||
        tray.image.width == 0)
        return make_error("tray icon image has " + std::to_string(tray.image.rgba.size()) + " bytes for " +
                          std::to_string(tray.image.width) + "x" + std::to_string(tray.image.height) + " RGBA pixels");
    std::unique_ptr<StatusNotifierItem> item(new StatusNotifierItem(connection, std::move(tray), std::move(on_item)));
    if (!connection) {
        item->use_fallback(true);
        return item;
    }
    TRY_VOID(item->export_on_bus());
    return item;
}

StatusNotifierItem::StatusNotifierItem(GDBusConnection* connection, TrayIconSpec tray,
                                       std::function<void(const std::string&)> on_item)
    : connection_(connection ? G_DBUS_CONNECTION(g_object_ref(connection)) : nullptr), spec_(std::move(tray)),
      on_item_(std::move(on_item))
{
}

// Each export step that completed is undone, judged by which handles are set, so an item whose
// export stopped half-way is covered too. The name watch goes first so that no watcher callback
// reaches the object during teardown. ReleaseName blocks for at most one second.
StatusNotifierItem::~StatusNotifierItem()
{
    if (connection_) {
        if (watcher_watch_)
            g_bus_unwatch_name(watcher_watch_);
        if (item_registration_)
            g_dbus_connection_unregister_object(connection_, item_registration_);
        if (menu_registration_)
            g_dbus_connection_unregister_object(connection_, menu_registration_);
        if (!bus_name_.empty())
            g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                        "org.freedesktop.DBus", "ReleaseName", g_variant_new("(s)", bus_name_.c_str()),
                                        nullptr, G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
        // Replies to a menu event that ended the program must still reach the panel.
        g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
    }
}

// The objects are registered before the name is requested, so anyone who sees the name can already
// query them. The watch starts last, so watcher registration begins only once everything is on the
// bus.
Result<void> StatusNotifierItem::export_on_bus()
{
    // The counter is shared across the process, so several items in one process get distinct
    // names, such as org.kde.StatusNotifierItem-4242-1 and -4242-2 for process 4242.
    static std::atomic<int> counter{0};
    bus_name_ = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);

    // User data is this, with no destroy notify, so the registrations own nothing and must be
    // undone before the item goes away.
    static const GDBusInterfaceVTable item_vtable{&on_item_call, &on_item_property, nullptr, {}};
    static const GDBusInterfaceVTable menu_vtable{&on_menu_call, &on_menu_property, nullptr, {}};
    GError* error = nullptr;
    item_registration_ = g_dbus_connection_register_object(
        connection_, ITEM_PATH, g_dbus_node_info_lookup_interface(introspection(), "org.kde.StatusNotifierItem"),
        &item_vtable, this, nullptr, &error);
    // The menu object is registered only if the item object was. Both share one GError, so the
    // first failure skips the remaining steps and is reported below.
    if (item_registration_)
        menu_registration_ = g_dbus_connection_register_object(
            connection_, MENU_PATH, g_dbus_node_info_lookup_interface(introspection(), "com.canonical.dbusmenu"),
            &menu_vtable, this, nullptr, &error);
    if (!error) {
        GVariant* reply = g_dbus_connection_call_sync(
            connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", bus_name_.c_str(), 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        if (reply)
            g_variant_unref(reply);
    }
    if (error) {
        std::string message = error->message;
        g_error_free(error);
        return make_error("tray icon: " + message);
    }
    // GDBus runs one of these callbacks right after the watch starts, depending on whether the
    // watcher is present, and again on each later change. The appeared callback registers the
    // item; the vanished callback marks it unregistered and shows the XEmbed icon.
    watcher_watch_ = g_bus_watch_name_on_connection(
        connection_, WATCHER_NAME, G_BUS_NAME_WATCHER_FLAGS_NONE,
        +[](GDBusConnection*, const char*, const char*, gpointer self) {
            static_cast<StatusNotifierItem*>(self)->register_with_watcher();
        },
        +[](GDBusConnection*, const char*, gpointer self) {
            auto* item = static_cast<StatusNotifierItem*>(self);
            item->registered_ = false;
            item->use_fallback(true);
        },
        this, nullptr);
    return {};
}

// Sends RegisterStatusNotifierItem asynchronously with a five-second timeout. A reply marks the
// item registered and hides any fallback icon; an error or timeout shows the fallback instead.
// This runs again each time the watcher reappears.
void StatusNotifierItem::register_with_watcher()
{
    g_dbus_connection_call(
        connection_, WATCHER_NAME, WATCHER_PATH, WATCHER_NAME, "RegisterStatusNotifierItem",
        g_variant_new("(s)", bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer self) {
            GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
            auto* item = static_cast<StatusNotifierItem*>(self);
            item->registered_ = reply != nullptr;
            item->use_fallback(reply == nullptr);
            if (reply)
                g_variant_unref(reply);
        },
        this);
}

// The XEmbed icon is built on the first request to show it and is only toggled after that. Turning
// the fallback off before it ever existed does nothing.
void StatusNotifierItem::use_fallback(bool on)
{
    if (on && !fallback_)
        fallback_ = std::make_unique<XembedTray>(spec_, on_item_);
    if (fallback_)
        fallback_->set_visible(on);
}

// Maps a dbusmenu id back to an entry: id 2 picks items()[1]. The root id 0, ids past the end and
// disabled entries run no callback.
void StatusNotifierItem::activate_menu_id(int id)
{
    if (id < 1 || static_cast<std::size_t>(id) > spec_.menu.items().size())
        return;
    const auto& item = spec_.menu.items()[static_cast<std::size_t>(id - 1)];
    if (item.enabled())
        on_item_(item.id());
}

// Returns a floating a{sv}. The root (id 0) only says its children form a submenu. Any other id
// must lie in 1..item count, which callers check first, and yields a visible standard item with
// its label and enabled flag.
GVariant* StatusNotifierItem::item_properties(int id) const
{
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    if (id == 0) {
        g_variant_builder_add(&builder, "{sv}", "children-display", g_variant_new_string("submenu"));
    } else {
        const auto& item = spec_.menu.items()[static_cast<std::size_t>(id - 1)];
        g_variant_builder_add(&builder, "{sv}", "type", g_variant_new_string("standard"));
        g_variant_builder_add(&builder, "{sv}", "label", g_variant_new_string(item.text().c_str()));
        g_variant_builder_add(&builder, "{sv}", "enabled", g_variant_new_boolean(item.enabled()));
        g_variant_builder_add(&builder, "{sv}", "visible", g_variant_new_boolean(TRUE));
    }
    return g_variant_builder_end(&builder);
}

// Builds a two-level tree: the root (id 0), and for each entry a childless leaf wrapped in a
// variant. With two entries, the leaves carry ids 1 and 2 with all their properties.
GVariant* StatusNotifierItem::layout() const
{
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    for (std::size_t i = 0; i < spec_.menu.items().size(); ++i) {
        int id = menu_id_of(i);
        GVariant* child = g_variant_new("(i@a{sv}@av)", id, item_properties(id),
                                        g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0));
        g_variant_builder_add(&children, "v", child);
    }
    return g_variant_new("(i@a{sv}@av)", 0, item_properties(0), g_variant_builder_end(&children));
}

// Every item method, Scroll and SecondaryActivate included, first gets an empty reply. Only
// ContextMenu, or Activate when the menu opens on left click, does anything more. The popup is
// built on first use and reused after that.
void StatusNotifierItem::on_item_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                                      GVariant*, GDBusMethodInvocation* invocation, gpointer self_pointer)
{
    auto* self = static_cast<StatusNotifierItem*>(self_pointer);
    g_dbus_method_invocation_return_value(invocation, nullptr);
    // Panels that draw no menu of their own ask for it this way; answer with ours.
    bool opens_menu = g_str_equal(method, "ContextMenu") || (g_str_equal(method, "Activate") && self->spec_.menu_on_left_click);
    if (opens_menu) {
        if (!self->popup_)
            self->popup_ = std::make_unique<PopupMenu>(self->spec_.menu, self->on_item_);
        self->popup_->popup_at_pointer();
    }
}

// Most values are fixed. Only IconPixmap, ToolTip and ItemIsMenu come from the spec, and
// ItemIsMenu follows the same flag that makes on_item_call open the menu on Activate.
GVariant* StatusNotifierItem::on_item_property(GDBusConnection*, const char*, const char*, const char*,
                                               const char* property, GError** error, gpointer self_pointer)
{
    auto* self = static_cast<StatusNotifierItem*>(self_pointer);
    std::string name(property);
    if (name == "Category")
        return g_variant_new_string("ApplicationStatus");
    if (name == "Id")
        return g_variant_new_string(g_get_prgname() ? g_get_prgname() : "tray");
    if (name == "Title")
        return g_variant_new_string(g_get_application_name() ? g_get_application_name() : "");
    if (name == "Status")
        return g_variant_new_string("Active");
    if (name == "WindowId")
        return g_variant_new_int32(0);
    if (name == "IconName" || name == "OverlayIconName" || name == "AttentionIconName" || name == "AttentionMovieName")
        return g_variant_new_string("");
    if (name == "IconPixmap")
        return pixmaps(self->spec_.image);
    if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap")
        return no_pixmaps();
    // The tuple holds icon name, pixmaps, title and description. The spec's tooltip text fills the
    // title slot, and the other slots stay empty.
    if (name == "ToolTip")
        return g_variant_new("(s@a(iiay)ss)", "", no_pixmaps(), self->spec_.tooltip.c_str(), "");
    if (name == "ItemIsMenu")
        return g_variant_new_boolean(self->spec_.menu_on_left_click);
    if (name == "Menu")
        return g_variant_new_object_path(MENU_PATH);
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
    return nullptr;
}

// Layouts always carry revision 1, and AboutToShow never asks for an update. Valid ids run from 0
// through the item count, so with three entries that is 0..3. Other ids are rejected or reported
// before they reach item_properties.
void StatusNotifierItem::on_menu_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self_pointer)
{
    auto* self = static_cast<StatusNotifierItem*>(self_pointer);
    int items = static_cast<int>(self->spec_.menu.items().size());
    auto known = [items](int id) { return id >= 0 && id <= items; };
    std::string name(method);
    // recursionDepth and the property filter are not read. Parent 0 returns the whole tree; any
    // other known id returns that entry as a leaf.
    if (name == "GetLayout") {
        int parent = 0;
        g_variant_get_child(parameters, 0, "i", &parent);
        if (parent != 0) {
            if (!known(parent)) {
                g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "unknown id %d", parent);
                return;
            }
            GVariant* leaf = g_variant_new("(i@a{sv}@av)", parent, self->item_properties(parent),
                                           g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0));
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(u@(ia{sv}av))", 1u, leaf));
            return;
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u@(ia{sv}av))", 1u, self->layout()));
    } else if (name == "GetGroupProperties") {
        GVariant* ids = g_variant_get_child_value(parameters, 0);
        GVariant* names = g_variant_get_child_value(parameters, 1);
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("a(ia{sv})"));
        // Narrows one id's full property set to the requested names. The iterator returns a new
        // reference for each value, released after the copy, while key is borrowed from all. all
        // arrives floating, so it is sunk and then unreffed to free it.
        auto add = [&](int id) {
            GVariant* all = self->item_properties(id);
            GVariantBuilder chosen;
            g_variant_builder_init(&chosen, G_VARIANT_TYPE("a{sv}"));
            GVariantIter iter;
            const char* key = nullptr;
            GVariant* value = nullptr;
            g_variant_iter_init(&iter, all);
            while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
                if (wanted(names, key))
                    g_variant_builder_add(&chosen, "{sv}", key, value);
                g_variant_unref(value);
            }
            g_variant_unref(g_variant_ref_sink(all));
            g_variant_builder_add(&builder, "(i@a{sv})", id, g_variant_builder_end(&chosen));
        };
        // An empty id list asks for every id, root included: with three entries, ids 0..3 are
        // added. In a non-empty list, unknown ids are skipped and not reported.
        if (g_variant_n_children(ids) == 0) {
            for (int id = 0; id <= items; ++id)
                add(id);
        }
        for (gsize i = 0; i < g_variant_n_children(ids); ++i) {
            int id = 0;
            g_variant_get_child(ids, i, "i", &id);
            if (known(id))
                add(id);
        }
        g_variant_unref(ids);
        g_variant_unref(names);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(@a(ia{sv}))", g_variant_builder_end(&builder)));
    } else if (name == "GetProperty") {
        int id = 0;
        const char* property = nullptr;
        g_variant_get(parameters, "(i&s)", &id, &property);
        GVariant* value = nullptr;
        if (known(id)) {
            // The dictionary is sunk so it can be freed after the lookup. lookup_value returns its
            // own reference, which the "(v)" reply does not take over, so it is released after
            // replying. A name the item lacks, such as "icon-name", leaves value null and produces
            // an error.
            GVariant* all = g_variant_ref_sink(self->item_properties(id));
            value = g_variant_lookup_value(all, property, nullptr);
            g_variant_unref(all);
        }
        if (!value) {
            g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no property %s on %d", property, id);
            return;
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
        g_variant_unref(value);
    } else if (name == "Event") {
        int id = 0;
        const char* event = nullptr;
        g_variant_get(parameters, "(i&svu)", &id, &event, nullptr, nullptr);
        bool clicked = g_str_equal(event, "clicked");
        // Answer first: the handler may end the program.
        if (!known(id)) {
            g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "unknown id %d", id);
            return;
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);
        // Only "clicked" acts; other events, such as "hovered", are acknowledged and ignored.
        if (clicked)
            self->activate_menu_id(id);
    } else if (name == "EventGroup") {
        // Unknown ids are listed in idErrors while the rest of the group is still handled. Clicks
        // are collected and run only after the reply, as in Event. Given clicks on ids 2 and 9
        // with three entries, the reply is [9] and id 2 is activated.
        GVariant* events = g_variant_get_child_value(parameters, 0);
        GVariantBuilder errors;
        g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
        std::vector<int> clicked;
        for (gsize i = 0; i < g_variant_n_children(events); ++i) {
            int id = 0;
            const char* event = nullptr;
            g_variant_get_child(events, i, "(i&svu)", &id, &event, nullptr, nullptr);
            if (!known(id))
                g_variant_builder_add(&errors, "i", id);
            else if (g_str_equal(event, "clicked"))
                clicked.push_back(id);
        }
        g_variant_unref(events);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ai)", g_variant_builder_end(&errors)));
        for (int id : clicked)
            self->activate_menu_id(id);
    } else if (name == "AboutToShow") {
        // No update is ever requested, which matches the fixed revision in GetLayout. The group
        // form answers with two empty lists.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
    } else if (name == "AboutToShowGroup") {
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(@ai@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0),
                                      g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
    } else {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "no method %s", method);
    }
}

// These property answers are fixed, so the user data is not needed.
GVariant* StatusNotifierItem::on_menu_property(GDBusConnection*, const char*, const char*, const char*,
                                               const char* property, GError** error, gpointer)
{
    std::string name(property);
    if (name == "Version")
        return g_variant_new_uint32(3);
    if (name == "TextDirection")
        return g_variant_new_string("ltr");
    if (name == "Status")
        return g_variant_new_string("normal");
    if (name == "IconThemePath")
        return g_variant_new_strv(nullptr, 0);
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
    return nullptr;
}

} // namespace saklavar::shell::gtk
