/*
 * Builds WebKit contexts and views for the app, serves a custom URI scheme from the app's asset
 * callback, and carries page-to-native calls. A page posts a string to the script message handler,
 * which parses it into a call and runs it on the worker pool. The answer is posted back to the
 * loop thread and returned to the page as JSON text. One ViewBridge per view is shared by the
 * signal handler, worker tasks and channel senders. detach_bridge disconnects the handler and
 * clears view, so later answers for a gone view are discarded.
 */
#include "shell/gtk/web_view.h"

#include <libsoup/soup.h>

#include <vector>

#include "common/constants.h"
#include "shell/gtk/downloads.h"

namespace saklavar::shell::gtk {

// Owned by shared_ptr from make_web_view onward. enable_shared_from_this lets the message handler,
// which gets only a raw pointer, keep the bridge alive through worker tasks. unanswered is touched
// on the loop thread only, like view.
class ViewBridge : public std::enable_shared_from_this<ViewBridge> {
public:
    ViewBridge(detail::AppInner& inner, std::string label) : inner(inner), label(std::move(label)) {}
    ~ViewBridge()
    {
        for (auto* reply : unanswered)
            webkit_script_message_reply_unref(reply);
    }
    detail::AppInner& inner;
    std::string label;
    WebKitWebView* view = nullptr; // null once the view is gone; touched on the loop thread only
    std::shared_ptr<ResourceTable> resources = std::make_shared<ResourceTable>();
    std::vector<WebKitScriptMessageReply*> unanswered; // calls dropped on purpose
};

namespace {

constexpr const char* SCHEME = "nirvel";
constexpr const char* MESSAGE_HANDLER = "saklavarIpc";
// Dropped calls keep their reply objects so the page never hears back; a page
// cannot make us hold more than this many.
constexpr std::size_t MAX_UNANSWERED = 256;

// A missing path is read as "/". With no asset source, every request gets an empty 404 text/plain
// response. The body moves to the heap and the stream reads it without copying, so set_data_full
// ties the string's lifetime to the stream and frees it along with the stream.
void answer_local_request(WebKitURISchemeRequest* request, gpointer inner_pointer)
{
    auto* inner = static_cast<detail::AppInner*>(inner_pointer);
    const char* path = webkit_uri_scheme_request_get_path(request);
    config::AssetResponse asset;
    if (inner->assets) {
        asset = inner->assets(path ? path : "/", LOCAL_ORIGIN_LINUX);
    } else {
        asset.status = 404;
        asset.mime_type = "text/plain";
    }
    auto* body = new std::string(std::move(asset.body));
    GInputStream* stream = g_memory_input_stream_new_from_data(body->data(), static_cast<gssize>(body->size()), nullptr);
    g_object_set_data_full(G_OBJECT(stream), "saklavar-body", body, [](gpointer data) { delete static_cast<std::string*>(data); });
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body->size()));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(asset.status), nullptr);
    if (!asset.mime_type.empty())
        webkit_uri_scheme_response_set_content_type(response, asset.mime_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : asset.headers)
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers); // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

// Keeps the reply without answering it. When the cap is reached, the oldest held reply is released
// first, so the 257th dropped call frees the first one.
void drop(ViewBridge& bridge, WebKitScriptMessageReply* reply)
{
    if (bridge.unanswered.size() >= MAX_UNANSWERED) {
        webkit_script_message_reply_unref(bridge.unanswered.front());
        bridge.unanswered.erase(bridge.unanswered.begin());
    }
    bridge.unanswered.push_back(webkit_script_message_reply_ref(reply));
}

