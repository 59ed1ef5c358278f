#include "shell/gtk/web_view.h"

#include <libsoup/soup.h>

#include "common/constants.h"

namespace saklavar::shell::gtk {
namespace {

constexpr const char* SCHEME = "nirvel";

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
    GInputStream* stream = g_memory_input_stream_new_from_data(body->data(), static_cast<gssize>(body->size()),
                                                                [](gpointer) {});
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

} // namespace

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
    return context;
}

GtkWidget* make_web_view(WebKitWebContext* context, const config::WindowConfig& window, const config::AppConfig&)
{
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_javascript(settings, !window.javascript_disabled);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
    // Software rendering: a GL compositor costs tens of megabytes for a static form.
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    webkit_settings_set_enable_page_cache(settings, FALSE);
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings,
                                              "is-ephemeral", window.incognito, nullptr));
    g_object_unref(settings);
    return view;
}

} // namespace saklavar::shell::gtk
