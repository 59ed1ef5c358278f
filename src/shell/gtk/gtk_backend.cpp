// The Linux backend: GTK 3 windows holding WebKitGTK web views, the page served
// on our own URI scheme, and the tray icon over D-Bus.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "shell/backend.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/status_notifier_item.h"
#include "common/constants.h"
#include "shell/gtk/web_view.h"

namespace saklavar::shell {
namespace gtk {
namespace {

// Memory limits for the web process: a status page needs little, and a limit
// lets WebKit shed caches early instead of growing with the session.
constexpr unsigned WEB_PROCESS_MEMORY_LIMIT_MB = 160;

// The web view never draws with the GPU (hardware acceleration is off), yet
// GTK and WebKit would each open a GL driver in this process just to probe it:
// the Mesa driver pulls in LLVM, about 25 MB of the idle footprint. Each
// variable below closes one of those doors (a value the user set wins):
// - GDK_GL: GTK probes GLX visuals at start-up;
// - WEBKIT_DISABLE_DMABUF_RENDERER: the view takes the web process's frames in
//   shared memory, so nothing checks EGL for DMA-BUF support;
// - WEBKIT_WEB_RENDER_DEVICE_FILE: WebKit opens EGL here only to find the GPU
//   render node to hand to the web process; without one the web process
//   takes its surfaceless display, and with acceleration off it paints in
//   software either way.
// The web process itself still needs an EGL display and loads the driver.
void keep_gl_drivers_out_of_this_process()
{
    g_setenv("GDK_GL", "disable", FALSE);
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
    g_setenv("WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/null", FALSE);
}

std::string xdg_data_home()
{
    if (const char* value = std::getenv("XDG_DATA_HOME"); value && *value == '/')
        return value;
    return std::string(g_get_home_dir()) + "/.local/share";
}

class GtkAppWindow final : public Window {
public:
    GtkAppWindow(AppHandle app, detail::AppInner& inner, const config::WindowConfig& config, WebKitWebContext* context)
        : app_(app), inner_(inner), label_(config.label)
    {
        window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
        g_object_ref_sink(window_);
        gtk_window_set_title(window_, config.title.c_str());
        gtk_window_set_resizable(window_, config.resizable);
        gtk_window_set_decorated(window_, config.decorations);
        gtk_window_set_deletable(window_, config.closable);
        gtk_window_set_skip_taskbar_hint(window_, config.skip_taskbar);
        gtk_window_set_keep_above(window_, config.always_on_top);
        gtk_window_set_accept_focus(window_, config.focusable);
        gtk_window_set_focus_on_map(window_, config.focus);
        const auto& icon = inner.config.default_icon;
        if (icon.width > 0 && icon.rgba.size() == static_cast<std::size_t>(icon.width) * icon.height * 4) {
            GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
            GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                                          static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
            gtk_window_set_icon(window_, pixbuf);
            g_object_unref(pixbuf);
            g_bytes_unref(bytes);
        }

        auto made = make_web_view(context, config, inner);
        webview_ = WEBKIT_WEB_VIEW(made.widget);
        bridge_ = std::move(made.bridge);
        // A fixed-size window sizes itself to its content, so the content carries the size.
        gtk_widget_set_size_request(GTK_WIDGET(webview_), static_cast<int>(config.width), static_cast<int>(config.height));
        if (config.resizable)
            gtk_window_set_default_size(window_, static_cast<int>(config.width), static_cast<int>(config.height));
        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(webview_));
        gtk_widget_show(GTK_WIDGET(webview_));

        g_signal_connect(window_, "delete-event", G_CALLBACK(&GtkAppWindow::on_delete), this);
        g_signal_connect(window_, "window-state-event", G_CALLBACK(&GtkAppWindow::on_state), this);
        g_signal_connect(window_, "map-event", G_CALLBACK(&GtkAppWindow::on_map), this);

        // The native window exists from the start, unmapped while hidden.
        gtk_widget_realize(GTK_WIDGET(window_));
        std::string url = std::string(LOCAL_ORIGIN_LINUX) + "/" + (config.url.empty() ? "index.html" : config.url);
        webkit_web_view_load_uri(webview_, url.c_str());
        if (config.visible)
            gtk_widget_show(GTK_WIDGET(window_));
    }

    ~GtkAppWindow() override
    {
        detach_bridge(*bridge_);
        g_signal_handlers_disconnect_by_data(window_, this);
        gtk_widget_destroy(GTK_WIDGET(window_));
        g_object_unref(window_);
    }

    std::string_view label() const override { return label_; }

    Result<void> show() override
    {
        gtk_widget_show(GTK_WIDGET(window_));
        return {};
    }

    Result<void> hide() override
    {
        gtk_widget_hide(GTK_WIDGET(window_));
        return {};
    }

    Result<void> set_focus() override
    {
        if (minimized_)
            return {};
        if (!gtk_widget_get_visible(GTK_WIDGET(window_)))
            return make_error("the window is hidden");
        if (!gtk_widget_get_mapped(GTK_WIDGET(window_))) {
            focus_on_map_ = true; // shown a moment ago: focus once the server has mapped it
            return {};
        }
        focus_now();
        return {};
    }