// Produces {"ok":true,"value":...} or {"ok":false,"error":...} on a single line. Invalid UTF-8 is
// replaced instead of throwing.
std::string answer_text(const Result<nlohmann::ordered_json>& result)
{
    nlohmann::ordered_json answer;
    if (result.ok()) {
        answer["ok"] = true;
        answer["value"] = result.value();
    } else {
        answer["ok"] = false;
        answer["error"] = result.error();
    }
    return answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// On the loop thread: hands one answer back to the page's waiting promise.
void reply_with_text(WebKitScriptMessageReply* reply, JSCContext* context, const std::string& text)
{
    JSCValue* value = jsc_value_new_string(context, text.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
}

// Every path returns TRUE, and either drops the reply or keeps a reference for the worker's
// answer. A call is dropped when the message is not a string, does not parse, the view is gone,
// the key is refused or there is no worker pool.
gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data)
{
    auto bridge = static_cast<ViewBridge*>(data)->shared_from_this();
    std::optional<BridgeCall> call;
    if (jsc_value_is_string(value)) {
        char* text = jsc_value_to_string(value);
        call = parse_bridge_call(text);
        g_free(text);
    }
    auto& inner = bridge->inner;
    if (!call || !bridge->view || !inner.bridge->accepts_key(call->key) || !inner.workers) {
        drop(*bridge, reply);
        return TRUE;
    }
    CallOrigin caller;
    caller.window_label = bridge->label;
    caller.webview_label = bridge->label;
    const char* uri = webkit_web_view_get_uri(bridge->view);
    // The origin comes from the view's URI at message time. Only the local scheme origin counts as
    // local.
    caller.origin = origin_of(uri ? uri : "");
    caller.is_local = caller.origin == LOCAL_ORIGIN_LINUX;

    Invocation context;
    context.window_label = caller.window_label;
    context.webview_label = caller.webview_label;
    context.origin = caller.origin;
    context.resources = bridge->resources.get();
    std::weak_ptr<ViewBridge> weak = bridge;
    // This may run on a worker thread, so the script is posted to the loop. The weak pointer keeps
    // senders from holding the bridge alive, and a gone view turns the send into nothing.
    context.send_to_channel = [weak, &inner](std::uint32_t channel, const nlohmann::json& message) {
        std::string script = channel_script(channel, message);
        inner.backend->post([weak, script] {
            if (auto bridge = weak.lock(); bridge && bridge->view)
                webkit_web_view_evaluate_javascript(bridge->view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                                    nullptr, nullptr);
        });
    };

    // The extra references keep the reply and JS context valid until the loop task runs, and that
    // task releases both whether or not an answer goes out. An empty outcome from dispatch sends
    // no answer at all.
    auto* held_reply = webkit_script_message_reply_ref(reply);
    auto* js_context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
    inner.workers->submit([bridge, call = std::move(*call), caller, context, held_reply, js_context]() mutable {
        AppHandle app(bridge->inner);
        auto outcome = bridge->inner.bridge->dispatch(app, call, caller, context);
        std::optional<std::string> text;
        if (outcome)
            text = answer_text(*outcome);
        bridge->inner.backend->post([bridge, text, held_reply, js_context] {
            if (text && bridge->view)
                reply_with_text(held_reply, js_context, *text);
            webkit_script_message_reply_unref(held_reply);
            g_object_unref(js_context);
        });
    });
    return TRUE;
}

} // namespace

// The memory limit is in megabytes, with the conservative and strict thresholds at 0.33 and 0.5 of
// it. The cache sits under data_dir/cache. The scheme handler gets &inner with no destroy notify,
// so inner must outlive the context.
WebKitWebContext* make_web_context(detail::AppInner& inner, const std::string& data_dir, unsigned memory_limit_mb)
{
    WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(pressure, memory_limit_mb);
    webkit_memory_pressure_settings_set_conservative_threshold(pressure, 0.33);
    webkit_memory_pressure_settings_set_strict_threshold(pressure, 0.5);

    WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                                                     "base-cache-directory", (data_dir + "/cache").c_str(),
                                                                     nullptr);
    auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                                    "memory-pressure-settings", pressure, nullptr));
    g_object_unref(data);
    webkit_memory_pressure_settings_free(pressure);
    // One small local page: no page cache or memory cache worth keeping.
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_register_uri_scheme(context, SCHEME, &answer_local_request, &inner, nullptr);
    handle_downloads(context);
    return context;
}

WebView make_web_view(WebKitWebContext* context, const config::WindowConfig& window, detail::AppInner& inner)
{
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_javascript(settings, !window.javascript_disabled);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
    // Software rendering: a GL compositor costs tens of megabytes for a static form.
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    webkit_settings_set_enable_page_cache(settings, FALSE);

    auto bridge = std::make_shared<ViewBridge>(inner, window.label);
    inner.resource_tables.push_back(bridge->resources);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    std::string script = inner.bridge->injected_script(MESSAGE_HANDLER);
    // Top frame only: a frame of another origin never learns the invoke key.
    WebKitUserScript* user_script = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                           WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, user_script);
    webkit_user_script_unref(user_script);
    // The handler is registered in the default script world, and the signal detail must name the
    // same handler or no message arrives. bridge.get() is the user data; the returned WebView owns
    // the bridge, and detach_bridge disconnects by this same pointer.
    webkit_user_content_manager_register_script_message_handler_with_reply(content, MESSAGE_HANDLER, nullptr);
    g_signal_connect(content, (std::string("script-message-with-reply-received::") + MESSAGE_HANDLER).c_str(),
                     G_CALLBACK(&on_script_message), bridge.get());

    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings,
                                              "user-content-manager", content, nullptr));
    g_object_unref(settings);
    g_object_unref(content); // the view holds it now
    bridge->view = WEBKIT_WEB_VIEW(view);
    return WebView{view, std::move(bridge)};
}

// Run this on the loop thread. Clearing view makes pending answers and channel scripts for this
// view into no-ops, so they never touch a destroyed widget.
void detach_bridge(ViewBridge& bridge)
{
    if (bridge.view) {
        WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(bridge.view);
        g_signal_handlers_disconnect_by_data(content, &bridge);
    }
    bridge.view = nullptr;
}

} // namespace saklavar::shell::gtk