    bool is_visible() const override { return gtk_widget_get_visible(GTK_WIDGET(window_)); }
    bool is_minimized() const override { return minimized_; }

private:
    void focus_now()
    {
        GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
        guint32 time = gtk_get_current_event_time();
        gdk_window_raise(native);
        gdk_window_focus(native, time);
    }

    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self_pointer)
    {
        auto* self = static_cast<GtkAppWindow*>(self_pointer);
        WindowEvent event(WindowEvent::Kind::CloseRequested);
        if (self->inner_.window_event_handler)
            self->inner_.window_event_handler(self->app_, *self, event);
        return event.close_prevented() ? TRUE : FALSE;
    }

    static gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer self_pointer)
    {
        static_cast<GtkAppWindow*>(self_pointer)->minimized_ =
            (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
        return FALSE;
    }

    static gboolean on_map(GtkWidget*, GdkEvent*, gpointer self_pointer)
    {
        auto* self = static_cast<GtkAppWindow*>(self_pointer);
        if (self->focus_on_map_) {
            self->focus_on_map_ = false;
            self->focus_now();
        }
        return FALSE;
    }

    AppHandle app_;
    detail::AppInner& inner_;
    std::string label_;
    GtkWindow* window_ = nullptr;
    WebKitWebView* webview_ = nullptr;
    std::shared_ptr<ViewBridge> bridge_;
    bool minimized_ = false;
    bool focus_on_map_ = false;
};

class GtkBackend final : public Backend {
public:
    explicit GtkBackend(AppHandle app, detail::AppInner& inner) : app_(app), inner_(inner) {}

    Result<void> initialise()
    {
        g_set_prgname(inner_.config.identifier.c_str());
        g_set_application_name(inner_.config.product_name.c_str());
        keep_gl_drivers_out_of_this_process(); // before GTK and WebKit read them; no other thread runs yet
        GError* error = nullptr;
        if (!gtk_init_with_args(nullptr, nullptr, nullptr, nullptr, nullptr, &error)) {
            std::string message = error ? error->message : "cannot open display";
            if (error)
                g_error_free(error);
            return make_error(message);
        }
        bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr); // none: the tray falls back to XEmbed
        return {};
    }

    ~GtkBackend() override { release(); }

    Result<void> create_window(const config::WindowConfig& config) override
    {
        if (window(config.label))
            return make_error("a window labelled " + config.label + " already exists");
        if (!context_)
            context_.reset(make_web_context(inner_, xdg_data_home() + "/" + inner_.config.identifier,
                                            WEB_PROCESS_MEMORY_LIMIT_MB));
        windows_.push_back(std::make_unique<GtkAppWindow>(app_, inner_, config, context_.get()));
        return {};
    }

    Window* window(std::string_view label) override
    {
        for (auto& window : windows_)
            if (window->label() == label)
                return window.get();
        return nullptr;
    }

    Result<void> add_tray_icon(TrayIconSpec tray) override
    {
        auto handler = tray.on_menu_event;
        auto app = app_;
        auto item = TRY(gtk::StatusNotifierItem::create(bus_, std::move(tray), [handler, app](const std::string& id) mutable {
            if (handler)
                handler(app, id);
        }));
        trays_.push_back(std::move(item));
        return {};
    }

    void run(std::function<void()> on_ready) override
    {
        on_ready_ = std::move(on_ready);
        g_idle_add_full(G_PRIORITY_HIGH, +[](gpointer self) -> gboolean {
            auto* backend = static_cast<GtkBackend*>(self);
            backend->on_ready_();
            return G_SOURCE_REMOVE;
        }, this, nullptr);
        running_ = true;
        gtk_main();
        running_ = false;
    }

    bool running() const override { return running_; }

    void post(std::function<void()> task) override
    {
        auto* boxed = new std::function<void()>(std::move(task));
        g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, +[](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        }, boxed, +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    }

    void quit() override { gtk_main_quit(); }

    void release() override
    {
        trays_.clear();
        windows_.clear();
        context_.reset();
        if (bus_) {
            g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
            g_object_unref(bus_);
            bus_ = nullptr;
        }
    }

private:
    AppHandle app_;
    detail::AppInner& inner_;
    GDBusConnection* bus_ = nullptr;
    GObjectPtr<WebKitWebContext> context_;
    std::vector<std::unique_ptr<GtkAppWindow>> windows_;
    std::vector<std::unique_ptr<gtk::StatusNotifierItem>> trays_;
    std::function<void()> on_ready_;
    std::atomic<bool> running_{false};
};

} // namespace
} // namespace gtk

Result<std::unique_ptr<Backend>> make_backend(AppHandle handle)
{
    auto& inner = handle.inner();
    auto backend = std::make_unique<gtk::GtkBackend>(handle, inner);
    TRY_VOID(backend->initialise());
    return std::unique_ptr<Backend>(std::move(backend));
}

std::vector<std::string> current_process_arguments()
{
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    std::size_t start = 0;
    while (start < all.size()) {
        auto end = all.find('\0', start);
        if (end == std::string::npos)
            end = all.size();
        args.emplace_back(all.substr(start, end - start));
        start = end + 1;
    }
    if (!args.empty())
        args.erase(args.begin());
    return args;
}

} // namespace saklavar::shell
